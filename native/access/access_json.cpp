/*
 * Turns manifests and a resolved access list into JSON trees that keep their members in insertion
 * order, so the output follows the order in which the source containers are walked. The two public
 * functions build the outer objects and pass the inner values, such as name lists, pattern lists,
 * scopes and grant maps, to small converters in the unnamed namespace. The arguments are only
 * read, and each call builds a new tree.
 */
#include "access/access_json.hpp"

#include <string>

#include "support/json.hpp"

namespace ulmok::access {
namespace {

OrderedJson valuesToJson(const std::vector<Json>& values) {
  OrderedJson array = OrderedJson::array();
  for (const Json& value : values) {
    array.push_back(OrderedJson(value));
  }
  return array;
}

OrderedJson namesToJson(Names names) {
  OrderedJson array = OrderedJson::array();
  for (std::string_view name : names) {
    array.push_back(name);
  }
  return array;
}

// Scope entries of a manifest are JSON texts; one that does not parse shows as null.
OrderedJson entriesToJson(const std::optional<Names>& entries) {
  OrderedJson array = OrderedJson::array();
  // An absent list and an empty one both come out as [], so the output does not tell them apart.
  if (entries) {
    for (std::string_view text : *entries) {
      // Through Json, whose objects keep their members in key order, as the access list's.
      const Result<Json> value = parseJsonBounded(text);
      array.push_back(value ? OrderedJson(*value) : OrderedJson(nullptr));
    }
  }
  return array;
}

OrderedJson patternsToJson(const PatternList& patterns) {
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
      // A null URL pattern is what marks a local context; otherwise the nested braces make an
      // object with the single member "remote".
      entry["context"] = url == nullptr ? OrderedJson("local") : OrderedJson{{"remote", url->text()}};
      entry["windows"] = patternsToJson(grant.windows);
      entry["webviews"] = patternsToJson(grant.webviews);
      entry["scopeId"] = grant.scopeId ? OrderedJson(*grant.scopeId) : OrderedJson(nullptr);
      array.push_back(std::move(entry));
    }
    // The grant map holds each key once, so this never replaces an array written earlier in the
    // loop.
    object[key] = std::move(array);
  }
  return object;
}

}  // namespace

OrderedJson manifestsToJson(const ManifestMap& manifests) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, manifest] : manifests) {
    OrderedJson entry;
    // Null means that the manifest has no default set, while [] means that it has one without
    // members.
    entry["default"] = manifest.defaultSet ? namesToJson(manifest.defaultSet->members) : OrderedJson(nullptr);
    OrderedJson permissions = OrderedJson::object();
    for (const PermissionDef& permission : manifest.permissions) {
      permissions[std::string(permission.identifier)] =
          OrderedJson{{"allow", namesToJson(permission.commandsAllowed)},
                      {"deny", namesToJson(permission.commandsDenied)},
                      {"scopeAllow", entriesToJson(permission.details().scopeAllow)},
                      {"scopeDeny", entriesToJson(permission.details().scopeDeny)}};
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
    // JSON member names are text, so the id is written in decimal. The map is walked by number, so
    // scope 2 comes before scope 10.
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
