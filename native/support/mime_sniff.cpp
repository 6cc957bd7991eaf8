/*
 * Guesses a media type from leading bytes by trying groups of patterns in a fixed order, where the
 * first hit wins. Text markup is tried first, after leading blanks are skipped; the binary
 * signatures and the MP4 box check then read from byte 0. One matcher does the byte comparisons,
 * with case folding or wildcards switched on by the caller.
 */
#include "support/mime_sniff.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ulmok {
namespace {

// Browsers look at no more than this many leading bytes.
constexpr std::size_t kHeaderLimit = 1445;

bool isWhitespace(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

std::uint8_t upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b; }

// `foldCase` compares letters without regard to case; with `wildcards`, a
// '?' in the pattern matches any byte.
bool matchesAt(std::span<const std::uint8_t> data, std::size_t pos, std::string_view pattern, bool foldCase = false,
               bool wildcards = false) {
  // Testing the size against `pos` first keeps the unsigned subtraction from wrapping around.
  if (data.size() < pos || data.size() - pos < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto p = static_cast<std::uint8_t>(pattern[i]);
    std::uint8_t b = data[pos + i];
    // Only the data byte is folded, so a pattern used with `foldCase` must already be in upper
    // case.
    if (foldCase) b = upper(b);
    if (p != b && !(wildcards && p == '?')) return false;
  }
  return true;
}

// The HTML openings, each of which must end at a blank or ">".
constexpr std::array<std::string_view, 17> kHtmlOpenings = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
};

struct Signature {
  std::string_view bytes;
  std::string_view type;
};

constexpr Signature kSignatures[] = {
    {{"%PDF-", 5}, "application/pdf"},
    {{"%!PS-Adobe-", 11}, "application/postscript"},
    {{"\xFE\xFF", 2}, "text/plain"},
    {{"\xFF\xFE", 2}, "text/plain"},
    {{"\xEF\xBB\xBF", 3}, "text/plain"},
    {{"\x00\x00\x01\x00", 4}, "image/x-icon"},
    {{"\x00\x00\x02\x00", 4}, "image/x-icon"},
    {{"BM", 2}, "image/bmp"},
    {{"GIF87a", 6}, "image/gif"},
    {{"GIF89a", 6}, "image/gif"},
    {{"RIFF????WEBPVP", 14}, "image/webp"},
    {{"\x89PNG\r\n\x1A\n", 8}, "image/png"},
    {{"\xFF\xD8\xFF", 3}, "image/jpeg"},
    {{"FORM????AIFF", 12}, "audio/aiff"},
    {{"ID3", 3}, "audio/mpeg"},
    {{"OggS\x00", 5}, "application/ogg"},
    {{"MThd\x00\x00\x00\x06", 8}, "audio/midi"},
    {{"RIFF????AVI ", 12}, "video/avi"},
    {{"RIFF????WAVE", 12}, "audio/wave"},
    {{"\x1A\x45\xDF\xA3", 4}, "video/webm"},
    {{"wOFF", 4}, "font/woff"},
    {{"wOF2", 4}, "font/woff2"},
    {{"OTTO", 4}, "font/otf"},
    {{"\x00\x01\x00\x00", 4}, "font/ttf"},
    {{"\x1F\x8B\x08", 3}, "application/x-gzip"},
    {{"PK\x03\x04", 4}, "application/zip"},
    {{"Rar!\x1A\x07\x00", 7}, "application/x-rar-compressed"},
};

// The caller must ensure four bytes from `pos`. For example, 00 00 00 18 gives 24.
std::uint32_t bigEndian32(std::span<const std::uint8_t> data, std::size_t pos) {
  return (std::uint32_t{data[pos]} << 24) | (std::uint32_t{data[pos + 1]} << 16) | (std::uint32_t{data[pos + 2]} << 8) |
         std::uint32_t{data[pos + 3]};
}

// An ISO media file whose "ftyp" box names an "mp4" brand.
bool isMp4(std::span<const std::uint8_t> data) {
  if (data.size() < 12) return false;
  const std::uint32_t boxSize = bigEndian32(data, 0);
  // `data` is already cut to the header limit, so a box longer than that is rejected too.
  if (data.size() < boxSize || boxSize % 4 != 0 || !matchesAt(data, 4, "ftyp")) return false;
  if (matchesAt(data, 8, "mp4")) return true;
  // Starts at 16 to step over the four bytes after the first brand. With a box size of 24,
  // positions 16 and 20 are tried.
  for (std::size_t pos = 16; pos + 3 <= boxSize; pos += 4) {
    if (matchesAt(data, pos, "mp4")) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> sniffMimeType(std::span<const std::uint8_t> content) {
  const auto data = content.first(std::min(content.size(), kHeaderLimit));

  std::size_t start = 0;
  while (start < data.size() && isWhitespace(data[start])) ++start;
  for (const std::string_view opening : kHtmlOpenings) {
    // The strict size test guarantees that a byte follows the opening. "<BR>" fails on "<B", since
    // "R" follows, and matches later on "<BR".
    if (matchesAt(data, start, opening, true) && data.size() > start + opening.size() &&
        (data[start + opening.size()] == 0x20 || data[start + opening.size()] == 0x3E)) {
      return "text/html";
    }
  }
  if (matchesAt(data, start, "<?xml")) return "text/xml";

  for (const Signature& signature : kSignatures) {
    if (matchesAt(data, 0, signature.bytes, false, true)) return signature.type;
  }
  if (isMp4(data)) return "video/mp4";
  return std::nullopt;
}

}  // namespace ulmok
