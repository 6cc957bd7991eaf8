/*
 * Answers pages that ask for the application's name, version and identifier, the shell's version
 * and the installer kind. initialize must come before invoke, which reads through the context
 * pointer before it looks at the command. invoke then compares the command text branch by branch
 * and settles the call in the one that matches, or rejects it at the end.
 */
#include "shell/builtin/app_service.hpp"

#include <array>
#include <utility>

#include "shell/bridge.hpp"
#include "shell/context.hpp"

#ifndef ULMOK_SHELL_VERSION
#error "ULMOK_SHELL_VERSION must be defined by the build"
#endif

namespace ulmok::shell {
namespace {

// Volatile so that every read goes to the bytes in the file (a packaged
// executable has them overwritten); `used` keeps it even where nothing else
// would. The unmodified ending "UNK" names no installer kind.
[[gnu::used]] volatile const char kInstallerMarker[kInstallerMarkerLength + 1] = "__ULMOK_INSTALLER_KIND__UNK";

// Ties the two constants to the three-letter ending: 24 + 3 = 27.
static_assert(kInstallerMarkerPrefix.size() + 3 == kInstallerMarkerLength);

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kInstallerKinds{{
    {"DEB", "deb"},
    {"RPM", "rpm"},
    {"APP", "appimage"},
    {"MSI", "msi"},
    {"NSS", "nsis"},
}};

}  // namespace

std::optional<std::string_view> bundleTypeFromMarker(std::string_view marker) {
  // Guards the substr below, which throws on a text shorter than 24 characters.
  if (marker.size() != kInstallerMarkerLength) return std::nullopt;
  const std::string_view ending = marker.substr(kInstallerMarkerLength - 3);
  for (const auto& [letters, kind] : kInstallerKinds) {
    if (ending == letters) return kind;
  }
  return std::nullopt;
}

std::string installerMarker() {
  std::string text;
  // Stops at 27 characters or at a NUL, whichever comes first, so a marker cut short yields a
  // shorter text and no kind.
  for (std::size_t i = 0; i < kInstallerMarkerLength && kInstallerMarker[i] != '\0'; ++i) {
    text += kInstallerMarker[i];
  }
  return text;
}

std::string_view shellVersion() { return ULMOK_SHELL_VERSION; }

std::string_view AppService::name() const { return "app"; }

Result<void> AppService::initialize(const Json*, ServiceHost& host) {
  // Only the address is kept, so the context must outlive this service.
  context_ = &host.context();
  return {};
}

std::vector<std::string_view> AppService::commands() const {
  // Each name here needs its branch in invoke; a name without one would end in the rejection
  // there.
  return {"version", "name", "identifier", "shell_version", "bundle_type", "supports_multiple_windows"};
}

void AppService::invoke(Call call) {
  const std::string& command = call.command();
  const auto& settings = context_->settings;
  const auto& identity = context_->identity;
  if (command == "version") {
    // A version text from the settings wins; the identity's version is the fallback.
    call.resolve(settings.versionText ? *settings.versionText : identity.version.text());
  } else if (command == "name") {
    call.resolve(settings.productName ? *settings.productName : identity.displayName);
  } else if (command == "identifier") {
    call.resolve(settings.identifier);
  } else if (command == "shell_version") {
    call.resolve(std::string(shellVersion()));
  } else if (command == "bundle_type") {
    const auto kind = bundleTypeFromMarker(installerMarker());
    // A marker ending in "NSS" gives "nsis"; one without a known ending gives null.
    call.resolve(kind ? Json(std::string(*kind)) : Json(nullptr));
  } else if (command == "supports_multiple_windows") {
    call.resolve(true);
  } else {
    call.reject(commandNotFound(command));
  }
}

}  // namespace ulmok::shell
