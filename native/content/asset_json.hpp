// The asset store as JSON, for the maintainer tool's reports.
#pragma once

#include "content/asset_store.hpp"
#include "support/json.hpp"

namespace ulmok::content {

// [{"key", "storedBytes", "contentBytes"}], contentBytes null for a stream
// that does not decode.
OrderedJson assetsToJson(const AssetStore& store);

// [{"kind": "script"|"style", "source"}]: the global hashes, then each page's
// own with a "page" member.
OrderedJson policyHashesToJson(const AssetStore& store);

}  // namespace ulmok::content
