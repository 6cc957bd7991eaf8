// How a window's view starts, whatever the platform: the address it opens
// first and whether its developer tools are on.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "config/settings.hpp"
#include "shell/bridge.hpp"

namespace ulmok::shell {

// Developer tools when a window's definition does not say: on in debug
// builds, off in release builds.
#ifdef NDEBUG
inline constexpr bool kDeveloperToolsByDefault = false;
#else
inline constexpr bool kDeveloperToolsByDefault = true;
#endif

// The address a window's view opens first: an asset path on the local asset
// origin, any other start address as written.
inline std::string startUriOf(const config::WindowDefinition& window) {
  if (const auto* asset = std::get_if<config::AssetPath>(&window.startAddress)) {
    std::string_view path = asset->path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return localAssetOrigin(window.secureLocalScheme) + "/" + std::string(path);
  }
  return config::startAddressText(window.startAddress);
}

}  // namespace ulmok::shell
