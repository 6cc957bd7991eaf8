// The application's permission data: the manifests of the shell's plugins and of the
// opener, and the one capability that grants the main window its commands.
#pragma once

#include "access/permissions.hpp"

namespace ulmok::access {

// The eleven manifests, from one command table per plugin.
ManifestMap buildManifests();

// Window "main", local pages only, permissions "core:default" and "opener:default".
AppCapability applicationCapability();

}  // namespace ulmok::access
