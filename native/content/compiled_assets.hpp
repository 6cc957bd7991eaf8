// The application's own asset store, generated from the start page's files
// when the program is built (library ulmok_content_data).
#pragma once

#include "content/asset_store.hpp"

namespace ulmok::content {

// A constant initialised before any code runs; safe to use from any thread.
const AssetStore& compiledAssetStore();

}  // namespace ulmok::content
