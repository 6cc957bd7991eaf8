/*
 * Sorts a start address into one of three kinds by its parsed scheme and turns it back into text,
 * and names the bridge pattern for pages.
 */
#include "config/settings.hpp"

namespace ulmok::config {

StartAddress classifyStartAddress(std::string_view text) {
  auto url = parseUrl(text);
  // Not an error: "index.html" is no absolute URL, so its text is kept unchanged as an asset path.
  if (!url) return AssetPath{std::string(text)};
  if (url->scheme == "http" || url->scheme == "https") return ExternalAddress{std::move(*url)};
  return CustomProtocolAddress{std::move(*url)};
}

std::string startAddressText(const StartAddress& address) {
  if (const auto* external = std::get_if<ExternalAddress>(&address)) return external->url.text();
  if (const auto* custom = std::get_if<CustomProtocolAddress>(&address)) return custom->url.text();
  // The other two alternatives are ruled out above, so this get finds its type.
  return std::get<AssetPath>(address).path;
}

std::string_view bridgePatternName(BridgePattern pattern) {
  // A direct bridge reports the name pages already know it by.
  return pattern == BridgePattern::Direct ? "brownfield" : "isolation";
}

}  // namespace ulmok::config
