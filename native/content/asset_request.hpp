// Serving the asset store under the local asset origin: from a request's
// path to the content, its media type and its security policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/asset_store.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::content {

struct ServedAsset {
  Bytes content;
  std::string contentType;
  std::optional<std::string> policyHeader;  // only when a policy is configured
};

// Resolves a request for the local asset origin, given as a path ("/main.js?x")
// or a whole URL ("http://ulmok.localhost/main.js"). A name that is not stored
// falls back to "<name>.html", "<name>/index.html" and then the page
// "/index.html"; only when all of these fail is the result the error
// "asset not found: <name>". With `contentSecurityPolicy`, a page's policy
// gains its script and style hashes.
Result<ServedAsset> resolveAssetRequest(const AssetStore& store, std::string_view requestPathOrUrl,
                                        const std::optional<std::string>& contentSecurityPolicy = std::nullopt);

}  // namespace ulmok::content
