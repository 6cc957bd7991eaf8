// The permission model: plugin manifests with their permissions and sets, the capability
// that grants some of them, and the resolution of references into permissions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace ulmok::access {

enum class TargetPlatform { Windows, Linux, MacOs, Android, Ios };

using Names = std::span<const std::string_view>;

// Permission definitions view storage that outlives every manifest (the product's
// permissions, derived once from its command tables and kept, or a test's own
// constants), so a manifest costs nothing to build and to copy.
//
// What only a few permissions carry beyond their commands lives apart: the
// tables hold hundreds of permissions derived from command lists, none of
// which has any of it.
struct PermissionDetails {
  std::optional<std::uint64_t> version{};
  std::optional<std::string_view> description{};
  // Each entry is the text of one JSON value.
  std::optional<Names> scopeAllow{};
  std::optional<Names> scopeDeny{};
  // Absent: the permission applies on every platform.
  std::optional<std::span<const TargetPlatform>> platforms{};
};

inline constexpr PermissionDetails kNoPermissionDetails{};

struct PermissionDef {
  std::string_view identifier{};
  Names commandsAllowed{};
  Names commandsDenied{};
  // Null: no version, description, scope or platform limit.
  const PermissionDetails* extra{};

  constexpr const PermissionDetails& details() const { return extra != nullptr ? *extra : kNoPermissionDetails; }
};

struct PermissionSetDef {
  std::string_view identifier{};
  std::string_view description{};
  // A member without a colon names a permission or set of the same manifest; one with
  // colons is a qualified reference "<manifest key>:<identifier>".
  Names members{};
};

struct PluginManifest {
  std::optional<PermissionSetDef> defaultSet{};
  // Both ordered by identifier bytes, each identifier once (see orderedByIdentifier):
  // lookups search them by halves.
  std::span<const PermissionDef> permissions{};
  std::span<const PermissionSetDef> permissionSets{};
  // The text of a JSON value.
  std::optional<std::string_view> globalScopeSchema{};

  const PermissionDef* findPermission(std::string_view identifier) const;
  // "default" names the default set; other identifiers the further sets.
  const PermissionSetDef* findSet(std::string_view identifier) const;
};

// Whether `definitions` (permissions or sets) are in strictly increasing identifier order.
template <class Definition>
constexpr bool orderedByIdentifier(std::span<const Definition> definitions) {
  return std::adjacent_find(definitions.begin(), definitions.end(), [](const Definition& a, const Definition& b) {
           return !(a.identifier < b.identifier);
         }) == definitions.end();
}

// Manifest key ("core", "core:window", "opener") to manifest, in byte order.
using ManifestMap = std::map<std::string, PluginManifest>;

const PluginManifest* findManifest(const ManifestMap& manifests, std::string_view key);

// "core:window" -> "window", "opener" -> "opener".
std::string_view pluginName(std::string_view manifestKey);

// The prefix of every plugin command key: "plugin:<plugin>|<command>".
inline constexpr std::string_view kPluginKeyPrefix = "plugin:";

// "plugin:<plugin>|<command>".
std::string commandKey(std::string_view plugin, std::string_view command);

// A plugin command key taken apart; a key without "|" names no command.
struct PluginKey {
  std::string_view plugin;
  std::optional<std::string_view> command;
};

// Nothing for a key without the plugin prefix (an application command).
inline std::optional<PluginKey> parsePluginKey(std::string_view key) {
  if (!key.starts_with(kPluginKeyPrefix)) return std::nullopt;
  const auto rest = key.substr(kPluginKeyPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginKey{rest, std::nullopt};
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

// A command's permission identifiers: "allow-" or "deny-" followed by the command name
// with its underscores as hyphens. The spelling is usable at compile time, so that the
// product's identifiers are derived from its command tables by the same rule.
inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";

// A command's character as its identifiers spell it.
constexpr char hyphenated(char c) { return c == '_' ? '-' : c; }

constexpr std::size_t identifierLength(std::string_view prefix, std::string_view command) {
  return prefix.size() + command.size();
}

// Writes the identifier at `out` and returns the end of what it wrote.
constexpr char* spellIdentifier(std::string_view prefix, std::string_view command, char* out) {
  out = std::copy(prefix.begin(), prefix.end(), out);
  return std::transform(command.begin(), command.end(), out, hyphenated);
}

std::string allowIdentifier(std::string_view command);
std::string denyIdentifier(std::string_view command);

// What an application grants to its windows; expanded at start, not kept.
struct AppCapability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> remoteUrls;
  // Qualified references to permissions and sets, in order.
  std::vector<std::string> permissions;
};

struct ReachedPermission {
  // Points into the manifest map the permission was resolved from.
  std::string_view manifestKey;
  const PermissionDef* permission;
};

// Replaces every set among `references` by its members, recursively and in stored order,
// until only permissions remain. A permission reached twice counts once; a permission
// limited to other platforms is left out. An unknown manifest or identifier, an
// unqualified reference or a set that contains itself is an error.
Result<std::vector<ReachedPermission>> resolvePermissions(const std::vector<std::string>& references,
                                                          const ManifestMap& manifests);

}  // namespace ulmok::access
