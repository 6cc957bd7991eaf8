/*
 * Reports the contents of an asset store as JSON arrays, one of assets with their sizes and one of
 * policy hashes. Both functions only read from the store.
 */
#include "content/asset_json.hpp"

#include <algorithm>
#include <string>

namespace ulmok::content {

OrderedJson assetsToJson(const AssetStore& store) {
  auto assets = store.listAssets();
  // The table's order follows its hash; reports read better sorted.
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  OrderedJson out = OrderedJson::array();
  for (const auto& [key, stored] : assets) {
    // Reads the whole asset just to measure it, since the listing knows only the stored size. If
    // the read yields nothing, contentBytes is null and the asset stays in the report.
    const auto content = store.readAsset(key);
    out.push_back(OrderedJson{{"key", std::string(key)},
                              {"storedBytes", stored.size()},
                              {"contentBytes", content ? OrderedJson(content->size()) : OrderedJson()}});
  }
  return out;
}

OrderedJson policyHashesToJson(const AssetStore& store) {
  const auto kindName = [](PolicyHash::Kind kind) { return kind == PolicyHash::Kind::Script ? "script" : "style"; };
  OrderedJson out = OrderedJson::array();
  for (const PolicyHash& hash : store.globalHashes()) {
    out.push_back(OrderedJson{{"kind", kindName(hash.kind)}, {"source", std::string(hash.source)}});
  }
  // Page hashes follow the global ones and carry a "page" key, whose absence marks a hash as
  // global. A hash listed for two pages appears twice.
  for (const PageHashes& page : store.pageHashes()) {
    for (const PolicyHash& hash : page.hashes) {
      out.push_back(OrderedJson{
          {"kind", kindName(hash.kind)}, {"source", std::string(hash.source)}, {"page", std::string(page.page)}});
    }
  }
  return out;
}

}  // namespace ulmok::content
