// The openers on Linux: the desktop's default handlers through GIO, named programs
// started with an argument vector (never through a shell), and the file manager's
// standard D-Bus interface for showing items.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "opener/system_opener.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace ulmok::opener {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that is started on demand.
constexpr int kShowItemsTimeoutMs = 10000;

using shell::gtk::GChars;
using shell::gtk::GErrorPtr;
using shell::gtk::GObjectPtr;
using shell::gtk::GVariantPtr;

std::string errnoText(int code) { return osErrorText(g_strerror(code), code); }

// GLib reports spawn and I/O failures in its own error domains; they go back to the
// errno they stand for, so that every failure reads like the system's own.
int errnoOf(const GError& error) {
  if (error.domain == G_SPAWN_ERROR) {
    switch (error.code) {
      case G_SPAWN_ERROR_FORK:
        return EAGAIN;
      case G_SPAWN_ERROR_READ:
        return EIO;
      case G_SPAWN_ERROR_CHDIR:
        return ENOENT;
      case G_SPAWN_ERROR_ACCES:
        return EACCES;
      case G_SPAWN_ERROR_PERM:
        return EPERM;
      case G_SPAWN_ERROR_TOO_BIG:
        return E2BIG;
      case G_SPAWN_ERROR_NOEXEC:
        return ENOEXEC;
      case G_SPAWN_ERROR_NAMETOOLONG:
        return ENAMETOOLONG;
      case G_SPAWN_ERROR_NOENT:
        return ENOENT;
      case G_SPAWN_ERROR_NOMEM:
        return ENOMEM;
      case G_SPAWN_ERROR_NOTDIR:
        return ENOTDIR;
      case G_SPAWN_ERROR_LOOP:
        return ELOOP;
      case G_SPAWN_ERROR_TXTBUSY:
        return ETXTBSY;
      case G_SPAWN_ERROR_IO:
        return EIO;
      case G_SPAWN_ERROR_NFILE:
        return ENFILE;
      case G_SPAWN_ERROR_MFILE:
        return EMFILE;
      case G_SPAWN_ERROR_INVAL:
        return EINVAL;
      case G_SPAWN_ERROR_ISDIR:
        return EISDIR;
      case G_SPAWN_ERROR_LIBBAD:
        return ELIBBAD;
      default:
        return 0;
    }
  }
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_NOT_FOUND:
        return ENOENT;
      case G_IO_ERROR_EXISTS:
        return EEXIST;
      case G_IO_ERROR_IS_DIRECTORY:
        return EISDIR;
      case G_IO_ERROR_NOT_DIRECTORY:
        return ENOTDIR;
      case G_IO_ERROR_FILENAME_TOO_LONG:
        return ENAMETOOLONG;
      case G_IO_ERROR_INVALID_FILENAME:
      case G_IO_ERROR_INVALID_ARGUMENT:
        return EINVAL;
      case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
      case G_IO_ERROR_NOT_SUPPORTED:
        return EOPNOTSUPP;
      case G_IO_ERROR_CANCELLED:
        return ECANCELED;
      case G_IO_ERROR_TIMED_OUT:
        return ETIMEDOUT;
      case G_IO_ERROR_BUSY:
        return EBUSY;
      case G_IO_ERROR_NO_SPACE:
        return ENOSPC;
      case G_IO_ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
      default:
        return 0;
    }
  }
  return 0;
}

std::string gerrorText(const GError& error) {
  const int code = errnoOf(error);
  if (code != 0) return errnoText(code);
  // No errno stands for it: keep GLib's own words, with the generic I/O code.
  return osErrorText(error.message, EIO);
}

// The absolute form of a path, lexically ("." and ".." resolved, links kept), as GIO
// and the file manager need.
std::string absolutePath(const std::string& path) {
  return shell::gtk::textOf(GChars(g_canonicalize_filename(path.c_str(), nullptr)));
}

Result<std::string> fileUri(const std::string& path) {
  GErrorPtr error;
  const GChars uri(g_filename_to_uri(absolutePath(path).c_str(), nullptr, error.out()));
  if (!uri) return makeError(gerrorText(*error.get()));
  return std::string(uri.get());
}

Result<void> launchDefault(const std::string& uri) {
  GErrorPtr error;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) return {};
  return makeError(gerrorText(*error.get()));
}

// Asks the file manager to show the items; false when no file manager answers.
bool showItems(GDBusConnection* bus, const std::vector<std::string>& uris) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  GErrorPtr error;
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems", g_variant_new("(ass)", &list, ""),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, error.out()));
  return reply != nullptr;
}

class LinuxOpener final : public SystemOpener {
 public:
  Result<void> openDefault(const std::string& target, TargetKind kind) override {
    if (kind == TargetKind::Url) return launchDefault(target);
    struct stat info {};
    if (::stat(absolutePath(target).c_str(), &info) != 0) return makeError(errnoText(errno));
    auto uri = fileUri(target);
    if (!uri) return makeError(uri.error());
    return launchDefault(*uri);
  }

  Result<void> openWith(const std::string& target, const std::string& program) override {
    // The target is one argument of its own, whatever characters it holds. Without
    // G_SPAWN_DO_NOT_REAP_CHILD the program is detached and never left a zombie.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()), nullptr};
    GErrorPtr error;
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, error.out())) return {};
    return makeError(gerrorText(*error.get()));
  }

  Result<void> reveal(const std::vector<RevealGroup>& groups) override {
    const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    for (const RevealGroup& group : groups) {
      std::vector<std::string> uris;
      uris.reserve(group.items.size());
      for (const std::string& item : group.items) {
        auto uri = fileUri(item);
        if (!uri) return makeError(uri.error());
        uris.push_back(std::move(*uri));
      }
      if (bus && showItems(bus.get(), uris)) continue;
      // No file manager on the bus: open the folder itself. Like a file manager that
      // fails to show the items, this is not reported.
      if (auto folder = fileUri(group.folder)) (void)launchDefault(*folder);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<SystemOpener> createSystemOpener() { return std::make_unique<LinuxOpener>(); }

}  // namespace ulmok::opener
