// Finds the system web view runtime and starts creating its environment,
// without the platform's loader library: the installed (evergreen) runtime
// is found through the update service's registry keys, a fixed-version
// folder through the runtime-folder variable, and the environment comes from
// the runtime's own creation entry.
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

// Read by the platform's loader (and so by this one) when it is set; the
// program itself never sets it.
inline constexpr const wchar_t* kRuntimeFolderVariable = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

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
  // (KEY_WOW64_32KEY or KEY_WOW64_64KEY), if there is one.
  virtual std::optional<std::wstring> registryString(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                                     REGSAM view) const = 0;
  virtual bool fileExists(const std::wstring& path) const = 0;
  // The variable's value; nothing when it is not set.
  virtual std::optional<std::wstring> environmentVariable(const wchar_t* name) const = 0;
  // The folder of the running executable, without a trailing separator.
  virtual std::wstring executableFolder() const = 0;
};

const RuntimeSearchSystem& systemRuntimeSearch();

// The runtime this process uses. When the runtime-folder variable is set and
// not empty, it alone decides (relative folders are taken from the
// executable's folder), as in the platform's loader: a folder without the
// client library means no runtime, with no fall-back to an installed one.
// Otherwise the installed runtimes are searched in release-channel order
// (the runtime itself first, then the preview channels), each for this user
// first, then for the machine, in the 32-bit and then the 64-bit registry
// view; a candidate counts when its folder name is a version no older than
// kMinimumRuntimeVersion and its client library exists.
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
