#include "access/permissions.hpp"

#include <algorithm>

#include "support/text.hpp"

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
  std::string identifier(identifierLength(prefix, command), '\0');
  spellIdentifier(prefix, command, identifier.data());
  return identifier;
}

template <class Definition>
const Definition* findByIdentifier(std::span<const Definition> definitions, std::string_view identifier) {
  const auto at =
      std::lower_bound(definitions.begin(), definitions.end(), identifier,
                       [](const Definition& definition, std::string_view id) { return definition.identifier < id; });
  return at != definitions.end() && at->identifier == identifier ? &*at : nullptr;
}

bool appliesHere(const PermissionDef& permission) {
  const auto& platforms = permission.details().platforms;
  return !platforms || std::find(platforms->begin(), platforms->end(), kThisPlatform) != platforms->end();
}

class Resolver {
 public:
  explicit Resolver(const ManifestMap& manifests) : manifests_(manifests) {
    reached_.reserve(kExpectedPermissions);
    seen_.reserve(kExpectedPermissions);
  }

  // `holder` is the manifest of the set holding `reference`, null at the top.
  Result<void> resolve(std::string_view reference, const ManifestMap::value_type* holder) {
    const ManifestMap::value_type* manifest = holder;
    std::string_view identifier = reference;
    std::string_view manifestKey = holder != nullptr ? std::string_view(holder->first) : "";
    // Most members are bare: a forward search for a colon is cheap, a backward one is not.
    const auto colon = reference.find(':') == std::string_view::npos ? std::string_view::npos : reference.rfind(':');
    if (colon != std::string_view::npos) {
      manifestKey = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    if (manifestKey.empty()) {
      return makeError(concat({"permission reference \"", reference, "\" names no manifest"}));
    }
    // Bare members stay in the manifest of their set, which is at hand.
    if (colon != std::string_view::npos) {
      const auto found = manifests_.find(std::string(manifestKey));
      if (found == manifests_.end()) {
        return makeError(concat({"permission reference \"", reference, "\": no manifest \"", manifestKey, "\""}));
      }
      manifest = &*found;
    }
    if (const PermissionDef* permission = manifest->second.findPermission(identifier)) {
      if (appliesHere(*permission) && firstVisit(permission)) {
        reached_.push_back({manifest->first, permission});
      }
      return {};
    }
    const PermissionSetDef* set = manifest->second.findSet(identifier);
    if (set == nullptr) {
      return makeError(concat({"permission reference \"", reference, "\": manifest \"", manifest->first,
                               "\" has no permission or set \"", identifier, "\""}));
    }
    if (std::find(expanding_.begin(), expanding_.end(), set) != expanding_.end()) {
      return makeError(concat({"permission set \"", manifest->first, ":", identifier, "\" contains itself"}));
    }
    expanding_.push_back(set);
    for (std::string_view member : set->members) {
      if (auto result = resolve(member, manifest); !result) {
        return result;
      }
    }
    expanding_.pop_back();
    return {};
  }

  std::vector<ReachedPermission> take() { return std::move(reached_); }

 private:
  bool firstVisit(const PermissionDef* permission) {
    const auto at = std::lower_bound(seen_.begin(), seen_.end(), permission);
    if (at != seen_.end() && *at == permission) {
      return false;
    }
    seen_.insert(at, permission);
    return true;
  }

  // Enough for the application's capability without regrowing.
  static constexpr std::size_t kExpectedPermissions = 128;

  const ManifestMap& manifests_;
  std::vector<ReachedPermission> reached_;
  // Sorted: a few hundred pointers at most, cheaper to keep in order than in tree nodes.
  std::vector<const PermissionDef*> seen_;
  std::vector<const PermissionSetDef*> expanding_;
};

}  // namespace

const PermissionDef* PluginManifest::findPermission(std::string_view identifier) const {
  return findByIdentifier(permissions, identifier);
}

const PermissionSetDef* PluginManifest::findSet(std::string_view identifier) const {
  if (identifier == kDefaultSet && defaultSet) {
    return &*defaultSet;
  }
  return findByIdentifier(permissionSets, identifier);
}

const PluginManifest* findManifest(const ManifestMap& manifests, std::string_view key) {
  const auto it = manifests.find(std::string(key));
  return it == manifests.end() ? nullptr : &it->second;
}

std::string_view pluginName(std::string_view manifestKey) {
  return manifestKey.starts_with(kCorePrefix) ? manifestKey.substr(kCorePrefix.size()) : manifestKey;
}

std::string commandKey(std::string_view plugin, std::string_view command) {
  std::string key;
  key.reserve(kPluginKeyPrefix.size() + plugin.size() + 1 + command.size());
  key += kPluginKeyPrefix;
  key += plugin;
  key += '|';
  key += command;
  return key;
}

std::string allowIdentifier(std::string_view command) { return permissionIdentifier(kAllowPrefix, command); }

std::string denyIdentifier(std::string_view command) { return permissionIdentifier(kDenyPrefix, command); }

Result<std::vector<ReachedPermission>> resolvePermissions(const std::vector<std::string>& references,
                                                          const ManifestMap& manifests) {
  Resolver resolver(manifests);
  for (const std::string& reference : references) {
    if (auto result = resolver.resolve(reference, nullptr); !result) {
      return result.failure();
    }
  }
  return resolver.take();
}

}  // namespace ulmok::access
