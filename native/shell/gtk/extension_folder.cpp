#include "shell/gtk/extension_folder.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/gtk/gobject_ptr.hpp"
#include "support/text.hpp"

namespace ulmok::shell::gtk {

Result<std::string> checkedExtensionFolder(const std::string& folder) {
  const std::string path = textOf(GChars(g_canonicalize_filename(folder.c_str(), nullptr)));
  const std::string module = concat({path, "/", ULMOK_WEB_EXTENSION_FILE});
  // From the root down to the module: what is checked here is what the engine
  // opens, since nothing on the way can be replaced by another user.
  for (std::size_t end = 0;; end = module.find('/', end + 1)) {
    const bool last = end == std::string::npos;
    const std::string part(module, 0, last ? module.size() : end == 0 ? 1 : end);
    struct stat info {};
    const char* why = nullptr;
    if (g_file_test(part.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      why = "a link";
    } else if (::stat(part.c_str(), &info) != 0) {
      why = g_strerror(errno);
    } else if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) {
      why = last ? "not a file" : "not a folder";
    } else if ((info.st_uid != ::geteuid() && info.st_uid != 0) ||
               ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                // A folder above the extension's may be writable by others
                // when only owners can rename in it (/tmp).
                (part.size() >= path.size() || (info.st_mode & S_ISVTX) == 0))) {
      why = "another user can change it";
    }
    if (why != nullptr) return makeError(concat({part, ": ", why}));
    if (last) return path;
  }
}

Result<std::string> webExtensionFolder() {
  std::string reasons;
  for (const bool installed : {true, false}) {
    std::string folder = ULMOK_WEB_EXTENSION_BUILD_DIR;
    if (installed) {
      const GChars program{g_file_read_link("/proc/self/exe", nullptr)};
      if (!program) continue;
      const GChars programFolder(g_path_get_dirname(program.get()));
      folder = textOf(GChars(g_build_filename(programFolder.get(), ULMOK_WEB_EXTENSION_RELATIVE_DIR, nullptr)));
    }
    if (folder.empty()) continue;
    auto checked = checkedExtensionFolder(folder);
    if (checked) return checked;
    appendText(reasons, {reasons.empty() ? "" : "; ", checked.error()});
  }
  return makeError(
      concat({"the web extension ", ULMOK_WEB_EXTENSION_FILE, " is missing or unsafe to load (", reasons, ")"}));
}

}  // namespace ulmok::shell::gtk
