#include "shell/gtk/extension_folder.hpp"

#include <glib.h>

#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "support/text.hpp"

namespace ulmok::shell::gtk {
namespace {

bool holdsTheExtension(const std::string& folder) {
  const GChars module(g_build_filename(folder.c_str(), ULMOK_WEB_EXTENSION_FILE, nullptr));
  return g_file_test(module.get(), G_FILE_TEST_IS_REGULAR) != FALSE;
}

}  // namespace

Result<std::string> webExtensionFolder() {
  std::vector<std::string> candidates;
  if (const GChars program{g_file_read_link("/proc/self/exe", nullptr)}) {
    const GChars folder(g_path_get_dirname(program.get()));
    const GChars installed(g_build_filename(folder.get(), ULMOK_WEB_EXTENSION_RELATIVE_DIR, nullptr));
    candidates.push_back(textOf(GChars(g_canonicalize_filename(installed.get(), nullptr))));
  }
  if (const std::string built = ULMOK_WEB_EXTENSION_BUILD_DIR; !built.empty()) candidates.push_back(built);
  std::string looked;
  for (const auto& folder : candidates) {
    if (holdsTheExtension(folder)) return folder;
    looked += (looked.empty() ? "" : ", ") + folder;
  }
  return makeError(concat({"the web extension ", ULMOK_WEB_EXTENSION_FILE, " is missing (looked in ",
                           (looked.empty() ? std::string("no folder") : looked), ")"}));
}

}  // namespace ulmok::shell::gtk
