// The local asset origin's HTTP answer, assembled the same way for every
// browser-view backend: status, headers in their fixed order, body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_store.hpp"
#include "support/json.hpp"

namespace ulmok::content {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct AssetResponse {
  int status = 200;
  HeaderList headers;
  Bytes body;
  std::string contentType;
};

// 200: the extra headers, "Access-Control-Allow-Origin" (the window origin),
// "Content-Type", then "Content-Security-Policy" when a policy is configured
// and the answer is a page. 500 when the request resolves to nothing: the
// error text as plain text, still with the allow-origin header. Only GET and
// HEAD are answered: any other method gets 405, "method not allowed", with
// "Allow: GET, HEAD" first (the origin serves files, nothing a request could
// change). HEAD gets GET's status and headers without the body.
AssetResponse assembleAssetResponse(const AssetStore& store, std::string_view requestUrl, std::string_view windowOrigin,
                                    const HeaderList& extraHeaders,
                                    const std::optional<std::string>& contentSecurityPolicy,
                                    std::string_view method = "GET");

// The origin a browser view's asset requests are answered for, from the
// view's start address: an http(s) address gives its own origin, a data or
// host-less http(s) address "null". Another scheme, and a path (no scheme,
// on the local asset origin of `localSchemeName`), give the origin that the
// engine gives pages of that scheme: where it serves custom schemes on hosts
// of their own (`schemesOnLocalhost`), "http(s)://<scheme>.localhost"; else
// the address's own "<scheme>://<host>", a path "<localSchemeName>://localhost".
std::string windowOriginFor(std::string_view startAddressText, std::string_view localSchemeName, bool secure,
                            bool schemesOnLocalhost);

}  // namespace ulmok::content
