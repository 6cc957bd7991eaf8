/*
 * Checks glob patterns against texts, with the default options and with case folding, literal
 * separators and literal leading dots switched on. GlobPattern::compile gives either a glob or an
 * error text, and the tests check which before they call matches. Hand-written tables cover the
 * syntax piece by piece. A random run then compares the matcher with a slow recursive one that
 * spells out the same rules, and further tests cover long texts, malformed patterns and the stored
 * pattern text.
 */
#include "support/glob.hpp"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace ulmok {
namespace {

// The views own nothing. The tables fill them from string literals, which live as long as the
// program.
struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool expected;
};

// Runs one table under one set of options. A pattern that fails to compile ends this function,
// skipping the rest of its table, but the calling test goes on; a wrong match result is reported
// and the loop continues.
void expectMatches(const std::vector<MatchCase>& cases, GlobOptions options) {
  for (const MatchCase& c : cases) {
    auto glob = GlobPattern::compile(c.pattern, options);
    ASSERT_TRUE(glob.ok()) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.expected) << "pattern \"" << c.pattern << "\" against \"" << c.text << "\"";
  }
}

// A match has to cover the whole text, so a prefix or an extra space fails. The dot is an ordinary
// character, and the empty pattern matches only the empty text.
TEST(GlobMatch, LiteralsMatchTheWholeTextExactly) {
  expectMatches(
      {
          {"main", "main", true},
          {"main", "Main", false},
          {"main", "main ", false},
          {"main", " main", false},
          {"main", "mai", false},
          {"main", "", false},
          {"", "", true},
          {"", "a", false},
          {"a.b", "a.b", true},
          {"a.b", "axb", false},
      },
      {});
}

// A star may take nothing, and two in a row act like one. Some rows need the star to try again:
// "*aab" on "aaab" fails with an empty star, because the third "a" is not "b", and fits once the
// star takes one "a". "*a?c" on "xabcac" finds "abc" too early, and the text's last three
// characters, "cac", do not fit.
TEST(GlobMatch, StarAndQuestionMarkCrossSeparatorsByDefault) {
  expectMatches(
      {
          {"*", "", true},
          {"*", "a/b/c", true},
          {"**", "a/b", true},
          {"a**b", "a/x/y/b", true},
          {"mailto:*", "mailto:someone@example.com", true},
          {"mailto:*", "mailto:", true},
          {"mailto:*", "MAILTO:someone", false},
          {"mailto:*", "xmailto:someone", false},
          {"tel:*", "tel:+15550100", true},
          {"http://*", "http://example.com/a?b#c", true},
          {"http://*", "https://example.com", false},
          {"https://*", "https://example.com/", true},
          {"https://*", "https:/example.com", false},
          {"?", "a", true},
          {"?", "/", true},
          {"?", "", false},
          {"?", "ab", false},
          {"a?c", "a/c", true},
          {"a?c", "ac", false},
          {"*.txt", "notes.txt", true},
          {"*.txt", ".txt", true},
          {"*.txt", "notes.txt.bak", false},
          {"a*b*c", "abc", true},
          {"a*b*c", "aXbYc", true},
          {"a*b*c", "aXbYcZ", false},
          {"a*b*c", "acb", false},
          {"*a*", "bab", true},
          {"*a*", "bbb", false},
          {"*ab", "aab", true},
          {"*aab", "aaab", true},
          {"*a?c", "xabcac", false},
          {"*a?c", "xabcabc", true},
          {"a*", "b", false},
          {"*x", "", false},
      },
      {});
}

// A "]" right after the opening bracket or the negation sign is a member and does not close the
// class, so "[]a]" holds "]" and "a". A "-" at either end stands for itself, as does one after a
// backslash: "[a\\-z]" holds three characters and no range. "*", "?" and "[" have no special
// meaning inside.
TEST(GlobMatch, BracketClasses) {
  expectMatches(
      {
          {"[abc]", "b", true},       {"[abc]", "d", false},         {"[abc]", "", false},
          {"[abc]", "ab", false},     {"[a-z]x", "qx", true},        {"[a-z]x", "Qx", false},
          {"[0-9][0-9]", "42", true}, {"[0-9][0-9]", "4a", false},   {"[a-cx-z]", "y", true},
          {"[a-cx-z]", "d", false},   {"[!a]", "a", false},          {"[!a]", "b", true},
          {"[^a]", "a", false},       {"[^a]", "/", true},           {"[!a-z]", "Q", true},
          {"[]]", "]", true},         {"[]a]", "a", true},           {"[!]]", "]", false},
          {"[!]]", "x", true},        {"[a-]", "-", true},           {"[-a]", "-", true},
          {"[-a]", "b", false},       {"[\\]]", "]", true},          {"[a\\-z]", "-", true},
          {"[a\\-z]", "b", false},    {"[*?]", "*", true},           {"[*?]", "x", false},
          {"[[]", "[", true},         {"x[ab]*[cd]", "xa--d", true}, {"x[ab]*[cd]", "xa--e", false},
      },
      {});
}

// C++ doubles each backslash, so "\\\\" is a pattern of two that matches one. Once the "[" is
// escaped no class is open, and the later "]" is plain text too. Before an ordinary letter the
// backslash simply drops out.
TEST(GlobMatch, BackslashEscapesTheNextCharacter) {
  expectMatches(
      {
          {"\\*", "*", true},
          {"\\*", "a", false},
          {"a\\?", "a?", true},
          {"a\\?", "ab", false},
          {"\\[x]", "[x]", true},
          {"\\\\", "\\", true},
          {"\\a", "a", true},
          {"*\\*", "abc*", true},
          {"*\\*", "abc", false},
      },
      {});
}

// Negated classes fold as well, so "[!a]" refuses "A". "@" (0x40) and "`" (0x60) differ by the
// same bit 0x20 as "A" and "a", so folding by that bit alone, without checking for a letter, would
// wrongly match them.
TEST(GlobMatch, IgnoringCaseFoldsAsciiLettersOnly) {
  GlobOptions options;
  options.caseSensitive = false;
  expectMatches(
      {
          {"MAIN", "main", true},
          {"main", "MaIn", true},
          {"main", "mains", false},
          {"mailto:*", "MAILTO:Someone", true},
          {"[a-c]", "B", true},
          {"[A-C]", "b", true},
          {"[!a]", "A", false},
          {"x?z", "XyZ", true},
          // U+00E9 and U+00C9 differ only in case outside ASCII.
          {"\xC3\xA9", "\xC3\x89", false},
          {"[@]", "`", false},
      },
      options);
}

TEST(GlobMatch, LiteralSeparatorKeepsWildcardsWithinOneSegment) {
  GlobOptions options;
  options.literalSeparator = true;
  expectMatches(
      {
          {"*", "a/b", false},
          {"*", "ab", true},
          {"a/*", "a/b", true},
          {"a/*", "a/", true},
          {"a/*", "a/b/c", false},
          {"a/**", "a/b/c", false},
          {"*/*", "a/b", true},
          {"*/*", "a/b/c", false},
          {"*/b", "a/c/b", false},
          {"a*/b", "ax/b", true},
          {"*x/*y", "ax/by", true},
          {"*x/*y", "ax/byx/y", false},
          {"?", "/", false},
          {"a?b", "a/b", false},
          {"[/]", "/", false},
          {"[!a]", "/", false},
          {"a/b", "a/b", true},
      },
      options);
}

// A star standing at a leading dot fails even if it would take nothing: "*.txt" does not match
// ".txt". A class that lists the dot does not help either; the pattern needs a plain one.
TEST(GlobMatch, LiteralLeadingDotNeedsADotInThePattern) {
  GlobOptions options;
  options.literalLeadingDot = true;
  expectMatches(
      {
          {"*", ".hidden", false},
          {".*", ".hidden", true},
          {"?hidden", ".hidden", false},
          {"[.]hidden", ".hidden", false},
          {"[!a]hidden", ".hidden", false},
          {"*.txt", ".txt", false},
          {"*.txt", "a.txt", true},
          {"*", "a.b", true},
          // Without a literal separator only the very first byte is leading.
          {"*", "a/.b", true},
          {"a/?b", "a/.b", true},
      },
      options);

  // The leading-dot option is still on. With both set, a dot right after a "/" is leading too,
  // while the one in "a/b.c" follows a "b" and is ordinary.
  options.literalSeparator = true;
  expectMatches(
      {
          {"a/*", "a/.b", false},
          {"a/?b", "a/.b", false},
          {"a/.*", "a/.b", true},
          {"*/*", ".a/b", false},
          {".*/*", ".a/b", true},
          {"a/*.c", "a/b.c", true},
      },
      options);
}

TEST(GlobMatch, ManyStarsStayFastOnAFailingText) {
  // A backtracking matcher would take exponential time here.
  auto glob = GlobPattern::compile("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(std::string(20000, 'a')));
  // The same pattern succeeds once a "b" ends the text, so the refusal above comes from the
  // missing letter and not from the length.
  EXPECT_TRUE(glob->matches(std::string(20000, 'a') + "b"));
}

// Exhaustive matcher over the pattern pieces the random test below uses ("*", "?", "[ab]",
// "[!a]" and plain bytes): it tries every split, so it is slow but plainly right.
class ReferenceMatcher {
 public:
  // Pattern and text are kept as views, so both strings must outlive the object. The pattern must
  // also be well formed, since the class branch does not check for a missing "]".
  ReferenceMatcher(std::string_view pattern, std::string_view text, GlobOptions options)
      : pattern_(pattern), text_(text), options_(options) {}
  bool run() const { return match(0, 0); }

 private:
  // The size test comes first, so a position at the end of the text is allowed. In "a/.b" the dot
  // at index 2 is leading only when both options are on.
  bool leadingDot(std::size_t at) const {
    return options_.literalLeadingDot && at < text_.size() && text_[at] == '.' &&
           (at == 0 || (options_.literalSeparator && text_[at - 1] == '/'));
  }
  // Needs a position inside the text, because it may read the byte there; callers rule out the end
  // first.
  bool wildcardMayTake(std::size_t at) const {
    return !(options_.literalSeparator && text_[at] == '/') && !leadingDot(at);
  }
  // Tells whether the pattern from p on matches all of the text from t on. Each branch handles one
  // pattern piece and leaves the rest to a recursive call.
  bool match(std::size_t p, std::size_t t) const {
    if (p == pattern_.size()) {
      return t == text_.size();
    }
    const char c = pattern_[p];
    if (c == '*') {
      if (leadingDot(t)) {
        return false;
      }
      // "end" is where the star's run stops, starting with an empty run. For "*b" on "ab", end 0
      // compares "b" with "a" and fails, then end 1 fits.
      for (std::size_t end = t;; ++end) {
        if (match(p + 1, end)) {
          return true;
        }
        // The end check has to come first, as wildcardMayTake reads the byte at that position.
        if (end == text_.size() || !wildcardMayTake(end)) {
          return false;
        }
      }
    }
    if (t == text_.size()) {
      return false;
    }
    if (c == '?') {
      return wildcardMayTake(t) && match(p + 1, t + 1);
    }
    if (c == '[') {
      const bool negated = pattern_[p + 1] == '!';
      // The first "]" closes the class only because the random pieces hold no escapes and no "]"
      // as a member.
      const std::size_t close = pattern_.find(']', p + 1);
      // Knows just the two classes in use: "[ab]" lists a and b, "[!a]" only a. For "b" against
      // "[!a]", inSet is false and negated true; they differ, so the byte matches.
      const bool inSet = text_[t] == 'a' || (!negated && text_[t] == 'b');
      return wildcardMayTake(t) && inSet != negated && match(close + 1, t + 1);
    }
    // Plain bytes skip wildcardMayTake, which is how a written "/" or "." matches under either
    // option.
    return c == text_[t] && match(p + 1, t + 1);
  }

  std::string_view pattern_;
  std::string_view text_;
  GlobOptions options_;
};

TEST(GlobMatch, AgreesWithAnExhaustiveMatcherOnRandomInputs) {
  // The star is listed twice to make it twice as likely. A new kind of piece has to be taught to
  // ReferenceMatcher first.
  const std::vector<std::string_view> patternPieces = {"*", "*", "?", "[ab]", "[!a]", "a", "b", "/", "."};
  const std::vector<char> textBytes = {'a', 'b', '/', '.'};
  std::mt19937 random(20240611);
  // The two low bits switch one option each, so 0 to 3 covers all four combinations.
  for (int flags = 0; flags < 4; ++flags) {
    GlobOptions options;
    options.literalSeparator = (flags & 1) != 0;
    options.literalLeadingDot = (flags & 2) != 0;
    for (int round = 0; round < 20000; ++round) {
      std::string pattern;
      // The count is drawn once, when the loop starts: 0 to 6 pieces here and 0 to 8 text bytes
      // below, short enough for trying every split.
      for (int i = static_cast<int>(random() % 7); i > 0; --i) {
        pattern += patternPieces[random() % patternPieces.size()];
      }
      std::string text;
      for (int i = static_cast<int>(random() % 9); i > 0; --i) {
        text += textBytes[random() % textBytes.size()];
      }
      auto glob = GlobPattern::compile(pattern, options);
      ASSERT_TRUE(glob.ok()) << pattern;
      ASSERT_EQ(glob->matches(text), ReferenceMatcher(pattern, text, options).run())
          << "pattern \"" << pattern << "\" against \"" << text << "\", flags " << flags;
    }
  }
}

// "[]" and "[!]" are unclosed, because the "]" there counts as a member. The others lack a "]",
// have a range that runs backwards, or end in a backslash with nothing to escape.
TEST(GlobCompile, MalformedPatternsAreErrors) {
  for (std::string_view pattern : {"[abc", "[", "[!", "[]", "[!]", "[a-", "[a-\\", "x[z-a]", "abc\\", "[\\"}) {
    auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob.ok()) << pattern;
    EXPECT_NE(glob.error().find(std::string(pattern)), std::string::npos) << glob.error();
  }
}

// The text comes back with its escapes and classes unprocessed, and an empty pattern stays empty.
TEST(GlobCompile, KeepsThePatternTextAsWritten) {
  for (std::string_view pattern : {"main", "a\\*[!x-z]?", "", "https://*"}) {
    auto glob = GlobPattern::compile(pattern);
    ASSERT_TRUE(glob.ok()) << pattern;
    EXPECT_EQ(glob->text(), pattern);
  }
}

}  // namespace
}  // namespace ulmok
