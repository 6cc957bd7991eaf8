#include "support/glob.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace ulmok {
namespace {

constexpr unsigned char lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

constexpr unsigned char upperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

template <class Set>
void addByte(Set& set, unsigned char c) {
  set[c / 64] |= std::uint64_t{1} << (c % 64);
}

template <class Set>
bool hasByte(const Set& set, unsigned char c) {
  return ((set[c / 64] >> (c % 64)) & 1u) != 0;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern, GlobOptions options) {
  auto fail = [pattern](std::string_view why) {
    return makeError(concat({"invalid glob pattern \"", pattern, "\": ", why}));
  };

  GlobPattern glob;
  glob.source_ = std::string(pattern);
  glob.options_ = options;
  auto pushLiteral = [&glob, &options](unsigned char c) {
    glob.tokens_.push_back({Kind::Literal, options.caseSensitive ? c : lowerAscii(c)});
  };

  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if (c == '*') {
      // A run of stars matches what one star matches; keeping one keeps matching linear.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::Star) {
        glob.tokens_.push_back({Kind::Star, 0});
      }
      ++i;
    } else if (c == '?') {
      glob.tokens_.push_back({Kind::AnyChar, 0});
      ++i;
    } else if (c == '\\') {
      if (i + 1 == n) {
        return fail("trailing \"\\\" escapes nothing");
      }
      pushLiteral(static_cast<unsigned char>(pattern[i + 1]));
      i += 2;
    } else if (c != '[') {
      pushLiteral(c);
      ++i;
    } else {
      std::size_t j = i + 1;
      bool negated = false;
      if (j < n && (pattern[j] == '!' || pattern[j] == '^')) {
        negated = true;
        ++j;
      }
      // Reads one member byte at j, honouring an escape; false when the pattern ends first.
      auto readMember = [&](unsigned char& out) {
        if (j < n && pattern[j] == '\\') {
          ++j;
        }
        if (j >= n) {
          return false;
        }
        out = static_cast<unsigned char>(pattern[j++]);
        return true;
      };
      ByteSet set{};
      bool first = true;
      for (;;) {
        if (j >= n) {
          return fail("unclosed \"[\"");
        }
        // "]" right after "[" or "[!" is a member, not the end.
        if (pattern[j] == ']' && !first) {
          ++j;
          break;
        }
        first = false;
        unsigned char low = 0;
        if (!readMember(low)) {
          return fail("unclosed \"[\"");
        }
        unsigned char high = low;
        if (j + 1 < n && pattern[j] == '-' && pattern[j + 1] != ']') {
          ++j;
          if (!readMember(high)) {
            return fail("unclosed \"[\"");
          }
          if (high < low) {
            return fail(concat({"range \"", static_cast<char>(low), "-", static_cast<char>(high), "\" is reversed"}));
          }
        }
        for (unsigned b = low; b <= high; ++b) {
          const auto byte = static_cast<unsigned char>(b);
          addByte(set, byte);
          if (!options.caseSensitive) {
            addByte(set, lowerAscii(byte));
            addByte(set, upperAscii(byte));
          }
        }
      }
      if (negated) {
        for (auto& word : set) {
          word = ~word;
        }
      }
      glob.tokens_.push_back({Kind::Class, static_cast<std::uint32_t>(glob.classes_.size())});
      glob.classes_.push_back(set);
      i = j;
    }
  }

  glob.literalOnly_ =
      std::all_of(glob.tokens_.begin(), glob.tokens_.end(), [](const Token& t) { return t.kind == Kind::Literal; });
  if (glob.literalOnly_) {
    for (const Token& t : glob.tokens_) {
      glob.literal_.push_back(static_cast<char>(t.value));
    }
  }
  return glob;
}

bool GlobPattern::isLeadingDot(std::string_view text, std::size_t at) const {
  return options_.literalLeadingDot && at < text.size() && text[at] == '.' &&
         (at == 0 || (options_.literalSeparator && text[at - 1] == '/'));
}

// A byte that no wildcard may cover: a literal of the pattern has to match it.
bool GlobPattern::isBarrier(std::string_view text, std::size_t at) const {
  return (options_.literalSeparator && text[at] == '/') || isLeadingDot(text, at);
}

bool GlobPattern::tokenMatches(const Token& token, std::string_view text, std::size_t at) const {
  const auto c = static_cast<unsigned char>(text[at]);
  switch (token.kind) {
    case Kind::Literal:
      return (options_.caseSensitive ? c : lowerAscii(c)) == token.value;
    case Kind::AnyChar:
      return !isBarrier(text, at);
    case Kind::Class:
      return !isBarrier(text, at) && hasByte(classes_[token.value], c);
    case Kind::Star:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  if (literalOnly_) {
    if (options_.caseSensitive) {
      return text == literal_;
    }
    return text.size() == literal_.size() && std::equal(text.begin(), text.end(), literal_.begin(), [](char a, char b) {
             return lowerAscii(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
           });
  }

  // Two pointers with one resumption point, the latest star: on a mismatch that star
  // takes one more byte and the rest of the pattern is tried again from there. An
  // earlier star never needs to be revisited, because the latest one can take whatever
  // an earlier one could, and barriers (which no star takes) end the search instead.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t n = text.size();
  const std::size_t m = tokens_.size();
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = kNone;
  std::size_t starT = 0;
  while (t < n) {
    if (p < m) {
      const Token& token = tokens_[p];
      if (token.kind == Kind::Star) {
        // A star may not even stand empty before a leading dot ("*.txt" skips ".txt").
        if (!isLeadingDot(text, t)) {
          starP = p++;
          starT = t;
          continue;
        }
      } else if (tokenMatches(token, text, t)) {
        ++p;
        ++t;
        continue;
      }
    }
    if (starP == kNone || isBarrier(text, starT)) {
      return false;
    }
    t = ++starT;
    p = starP + 1;
  }
  while (p < m && tokens_[p].kind == Kind::Star) {
    ++p;
  }
  return p == m;
}

}  // namespace ulmok
