// Glob patterns ("*", "?", "[a-z]", "[!x]", "\" escapes) matched against a whole text:
// window labels in the access list, URL and path scopes of the opener.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ulmok {

struct GlobOptions {
  // ASCII letters only; other bytes always compare exactly.
  bool caseSensitive = true;
  // When set, no wildcard ("*", "?" or a class) matches "/". A run of stars such as "**"
  // always means the same as one "*".
  bool literalSeparator = false;
  // When set, a "." at the start of the text (or, with literalSeparator, right after a
  // "/") must be matched by a literal "." in the pattern, as shells treat hidden files.
  bool literalLeadingDot = false;
};

class GlobPattern {
 public:
  // Fails on an unclosed "[", a reversed range such as "[z-a]" and a trailing "\".
  static Result<GlobPattern> compile(std::string_view pattern, GlobOptions options = {});

  // Whether the pattern matches all of `text`. Allocates nothing; time is at worst
  // proportional to the text length times the pattern length.
  bool matches(std::string_view text) const;

  // The pattern as written.
  const std::string& text() const { return source_; }
  const GlobOptions& options() const { return options_; }

 private:
  enum class Kind : std::uint8_t { Literal, AnyChar, Star, Class };
  struct Token {
    Kind kind;
    // Literal: the byte (lowered when matching ignores case). Class: index into classes_.
    std::uint32_t value;
  };
  // One bit per byte value, case folding, negation and the separator rule already applied.
  using ByteSet = std::array<std::uint64_t, 4>;

  GlobPattern() = default;
  bool isLeadingDot(std::string_view text, std::size_t at) const;
  bool isBarrier(std::string_view text, std::size_t at) const;
  bool tokenMatches(const Token& token, std::string_view text, std::size_t at) const;

  std::string source_;
  GlobOptions options_;
  std::vector<Token> tokens_;
  std::vector<ByteSet> classes_;
  // Set when the pattern holds no wildcard: matching is then a comparison with literal_.
  bool literalOnly_ = false;
  std::string literal_;
};

}  // namespace ulmok
