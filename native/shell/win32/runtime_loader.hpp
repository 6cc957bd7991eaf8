// Finds the system web view runtime and starts creating its environment,
// without the platform's loader library: the installed (evergreen) runtime
// is found through the update service's registry keys, a fixed-version
// folder through the developers' variables or the administrators' policy
// values, and the environment comes from the runtime's own creation entry.
// The runtime's own entry applies none of those overrides, so this loader
// applies all of them, the way the platform's loader does.
#pragma once

#include <windows.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/win32/webview_abi.hpp"

namespace ulmok::shell::win32 {

// A runtime version, "major.minor.build.patch".
struct RuntimeVersion {
  std::array<std::uint32_t, 4> parts{};
  auto operator<=>(const RuntimeVersion&) const = default;
};

// Exactly four dot-separated decimal numbers, each fitting 32 bits.
std::optional<RuntimeVersion> parseRuntimeVersion(std::wstring_view text);

// The oldest runtime whose creation entry and interfaces this backend can use.
inline constexpr RuntimeVersion kMinimumRuntimeVersion{{86, 0, 616, 0}};

// The overrides the platform's loader honours (and so this one): each as a
// variable, and as a policy value under kPolicyKey\<policy name>. The
// program itself never sets any of them.
struct OverrideName {
  const wchar_t* variable;
  const wchar_t* policy;
};
inline constexpr OverrideName kRuntimeFolderOverride{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder"};
inline constexpr OverrideName kUserDataFolderOverride{L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder"};
inline constexpr OverrideName kBrowserArgumentsOverride{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                                        L"AdditionalBrowserArguments"};
inline constexpr OverrideName kReleaseChannelsOverride{L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels"};
inline constexpr OverrideName kChannelSearchKindOverride{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind"};
inline constexpr const wchar_t* kRuntimeFolderVariable = kRuntimeFolderOverride.variable;
inline constexpr const wchar_t* kPolicyKey = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

// The release channels, most stable first, as the override values number
// them (0 the runtime itself, then beta, dev and canary).
enum class ReleaseChannel : int { Stable = 0, Beta = 1, Dev = 2, Canary = 3 };
inline constexpr unsigned kAllReleaseChannels = 0xF;  // one bit per channel, 1 << number

// What the variables and the policy values change about this run. A
// variable wins over a policy value of the same setting; policy values are
// read from the machine's key first, then the user's, each by the name of
// the application's user model id, then of the executable's file name, then
// "*" (never for the user data folder).
struct LoaderOverrides {
  std::optional<std::wstring> runtimeFolder;     // replaces the search for an installed runtime
  std::optional<std::wstring> userDataFolder;    // replaces the application's profile folder
  std::optional<std::wstring> browserArguments;  // appended to the application's own
  unsigned releaseChannels = kAllReleaseChannels;
  bool leastStableFirst = false;
};

// Below a runtime folder: the library that carries the creation entry.
inline constexpr const wchar_t* kRuntimeClientLibrary = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

struct RuntimeLocation {
  std::wstring clientLibrary;  // full path of the runtime's client library
  RuntimeKind kind = RuntimeKind::Installed;
  std::optional<RuntimeVersion> version;  // installed runtimes only
};

// What the search asks of the system. The real one reads the registry, the
// file system and the environment; tests give a fake.
class RuntimeSearchSystem {
 public:
  virtual ~RuntimeSearchSystem() = default;
  // The string value `name` of `root`\`subKey` in the registry view `view`
  // (KEY_WOW64_32KEY or KEY_WOW64_64KEY), if there is one; a DWORD value is
  // given as its decimal text.
  virtual std::optional<std::wstring> registryString(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                                     REGSAM view) const = 0;
  virtual bool fileExists(const std::wstring& path) const = 0;
  // The variable's value; nothing when it is not set.
  virtual std::optional<std::wstring> environmentVariable(const wchar_t* name) const = 0;
  // The folder of the running executable, without a trailing separator.
  virtual std::wstring executableFolder() const = 0;
  // The executable's file name, "ulmok-os.exe".
  virtual std::wstring executableName() const = 0;
  // The application user model id the process has set, if any.
  virtual std::optional<std::wstring> applicationUserModelId() const = 0;
};

const RuntimeSearchSystem& systemRuntimeSearch();

// The overrides in force for this process.
LoaderOverrides readOverrides(const RuntimeSearchSystem& system);

// "0,2" → the mask of those channels; an entry that is not a channel number
// counts as the runtime itself, as in the platform's loader.
unsigned parseReleaseChannels(std::wstring_view text);

// The runtime this process uses. When an override names a runtime folder, it
// alone decides (relative folders are taken from the executable's folder),
// as in the platform's loader: a folder without the client library means no
// runtime, with no fall-back to an installed one. Otherwise the installed
// runtimes of the allowed release channels are searched in channel order
// (the runtime itself first, then the preview channels; reversed for
// "least stable first"), each for the machine first, then for this user, in
// the 32-bit and then the 64-bit registry view; a candidate counts when its
// folder name is a version no older than kMinimumRuntimeVersion and its
// client library exists.
std::optional<RuntimeLocation> findRuntime(const RuntimeSearchSystem& system, const LoaderOverrides& overrides);
std::optional<RuntimeLocation> findRuntime(const RuntimeSearchSystem& system);

// Loads the runtime's client library (kept loaded for the life of the
// process) and calls its creation entry. The handler receives the outcome,
// possibly later through this thread's message loop. A failure to load or
// to find the entry is returned as an HRESULT and the handler is not called.
HRESULT startEnvironmentCreation(const RuntimeLocation& runtime, const wchar_t* userDataFolder,
                                 ICoreWebView2EnvironmentOptions* options,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Whether an environment-creation failure means that no runtime is available
// to this user (the platform reports it as "file not found").
bool meansRuntimeMissing(HRESULT result);

}  // namespace ulmok::shell::win32
