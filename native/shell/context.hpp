// The compiled-in bundle the shell is built with and owns for the life of
// the process. Immutable once built; the authority locks internally.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "access/authority.hpp"
#include "config/settings.hpp"
#include "content/asset_store.hpp"
#include "content/icon/window_icon.hpp"

namespace ulmok::shell {

struct ApplicationContext {
  config::ApplicationSettings settings;
  config::PackageIdentity identity;
  std::map<std::string, access::PluginManifest> manifests;
  std::unique_ptr<access::AccessAuthority> authority;
  content::AssetStore assets;
  content::WindowIcon defaultWindowIcon;
};

}  // namespace ulmok::shell
