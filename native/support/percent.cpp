/*
 * Decodes percent escapes, and checks or repairs UTF-8. The check and the repair both walk their
 * input through one sequence reader, which judges a single position and gives either a length to
 * step over or the number of bad bytes, so they agree on what is well-formed. Decoding stands
 * apart from them and yields raw bytes, which may still need the repair.
 */
#include "support/percent.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ulmok {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `pos` must lie inside `s`, since the lead byte is read without a check. For E2 82 41 the third
// byte fails, so the result is 0 with `invalidLength` 2, and a caller resumes at the 41.
std::size_t utf8SequenceAt(std::string_view s, std::size_t pos, std::size_t& invalidLength) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  invalidLength = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80;  // bounds of the second byte; later ones are 80..BF
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte (80..BF), C0, C1 or F5..FF: `invalidLength` is still 1, so callers
    // move on by one byte.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= s.size()) {
      invalidLength = i;
      return 0;
    }
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) {
      invalidLength = i;
      return 0;
    }
  }
  return length;
}

std::string percentDecode(std::string_view text, bool keepSlash) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape cut short by the end, such as "%4", fails this test and is copied as it stands.
    // Decoded bytes are not scanned again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '/' && keepSlash) {
          out += "%2F";
        } else {
          out += byte;
        }
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t invalidLength = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Pages are mostly ASCII: skip it eight bytes at a time.
    if (std::uint64_t word; i + 8 <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask picks the top bit of each of the eight bytes, so the test holds in either byte
      // order.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceAt(bytes, i, invalidLength);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t invalidLength = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8SequenceAt(bytes, i, invalidLength);
    if (length == 0) {
      out += kReplacement;
      // At least 1, so the loop always advances.
      i += invalidLength;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace ulmok
