/*
 * Builds the HTTP answer for a local asset request, and works out the origin such answers are
 * allowed for. assembleAssetResponse checks the method, lets resolveAssetRequest find content,
 * type and policy, then appends the headers in order and the body last. windowOriginFor needs only
 * the start address and the scheme settings, not the store. Neither function keeps state between
 * calls.
 */
#include "content/asset_response.hpp"

#include <algorithm>
#include <cctype>

#include "content/asset_request.hpp"
#include "support/text.hpp"
#include "support/url.hpp"

namespace ulmok::content {
namespace {

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";

std::string localOrigin(std::string_view label, bool secure, bool schemesOnLocalhost) {
  const char* scheme = !schemesOnLocalhost ? "" : secure ? "https://" : "http://";
  return concat({scheme, label, schemesOnLocalhost ? ".localhost" : "://localhost"});
}

// Skips leading blanks and control characters and ignores case, so " HTTP:" counts; text without a
// colon does not.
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
                                    const std::optional<std::string>& contentSecurityPolicy, std::string_view method) {
  const bool head = method == "HEAD";
  const bool answered = head || method == "GET";
  // HEAD resolves the asset in full, since its type and policy headers depend on the content
  // found.
  auto served = answered ? resolveAssetRequest(store, requestUrl, contentSecurityPolicy)
                         : Result<ServedAsset>(makeError("method not allowed"));
  AssetResponse response;
  if (served) {
    response.headers = extraHeaders;
  } else {
    // The error as plain text.
    response.status = answered ? 500 : 405;
    if (!answered) response.headers.emplace_back("Allow", "GET, HEAD");
  }
  response.headers.emplace_back(kAllowOrigin, windowOrigin);
  // Only the type is moved out here; the policy and content are still read from served below.
  response.contentType = served ? std::move(served->contentType) : std::string("text/plain");
  response.headers.emplace_back("Content-Type", response.contentType);
  if (served && served->policyHeader) response.headers.emplace_back("Content-Security-Policy", *served->policyHeader);
  if (head) return response;
  if (served) {
    response.body = std::move(served->content);
  } else {
    response.body.assign(served.error().begin(), served.error().end());
  }
  return response;
}

std::string windowOriginFor(std::string_view startAddressText, std::string_view localSchemeName, bool secure,
                            bool schemesOnLocalhost) {
  const auto url = parseUrl(startAddressText);
  if (!url) {
    // An http(s) address that does not parse has no host (or a bad port);
    // text without a scheme is a path under the local asset origin.
    return hasHttpScheme(startAddressText) ? "null" : localOrigin(localSchemeName, secure, schemesOnLocalhost);
  }
  if (url->scheme == "data") return "null";
  if (!schemesOnLocalhost || url->scheme == "http" || url->scheme == "https") return url->origin();
  return localOrigin(url->scheme, secure, true);
}

}  // namespace ulmok::content
