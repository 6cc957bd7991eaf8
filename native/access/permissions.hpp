// The permission model: plugin manifests with their permissions and sets, the capability
// that grants some of them, and the resolution of references into permissions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::access {

enum class TargetPlatform { Windows, Linux, MacOs, Android, Ios };

struct PermissionDef {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commandsAllowed;
  std::vector<std::string> commandsDenied;
  std::optional<std::vector<Json>> scopeAllow;
  std::optional<std::vector<Json>> scopeDeny;
  // Absent: the permission applies on every platform.
  std::optional<std::vector<TargetPlatform>> platforms;
};

struct PermissionSetDef {
  std::string identifier;
  std::string description;
  // A member without a colon names a permission or set of the same manifest; one with
  // colons is a qualified reference "<manifest key>:<identifier>".
  std::vector<std::string> members;
};

struct PluginManifest {
  std::optional<PermissionSetDef> defaultSet;
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, PermissionSetDef> permissionSets;
  std::optional<Json> globalScopeSchema;

  const PermissionDef* findPermission(std::string_view identifier) const;
  // "default" names the default set; other identifiers the further sets.
  const PermissionSetDef* findSet(std::string_view identifier) const;
};

// Manifest key ("core", "core:window", "opener") to manifest, in byte order.
using ManifestMap = std::map<std::string, PluginManifest>;

const PluginManifest* findManifest(const ManifestMap& manifests, std::string_view key);

// "core:window" -> "window", "opener" -> "opener".
std::string_view pluginName(std::string_view manifestKey);

// "plugin:<plugin>|<command>".
std::string commandKey(std::string_view plugin, std::string_view command);

// "allow-" or "deny-" followed by the command name with its underscores as hyphens.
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
Result<std::vector<ReachedPermission>> resolvePermissions(
    const std::vector<std::string>& references, const ManifestMap& manifests);

}  // namespace ulmok::access
