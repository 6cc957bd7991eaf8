#include "shell/win32/runtime_loader.hpp"

#include <shobjidl.h>

#include <cwctype>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/windows_handles.hpp"

namespace ulmok::shell::win32 {
namespace {

// The update service's client identifiers, by channel number (ReleaseChannel):
// the runtime itself, then the browser's preview channels.
constexpr const wchar_t* kReleaseChannels[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

constexpr const wchar_t* kClientStateKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
// Names the installed runtime's versioned folder.
constexpr const wchar_t* kInstallFolderValue = L"EBWebView";

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring withoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
  return path;
}

std::wstring joined(std::wstring folder, std::wstring_view name) {
  folder = withoutTrailingSeparators(std::move(folder));
  if (!folder.empty() && !isSeparator(folder.back())) folder += L'\\';
  folder += name;
  return folder;
}

bool isDriveAbsolute(std::wstring_view path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && isSeparator(path[2]);
}

bool isUncPath(std::wstring_view path) { return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\'; }

std::optional<RuntimeLocation> fixedVersionRuntime(const RuntimeSearchSystem& system, const std::wstring& folder) {
  std::wstring base = isDriveAbsolute(folder) || isUncPath(folder) ? folder : joined(system.executableFolder(), folder);
  std::wstring library = joined(std::move(base), kRuntimeClientLibrary);
  if (!system.fileExists(library)) return std::nullopt;
  return RuntimeLocation{std::move(library), RuntimeKind::FixedVersion, std::nullopt};
}

std::optional<RuntimeLocation> installedRuntime(const RuntimeSearchSystem& system, HKEY root,
                                                const std::wstring& subKey, REGSAM view) {
  auto folder = system.registryString(root, subKey, kInstallFolderValue, view);
  if (!folder || folder->empty()) return std::nullopt;
  const std::wstring trimmed = withoutTrailingSeparators(*folder);
  const std::size_t slash = trimmed.find_last_of(L"\\/");
  const std::wstring_view name =
      slash == std::wstring::npos ? std::wstring_view(trimmed) : std::wstring_view(trimmed).substr(slash + 1);
  const auto version = parseRuntimeVersion(name);
  if (!version || *version < kMinimumRuntimeVersion) return std::nullopt;
  std::wstring library = joined(trimmed, kRuntimeClientLibrary);
  if (!system.fileExists(library)) return std::nullopt;
  return RuntimeLocation{std::move(library), RuntimeKind::Installed, version};
}

// A policy value of `override`: the machine's before the user's, each by
// the most specific name first.
std::optional<std::wstring> policyValue(const RuntimeSearchSystem& system, const OverrideName& override,
                                        bool anyApplication) {
  std::vector<std::wstring> names;
  if (auto id = system.applicationUserModelId(); id && !id->empty()) names.push_back(*id);
  names.push_back(system.executableName());
  // A value for every application cannot choose one application's profile.
  if (anyApplication) names.emplace_back(L"*");
  const std::wstring key = std::wstring(kPolicyKey) + override.policy;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const std::wstring& name : names) {
      if (name.empty()) continue;
      if (auto value = system.registryString(root, key, name.c_str(), KEY_WOW64_64KEY)) return value;
    }
  }
  return std::nullopt;
}

// The variable when it is set and not empty, else the policy value.
std::optional<std::wstring> overrideValue(const RuntimeSearchSystem& system, const OverrideName& override,
                                          bool anyApplication = true) {
  if (auto value = system.environmentVariable(override.variable); value && !value->empty()) return value;
  auto value = policyValue(system, override, anyApplication);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::wstring trimmed(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  return std::wstring(text);
}

class SystemRuntimeSearch final : public RuntimeSearchSystem {
 public:
  std::optional<std::wstring> registryString(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                             REGSAM view) const override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
    const UniqueKey owner(opened);
    const HKEY key = owner.get();
    std::optional<std::wstring> value;
    DWORD bytes = 0;
    DWORD number = 0;
    DWORD numberBytes = sizeof number;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &number, &numberBytes) == ERROR_SUCCESS) {
      value = std::to_wstring(number);
    } else if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
               bytes > 0) {
      std::wstring text(bytes / sizeof(wchar_t), L'\0');
      if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) == ERROR_SUCCESS) {
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        value = std::move(text);
      }
    }
    return value;
  }

  bool fileExists(const std::wstring& path) const override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<std::wstring> environmentVariable(const wchar_t* name) const override {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return std::wstring();
    value.resize(length);
    return value;
  }

  std::wstring executableFolder() const override {
    const std::wstring path = executablePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  }

  std::wstring executableName() const override {
    const std::wstring path = executablePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
  }

  std::optional<std::wstring> applicationUserModelId() const override {
    PWSTR id = nullptr;
    if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || id == nullptr) return std::nullopt;
    std::wstring text = id;
    CoTaskMemFree(id);
    return text;
  }

 private:
  static std::wstring executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return {};
      if (length < buffer.size()) return std::wstring(buffer.data(), length);
      if (buffer.size() >= 32768) return {};
      buffer.resize(buffer.size() * 2);
    }
  }
};

}  // namespace

std::optional<RuntimeVersion> parseRuntimeVersion(std::wstring_view text) {
  RuntimeVersion version;
  std::size_t position = 0;
  for (std::size_t part = 0; part < version.parts.size(); ++part) {
    if (part > 0) {
      if (position >= text.size() || text[position] != L'.') return std::nullopt;
      ++position;
    }
    const std::size_t start = position;
    std::uint64_t value = 0;
    while (position < text.size() && text[position] >= L'0' && text[position] <= L'9') {
      value = value * 10 + static_cast<std::uint64_t>(text[position] - L'0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      ++position;
    }
    if (position == start) return std::nullopt;
    version.parts[part] = static_cast<std::uint32_t>(value);
  }
  if (position != text.size()) return std::nullopt;
  return version;
}

const RuntimeSearchSystem& systemRuntimeSearch() {
  static const SystemRuntimeSearch system;
  return system;
}

unsigned parseReleaseChannels(std::wstring_view text) {
  unsigned mask = 0;
  while (true) {
    const std::size_t comma = text.find(L',');
    const std::wstring entry = trimmed(text.substr(0, comma));
    int channel = static_cast<int>(ReleaseChannel::Stable);
    if (entry.size() == 1 && entry[0] >= L'0' && entry[0] <= L'3') channel = entry[0] - L'0';
    mask |= 1u << channel;
    if (comma == std::wstring_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return mask;
}

LoaderOverrides readOverrides(const RuntimeSearchSystem& system) {
  LoaderOverrides overrides;
  overrides.runtimeFolder = overrideValue(system, kRuntimeFolderOverride);
  overrides.userDataFolder = overrideValue(system, kUserDataFolderOverride, false);
  overrides.browserArguments = overrideValue(system, kBrowserArgumentsOverride);
  if (auto channels = overrideValue(system, kReleaseChannelsOverride)) {
    overrides.releaseChannels = parseReleaseChannels(*channels);
  }
  if (auto kind = overrideValue(system, kChannelSearchKindOverride))
    overrides.leastStableFirst = trimmed(*kind) == L"1";
  return overrides;
}

std::optional<RuntimeLocation> findRuntime(const RuntimeSearchSystem& system) {
  return findRuntime(system, readOverrides(system));
}

std::optional<RuntimeLocation> findRuntime(const RuntimeSearchSystem& system, const LoaderOverrides& overrides) {
  if (overrides.runtimeFolder && !overrides.runtimeFolder->empty()) {
    return fixedVersionRuntime(system, *overrides.runtimeFolder);
  }
  constexpr int kChannels = static_cast<int>(std::size(kReleaseChannels));
  for (int step = 0; step < kChannels; ++step) {
    const int channel = overrides.leastStableFirst ? kChannels - 1 - step : step;
    if ((overrides.releaseChannels & (1u << channel)) == 0) continue;
    const std::wstring subKey = std::wstring(kClientStateKey) + kReleaseChannels[channel];
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        if (auto runtime = installedRuntime(system, root, subKey, view)) return runtime;
      }
    }
  }
  return std::nullopt;
}

HRESULT startEnvironmentCreation(const RuntimeLocation& runtime, const wchar_t* userDataFolder,
                                 ICoreWebView2EnvironmentOptions* options,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The environment's objects live in this library: it stays loaded.
  HMODULE library = LoadLibraryW(runtime.clientLibrary.c_str());
  if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  const auto entry = reinterpret_cast<CreateEnvironmentEntry>(
      reinterpret_cast<void*>(GetProcAddress(library, kCreateEnvironmentExport)));
  if (entry == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  return entry(true, runtime.kind, userDataFolder, options, handler);
}

bool meansRuntimeMissing(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

}  // namespace ulmok::shell::win32
