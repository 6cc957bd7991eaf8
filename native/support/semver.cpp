/*
 * Parses a version by cutting optional parts off its end until only the three numbers remain, and
 * writes one back in the same order. Each piece is checked before it is stored, and the first bad
 * one makes the whole parse fail.
 */
#include "support/semver.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "support/text.hpp"

namespace ulmok {
namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes but "01" does not. A number too large for 64 bits fails too, as from_chars reports it
// out of range.
std::optional<std::uint64_t> numeric(std::string_view s) {
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading zeros.
bool validIdentifiers(std::string_view s, bool numericNoLeadingZero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(),
                                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; })) {
      return false;
    }
    // Asked for pre-releases only: "1.0.0-01" fails and "1.0.0+01" passes. "0a" passes in both,
    // not being all digits.
    if (numericNoLeadingZero && isDigits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion v;
  // The plus is cut first because build metadata may hold dashes: "1.2.3+a-b" has no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!validIdentifiers(text.substr(plus + 1), false)) return std::nullopt;
    v.buildMetadata = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  // Only the first dash splits, so "1.0.0-a-b" has the pre-release "a-b".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    if (!validIdentifiers(text.substr(dash + 1), true)) return std::nullopt;
    v.preRelease = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  const auto major = numeric(text.substr(0, dot1));
  const auto minor = numeric(text.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto patch = numeric(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemanticVersion::text() const {
  std::string out = concat({major, ".", minor, ".", patch});
  if (!preRelease.empty()) appendText(out, {"-", preRelease});
  if (!buildMetadata.empty()) appendText(out, {"+", buildMetadata});
  return out;
}

}  // namespace ulmok
