#include "access/access_json.hpp"

#include <string>

namespace ulmok::access {
namespace {

OrderedJson valuesToJson(const std::vector<Json>& values) {
  OrderedJson array = OrderedJson::array();
  for (const Json& value : values) {
    array.push_back(OrderedJson(value));
  }
  return array;
}

OrderedJson valuesToJson(const std::optional<std::vector<Json>>& values) {
  return values ? valuesToJson(*values) : OrderedJson::array();
}

OrderedJson patternsToJson(const std::vector<GlobPattern>& patterns) {
  OrderedJson array = OrderedJson::array();
  for (const GlobPattern& pattern : patterns) {
    array.push_back(pattern.text());
  }
  return array;
}

OrderedJson scopeToJson(const ScopeValues& scope) {
  return OrderedJson{{"allow", valuesToJson(scope.allow)}, {"deny", valuesToJson(scope.deny)}};
}

OrderedJson grantsToJson(const GrantMap& grants) {
  OrderedJson object = OrderedJson::object();
  for (const auto& [key, keyGrants] : grants) {
    OrderedJson array = OrderedJson::array();
    for (const CommandGrant& grant : keyGrants) {
      OrderedJson entry;
      const GlobPattern* url = grant.context.urlPattern();
      entry["context"] =
          url == nullptr ? OrderedJson("local") : OrderedJson{{"remote", url->text()}};
      entry["windows"] = patternsToJson(grant.windows);
      entry["webviews"] = patternsToJson(grant.webviews);
      entry["scopeId"] = grant.scopeId ? OrderedJson(*grant.scopeId) : OrderedJson(nullptr);
      array.push_back(std::move(entry));
    }
    object[key] = std::move(array);
  }
  return object;
}

}  // namespace

OrderedJson manifestsToJson(const ManifestMap& manifests) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, manifest] : manifests) {
    OrderedJson entry;
    entry["default"] =
        manifest.defaultSet ? OrderedJson(manifest.defaultSet->members) : OrderedJson(nullptr);
    OrderedJson permissions = OrderedJson::object();
    for (const auto& [identifier, permission] : manifest.permissions) {
      permissions[identifier] = OrderedJson{{"allow", permission.commandsAllowed},
                                            {"deny", permission.commandsDenied},
                                            {"scopeAllow", valuesToJson(permission.scopeAllow)},
                                            {"scopeDeny", valuesToJson(permission.scopeDeny)}};
    }
    entry["permissions"] = std::move(permissions);
    out[key] = std::move(entry);
  }
  return out;
}

OrderedJson accessListToJson(const AccessList& list) {
  OrderedJson out;
  out["allowed"] = grantsToJson(list.allowed);
  out["denied"] = grantsToJson(list.denied);
  OrderedJson commandScopes = OrderedJson::object();
  for (const auto& [id, scope] : list.commandScopes) {
    commandScopes[std::to_string(id)] = scopeToJson(scope);
  }
  out["commandScopes"] = std::move(commandScopes);
  OrderedJson globalScopes = OrderedJson::object();
  for (const auto& [plugin, scope] : list.globalScopes) {
    globalScopes[plugin] = scopeToJson(scope);
  }
  out["globalScopes"] = std::move(globalScopes);
  return out;
}

}  // namespace ulmok::access
