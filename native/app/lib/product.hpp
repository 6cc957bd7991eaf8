// The application's permission data: the manifests of the shell's groups and
// of the opener, derived from the groups' command tables, and the one
// capability that grants the main window its commands.
#pragma once

#include "access/derived_manifests.hpp"

namespace ulmok::app {

// The eleven manifests; their storage is derived once and kept for the life
// of the program.
access::ManifestMap buildManifests();

// Window "main", local pages only, permissions "core:default" and "opener:default".
access::AppCapability applicationCapability();

}  // namespace ulmok::app
