#include "content/asset_response.hpp"

#include <algorithm>
#include <cctype>

#include "content/asset_request.hpp"
#include "support/text.hpp"
#include "support/url.hpp"

namespace ulmok::content {
namespace {

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";

std::string localOrigin(std::string_view label, bool secure) {
  return concat({secure ? "https://" : "http://", label, ".localhost"});
}

bool hasHttpScheme(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(text.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

}  // namespace

AssetResponse assembleAssetResponse(const AssetStore& store, std::string_view requestUrl, std::string_view windowOrigin,
                                    const HeaderList& extraHeaders,
                                    const std::optional<std::string>& contentSecurityPolicy) {
  AssetResponse response;
  auto served = resolveAssetRequest(store, requestUrl, contentSecurityPolicy);
  if (!served) {
    response.status = 500;
    response.contentType = "text/plain";
    response.headers.emplace_back(kAllowOrigin, windowOrigin);
    response.headers.emplace_back("Content-Type", response.contentType);
    response.body.assign(served.error().begin(), served.error().end());
    return response;
  }
  response.headers = extraHeaders;
  response.headers.emplace_back(kAllowOrigin, windowOrigin);
  response.headers.emplace_back("Content-Type", served->contentType);
  if (served->policyHeader) response.headers.emplace_back("Content-Security-Policy", *served->policyHeader);
  response.contentType = std::move(served->contentType);
  response.body = std::move(served->content);
  return response;
}

std::string windowOriginFor(std::string_view startAddressText, std::string_view localSchemeName, bool secure) {
  const auto url = parseUrl(startAddressText);
  if (!url) {
    // An http(s) address that does not parse has no host (or a bad port);
    // text without a scheme is a path under the local asset origin.
    return hasHttpScheme(startAddressText) ? "null" : localOrigin(localSchemeName, secure);
  }
  if (url->scheme == "http" || url->scheme == "https") return url->origin();
  if (url->scheme == "data") return "null";
  return localOrigin(url->scheme, secure);
}

}  // namespace ulmok::content
