// Manifests derived from command groups: each command gives its permissions
// allow-<command> and deny-<command>, and those its group grants by default
// make up the default set.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/permissions.hpp"

namespace ulmok::access {

struct GroupCommand {
  std::string_view name{};
  bool byDefault = false;
};

// What one manifest is derived from.
struct GroupPermissions {
  std::string_view manifestKey{};
  std::vector<GroupCommand> commands{};
  // The group's permissions that name no command, kept as given.
  std::span<const PermissionDef> scopeOnly{};
  // Members of the default set beside the commands granted by default:
  // scope-only permissions, or other manifests' sets.
  Names otherDefaults{};
};

// The derived manifests and the storage they view: keep it while they are
// used. Building it costs one pass over the commands.
class DerivedManifests {
 public:
  explicit DerivedManifests(std::vector<GroupPermissions> groups);
  DerivedManifests(const DerivedManifests&) = delete;
  DerivedManifests& operator=(const DerivedManifests&) = delete;

  ManifestMap manifests() const;

 private:
  std::vector<GroupPermissions> groups_;
  // Every spelled identifier, in one text that the permissions view.
  std::string text_;
  std::vector<PermissionDef> permissions_;
  std::vector<std::string_view> defaults_;
  struct Derived {
    std::span<const PermissionDef> permissions;
    Names defaults;
  };
  std::vector<Derived> derived_;
};

}  // namespace ulmok::access
