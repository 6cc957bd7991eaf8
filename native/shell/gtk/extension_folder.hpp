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
//      program and the tests run from the build tree (left empty in builds
//      made for packaging, see native/shell/gtk/CMakeLists.txt).
// The engine loads every module in the folder, so it holds ours alone.
Result<std::string> webExtensionFolder();

}  // namespace ulmok::shell::gtk
