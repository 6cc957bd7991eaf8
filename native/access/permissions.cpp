#include "access/permissions.hpp"

#include <algorithm>
#include <set>

namespace ulmok::access {
namespace {

constexpr std::string_view kCorePrefix = "core:";
constexpr std::string_view kDefaultSet = "default";

#if defined(_WIN32)
constexpr TargetPlatform kThisPlatform = TargetPlatform::Windows;
#elif defined(__APPLE__)
constexpr TargetPlatform kThisPlatform = TargetPlatform::MacOs;
#else
constexpr TargetPlatform kThisPlatform = TargetPlatform::Linux;
#endif

std::string permissionIdentifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier += command;
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(),
               '_', '-');
  return identifier;
}

bool appliesHere(const PermissionDef& permission) {
  return !permission.platforms ||
         std::find(permission.platforms->begin(), permission.platforms->end(), kThisPlatform) !=
             permission.platforms->end();
}

class Resolver {
 public:
  explicit Resolver(const ManifestMap& manifests) : manifests_(manifests) {}

  // `context` is the manifest key of the set holding `reference`, empty at the top.
  Result<void> resolve(std::string_view reference, std::string_view context) {
    std::string_view manifestKey = context;
    std::string_view identifier = reference;
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      manifestKey = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    if (manifestKey.empty()) {
      return makeError("permission reference \"" + std::string(reference) + "\" names no manifest");
    }
    const auto manifest = manifests_.find(std::string(manifestKey));
    if (manifest == manifests_.end()) {
      return makeError("permission reference \"" + std::string(reference) + "\": no manifest \"" +
                       std::string(manifestKey) + "\"");
    }
    if (const PermissionDef* permission = manifest->second.findPermission(identifier)) {
      if (appliesHere(*permission) && seen_.insert(permission).second) {
        reached_.push_back({manifest->first, permission});
      }
      return {};
    }
    const PermissionSetDef* set = manifest->second.findSet(identifier);
    if (set == nullptr) {
      return makeError("permission reference \"" + std::string(reference) + "\": manifest \"" +
                       std::string(manifestKey) + "\" has no permission or set \"" +
                       std::string(identifier) + "\"");
    }
    if (std::find(expanding_.begin(), expanding_.end(), set) != expanding_.end()) {
      return makeError("permission set \"" + std::string(manifestKey) + ":" +
                       std::string(identifier) + "\" contains itself");
    }
    expanding_.push_back(set);
    for (const std::string& member : set->members) {
      if (auto result = resolve(member, manifest->first); !result) {
        return result;
      }
    }
    expanding_.pop_back();
    return {};
  }

  std::vector<ReachedPermission> take() { return std::move(reached_); }

 private:
  const ManifestMap& manifests_;
  std::vector<ReachedPermission> reached_;
  std::set<const PermissionDef*> seen_;
  std::vector<const PermissionSetDef*> expanding_;
};

}  // namespace

const PermissionDef* PluginManifest::findPermission(std::string_view identifier) const {
  const auto it = permissions.find(std::string(identifier));
  return it == permissions.end() ? nullptr : &it->second;
}

const PermissionSetDef* PluginManifest::findSet(std::string_view identifier) const {
  if (identifier == kDefaultSet && defaultSet) {
    return &*defaultSet;
  }
  const auto it = permissionSets.find(std::string(identifier));
  return it == permissionSets.end() ? nullptr : &it->second;
}

const PluginManifest* findManifest(const ManifestMap& manifests, std::string_view key) {
  const auto it = manifests.find(std::string(key));
  return it == manifests.end() ? nullptr : &it->second;
}

std::string_view pluginName(std::string_view manifestKey) {
  return manifestKey.starts_with(kCorePrefix) ? manifestKey.substr(kCorePrefix.size())
                                              : manifestKey;
}

std::string commandKey(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  key += plugin;
  key += '|';
  key += command;
  return key;
}

std::string allowIdentifier(std::string_view command) {
  return permissionIdentifier("allow-", command);
}

std::string denyIdentifier(std::string_view command) {
  return permissionIdentifier("deny-", command);
}

Result<std::vector<ReachedPermission>> resolvePermissions(
    const std::vector<std::string>& references, const ManifestMap& manifests) {
  Resolver resolver(manifests);
  for (const std::string& reference : references) {
    if (auto result = resolver.resolve(reference, {}); !result) {
      return Error{result.error()};
    }
  }
  return resolver.take();
}

}  // namespace ulmok::access
