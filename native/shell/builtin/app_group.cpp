/*
 * Answers a page's questions about the application and the shell, and lets pages listen to
 * application events. The constructor hands the command table to the TableGroup base; initialize
 * must run before the handlers that read the context or the event bus, since both pointers are
 * null until then. The information handlers resolve their call at once, while the two listener
 * handlers first check the payload and may settle with an error.
 */
#include "shell/builtin/app_group.hpp"

#include <array>
#include <utility>

#include "shell/builtin/event_group.hpp"
#include "shell/context.hpp"
#include "shell/events.hpp"

#ifndef ULMOK_SHELL_VERSION
#error "ULMOK_SHELL_VERSION must be defined by the build"
#endif

namespace ulmok::shell {
namespace {

// Volatile so that every read goes to the bytes in the file (a packaged
// executable has them overwritten); `used` keeps it even where nothing else
// would. The unmodified ending "UNK" names no installer kind.
[[gnu::used]] volatile const char kInstallerMarker[kInstallerMarkerLength + 1] = "__ULMOK_INSTALLER_KIND__UNK";

// The prefix has 24 characters and the kind 3, which makes 27; changing one without the other
// stops the build instead of shifting the ending that is compared.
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
  // The length test must come first: substr throws when its start lies past the end.
  if (marker.size() != kInstallerMarkerLength) return std::nullopt;
  const std::string_view ending = marker.substr(kInstallerMarkerLength - 3);
  for (const auto& [letters, kind] : kInstallerKinds) {
    if (ending == letters) return kind;
  }
  return std::nullopt;
}

std::string installerMarker() {
  std::string text;
  // The array is volatile, so it is copied character by character; an early NUL shortens the text,
  // which then matches no kind.
  for (std::size_t i = 0; i < kInstallerMarkerLength && kInstallerMarker[i] != '\0'; ++i) {
    text += kInstallerMarker[i];
  }
  return text;
}

std::string_view shellVersion() { return ULMOK_SHELL_VERSION; }

std::string_view AppGroup::name() const { return "app"; }

Result<void> AppGroup::initialize(const Json*, GroupHost& host) {
  context_ = &host.context();
  events_ = &host.events();
  return {};
}

AppGroup::AppGroup() : TableGroup(kCommands) {}

void AppGroup::version(Call call) {
  const auto& settings = context_->settings;
  call.resolve(settings.versionText ? *settings.versionText : context_->identity.version.text());
}

void AppGroup::appName(Call call) {
  const auto& settings = context_->settings;
  call.resolve(settings.productName ? *settings.productName : context_->identity.displayName);
}

void AppGroup::identifier(Call call) { call.resolve(context_->settings.identifier); }

void AppGroup::shellVersionCommand(Call call) { call.resolve(std::string(shellVersion())); }

void AppGroup::bundleType(Call call) {
  const auto kind = bundleTypeFromMarker(installerMarker());
  // The unmodified ending "UNK" reaches the page as null, "APP" as "appimage".
  call.resolve(kind ? Json(std::string(*kind)) : Json(nullptr));
}

void AppGroup::supportsMultipleWindows(Call call) { call.resolve(true); }

void AppGroup::registerListener(Call call) {
  call.settle([&]() -> Result<void> {
    ULMOK_TRY(std::string event, event_args::eventName(call.payload(), call.command()));
    ULMOK_TRY(const std::uint64_t handler, event_args::callbackId(call.payload(), call.command(), "handler"));
    // The label comes from the caller, not from the payload, so a page registers only under its
    // own view. A false result here becomes the error for too many listeners.
    if (!events_->listenApp(std::move(event), call.caller().webviewLabel, handler)) return tooManyListeners();
    return {};
  }());
}

void AppGroup::removeListener(Call call) {
  call.settle([&]() -> Result<void> {
    ULMOK_TRY(const std::string event, event_args::eventName(call.payload(), call.command()));
    // The id arrives as "channelId" here but as "handler" on registration.
    ULMOK_TRY(const std::uint64_t handler, event_args::callbackId(call.payload(), call.command(), "channelId"));
    // Removing a listener that is already gone is not an error.
    events_->unlistenApp(event, handler, call.caller().webviewLabel);
    return {};
  }());
}

}  // namespace ulmok::shell
