// The shell's application-information commands (plugin "app"): the
// application's name, version and identifier, the shell's own version and
// the installer kind the running executable came from; and pages listening
// to the application's events.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_table.hpp"

namespace ulmok::shell {

// The executable carries a marker text of this fixed length that starts with
// this prefix; the packaging step finds it by the prefix and overwrites the
// last three letters with the installer kind.
inline constexpr std::size_t kInstallerMarkerLength = 27;
inline constexpr std::string_view kInstallerMarkerPrefix = "__ULMOK_INSTALLER_KIND__";

// "DEB" -> "deb", "RPM" -> "rpm", "APP" -> "appimage", "MSI" -> "msi",
// "NSS" -> "nsis" by the marker's last three letters; nothing for a marker
// of another length or ending.
std::optional<std::string_view> bundleTypeFromMarker(std::string_view marker);

// The marker as this executable carries it (read at run time, never folded
// at compile time, so that an overwritten marker counts).
std::string installerMarker();

// The shell's own version, fixed when it is built.
std::string_view shellVersion();

class AppGroup final : public TableGroup<AppGroup> {
 public:
  AppGroup();
  std::string_view name() const override;
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  void version(Call call);
  void appName(Call call);
  void identifier(Call call);
  void shellVersionCommand(Call call);
  void bundleType(Call call);
  void supportsMultipleWindows(Call call);
  void registerListener(Call call);
  void removeListener(Call call);

  const ApplicationContext* context_ = nullptr;
  EventBus* events_ = nullptr;

 public:
  static constexpr Command<AppGroup> kCommands[] = {
      {"version", &AppGroup::version, Grant::ByDefault},
      {"name", &AppGroup::appName, Grant::ByDefault},
      {"shell_version", &AppGroup::shellVersionCommand, Grant::ByDefault},
      {"identifier", &AppGroup::identifier, Grant::ByDefault},
      {"bundle_type", &AppGroup::bundleType, Grant::ByDefault},
      {"register_listener", &AppGroup::registerListener, Grant::ByDefault},
      {"remove_listener", &AppGroup::removeListener, Grant::ByDefault},
      {"supports_multiple_windows", &AppGroup::supportsMultipleWindows, Grant::ByDefault},
      {"app_hide"},
      {"app_show"},
      {"default_window_icon"},
      {"fetch_data_store_identifiers"},
      {"remove_data_store"},
      {"set_app_theme"},
      {"set_dock_visibility"},
  };
};

}  // namespace ulmok::shell
