// JSON views of the manifests and of the resolved access list, for the maintainers' tools
// that print or compare them.
#pragma once

#include "access/access_list.hpp"
#include "access/permissions.hpp"
#include "support/json.hpp"

namespace ulmok::access {

// manifest key -> {"default": [member...], "permissions": {identifier -> {"allow": [...],
// "deny": [...], "scopeAllow": [...], "scopeDeny": [...]}}}
OrderedJson manifestsToJson(const ManifestMap& manifests);

// {"allowed": {key -> [grant...]}, "denied": {...}, "commandScopes": {id -> scope},
//  "globalScopes": {plugin -> {"allow": [...], "deny": [...]}}}, a grant being
// {"context": "local" or {"remote": pattern}, "windows": [...], "webviews": [...],
//  "scopeId": id or null}.
OrderedJson accessListToJson(const AccessList& list);

}  // namespace ulmok::access
