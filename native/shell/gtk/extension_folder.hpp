// Where the program finds its web extension (web_extension/), the module
// that carries the page-to-native channel in the engine's web processes.
#pragma once

#include <string>

#include "support/result.hpp"

namespace ulmok::shell::gtk {

// The folder holding the web extension, looked for in this order:
//   1. beside the running program, as installed: <program folder>/
//      ULMOK_WEB_EXTENSION_RELATIVE_DIR (e.g. bin/../lib/ulmok-os);
//   2. the build tree's output folder, ULMOK_WEB_EXTENSION_BUILD_DIR, for the
//      program and the tests run from the build tree (empty in builds made
//      for packaging, which packaging/linux/build-deb.sh refuses otherwise).
// Each only as checkedExtensionFolder allows it.
Result<std::string> webExtensionFolder();

// The engine runs every module in the folder it is given, in every web
// process: `folder` (made absolute, "." and ".." resolved by name) when no
// one but the user and root can change what it holds. Every folder on its
// path and the module in it belong to the user or root, none is a link and
// no one else can write to them; only a folder above the extension's may be
// writable by others, when only owners can rename in it (as /tmp). The
// folder holds our module alone by construction: its own output folder in
// the build tree, its own installed folder. Otherwise the error names the
// first thing on the path that fails and why.
Result<std::string> checkedExtensionFolder(const std::string& folder);

}  // namespace ulmok::shell::gtk
