// Semantic versions (major.minor.patch[-pre][+build]), strictly parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulmok {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;     // empty: none
  std::string buildMetadata;  // empty: none

  std::string text() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);

}  // namespace ulmok
