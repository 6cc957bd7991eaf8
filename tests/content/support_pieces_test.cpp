// The small pieces the asset store is built on: digests, base64,
// percent-decoding with UTF-8 repair, content sniffing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/base64.hpp"
#include "support/mime_sniff.hpp"
#include "support/percent.hpp"
#include "support/sha256.hpp"

namespace ulmok {
namespace {

// Checks each helper mainly through tables that pair an input with its expected result, and shows
// the input, or its length for digests, when a row fails. The digest and Base64 tests also compare
// a helper with itself, once fed in pieces and once decoded back from its own encoding. The view
// made here turns text into bytes without copying, so the string must live until the call that
// reads it returns.
std::span<const std::uint8_t> spanOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, MatchesThePublishedExamples) {
  struct Case {
    std::string message;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits in the message's last block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure names the message by its length, because one of the messages is a million bytes
  // long.
  for (const Case& c : cases) EXPECT_EQ(toHex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PiecewiseInputGivesTheSameDigest) {
  std::string message;
  // The step 37 is odd, so 256 consecutive values of i give 256 different bytes (11, 48, 85, ...),
  // and a misplaced block changes the digest.
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 37 + 11);
  // Steps of 7 from 0 to 294 include 56 and 63, where the padding spills into a second 64-byte
  // block. Length 0 makes no update call, so finishing at once must give the digest of the empty
  // message.
  for (std::size_t length = 0; length <= message.size(); length += 7) {
    const std::string_view whole = std::string_view(message).substr(0, length);
    // 63, 64 and 65 lie on either side of SHA-256's block size: pieces of 63 leave a block one
    // byte short, and those of 65 carry one byte over.
    for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
      Sha256 hash;
      for (std::size_t pos = 0; pos < whole.size(); pos += piece) hash.update(whole.substr(pos, piece));
      ASSERT_EQ(hash.finish(), sha256(whole)) << "length " << length << ", pieces of " << piece;
    }
  }
}

TEST(Base64, EncodesTheStandardExamplesWithPadding) {
  // The last row reaches the two symbols outside letters and digits: the bits of FB FF split into
  // 62, 63 and 60, which are "+", "/" and "8".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(spanOf(plain)), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(255 - i));
  // The three lengths leave 2, 0 and 1 bytes over after groups of three, so each form of padding
  // occurs. The bytes run downwards, so value 0 comes last and is covered by length 256.
  for (std::size_t length : {254u, 255u, 256u}) {
    const std::span<const std::uint8_t> part(bytes.data(), length);
    const auto decoded = base64Decode(base64Encode(part));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

// Decoding is strict, so that a value has one spelling. "Zh==" has bits set that the single byte
// does not use, where "Zg==" has zeros; "Zm9=" fails the same way beside "Zm8=". Missing padding,
// joined texts, white space and the URL alphabet are refused too.
TEST(Base64, RefusesMalformedText) {
  for (const std::string_view text :
       {"Zg=", "Zg", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg==", "Zm9v YmFy", "Zm9-", "Zm9_", "Zm9v\n"}) {
    EXPECT_FALSE(base64Decode(text)) << text;
  }
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  // A "%" without two hex digits after it stays, and reading goes on at the next character: "%%41"
  // gives "%A". The zero byte needs a counted string, since a literal would end before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%41", "A"},     {"a%2fb%2F", "a/b/"},
      {"%5C", "\\"},    {"%", "%"},
      {"%4", "%4"},     {"x%4", "x%4"},
      {"%zz", "%zz"},   {"%4g", "%4g"},
      {"%%41", "%A"},   {"%e2%82%ac", "\xe2\x82\xac"},
      {"100%", "100%"}, {"%00", std::string(1, '\0')},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percentDecode(text), decoded) << text;
  // Keeping "/" encoded: every other escape is decoded as before.
  const std::vector<std::pair<std::string, std::string>> keepingSlash = {
      {"a%2fb%2F", "a%2Fb%2F"}, {"%252f", "%2f"}, {"/%2F/", "/%2F/"}, {"%5C%41", "\\A"}, {"%2", "%2"},
  };
  // With the flag set, an encoded slash stays distinct from a real one and comes out in upper
  // case. Decoding is a single pass: "%252f" becomes "%2f" and is not decoded again.
  for (const auto& [text, decoded] : keepingSlash) EXPECT_EQ(percentDecode(text, true), decoded) << text;
}

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // A sequence cut short after a valid start counts once: F1 80 80 gives one replacement. A byte
  // that cannot follow its lead starts anew, so E0 80 AF gives three.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // The Unicode standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xE0\x80\xAF", r + r + r},          // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\x80", r + r},
      {"ab\xE2\x82", "ab" + r},  // cut short at the end
      {"\xFF\xFE", r + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bytes, repaired] : cases) {
    EXPECT_EQ(toValidUtf8(bytes), repaired);
    // Text is valid exactly when repair leaves it unchanged, so the same table serves both
    // functions.
    EXPECT_EQ(isValidUtf8(bytes), bytes == repaired);
  }
}

TEST(MimeSniff, RecognisesHtmlAndCommonBinaryFormats) {
  // Some literals are split because a hex escape swallows the hex digits after it, as the "b" of
  // "body" would be. Those with zero bytes are given their length, or they would end at the first
  // one.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"<!doctype html><p>", "text/html"},
      {"<!DOCTYPE HTML>", "text/html"},
      {" \t\r\n\x0c<html lang=\"en\">", "text/html"},
      {"<HeAd>", "text/html"},
      {"<p>text", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<a href=x>", "text/html"},
      {"<br>", "text/html"},
      {"<bogus>", std::nullopt},
      {"<html", std::nullopt},  // no end of the tag name
      {"<htmlx>", std::nullopt},
      {"x<html>", std::nullopt},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"%PDF-1.7", "application/pdf"},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {"GIF89a", "image/gif"},
      {"GIF87a", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::string("RIFF\x10\x00\x00\x00"
                   "WEBPVP8 ",
                   16),
       "image/webp"},
      {std::string("\x00\x00\x01\x00\x01\x00", 6), "image/x-icon"},
      {"wOF2....", "font/woff2"},
      {"\x1F\x8B\x08\x00", "application/x-gzip"},
      {std::string("\x00\x00\x00\x18"
                   "ftypmp42\x00\x00\x00\x00"
                   "mp42isom",
                   24),
       "video/mp4"},
      {"\xEF\xBB\xBF"
       "body {}",
       "text/plain"},
      {":root { color: red; }", std::nullopt},
      {"const x = 1 < 2;", std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\">", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [content, type] : cases) {
    const auto sniffed = sniffMimeType(spanOf(content));
    EXPECT_EQ(sniffed ? std::optional<std::string>(*sniffed) : std::nullopt, type) << content;
  }
}

TEST(MimeSniff, LooksOnlyAtTheLeadingBytes) {
  // The tag starts after 1445 blanks and must not be found; below, it ends at byte 1444 and must
  // be.
  const std::string late = std::string(1445, ' ') + "<html>";
  EXPECT_FALSE(sniffMimeType(spanOf(late)));
  const std::string early = std::string(1438, ' ') + "<html>";
  EXPECT_EQ(sniffMimeType(spanOf(early)), "text/html");
}

}  // namespace
}  // namespace ulmok
