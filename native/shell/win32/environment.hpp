// The web view environment of a run: the engine's argument line and profile
// folder, and creating the environment before any window exists.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "config/settings.hpp"
#include "shell/win32/handles.hpp"
#include "shell/win32/runtime_loader.hpp"
#include "shell/win32/webview_abi.hpp"

namespace ulmok::shell::win32 {

// The engine's own features that the shell switches off for every view.
inline constexpr const char* kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// Media in the view may start without a user gesture.
inline constexpr const char* kAutoplayArgument = "--autoplay-policy=no-user-gesture-required";

// The argument line the engine starts with for this window's view options:
// the window's own arguments, or else the default line; then the autoplay
// policy and, when the window names one, its proxy.
std::string browserArguments(const config::WindowDefinition& window);

// The view's profile folder: the window's own data folder when it names one,
// otherwise the folder named by the identifier inside `localAppData`; nothing
// when that is unknown, so that the engine's default applies.
// `localAppData` is UTF-8 text.
std::optional<std::wstring> profileFolder(const config::ApplicationSettings& settings,
                                          const config::WindowDefinition& window,
                                          const std::optional<std::string>& localAppData);

// What the environment is created with: the profile folder (none: the
// engine's default) and the argument line.
struct EnvironmentRequest {
  std::optional<std::wstring> profileFolder;
  std::wstring arguments;
};

// The application's own choices with the loader's overrides applied as the
// platform's loader applies them: an overriding user data folder replaces
// the application's, overriding arguments are appended to its line (so that
// where both set a switch, the override's, being last, is the one in force).
EnvironmentRequest environmentRequest(const config::ApplicationSettings& settings, const LoaderOverrides& overrides,
                                      const std::optional<std::string>& localAppData);

// A new options object carrying `arguments`. The engine may ask it for later option versions, which it
// does not offer, so those keep the engine's defaults.
ComPtr<ICoreWebView2EnvironmentOptions> newEnvironmentOptions(std::wstring arguments);

// Finds the runtime and creates the environment for the application's
// window, dispatching this thread's messages until the engine answers.
// Where no runtime is available the missing-runtime dialog is shown first;
// every failure ends the process ("Failed to setup app: …", status 101).
// COM must already be initialised on this thread as a single-threaded
// apartment.
ComPtr<ICoreWebView2Environment> createEnvironmentOrExit(const config::ApplicationSettings& settings,
                                                         const RuntimeSearchSystem& search = systemRuntimeSearch());

}  // namespace ulmok::shell::win32
