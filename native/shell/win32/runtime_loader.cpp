#include "shell/win32/runtime_loader.hpp"

#include <cwctype>
#include <limits>
#include <vector>

namespace ulmok::shell::win32 {
namespace {

// The update service's client identifiers, in the platform loader's default
// search order: the runtime itself, then the browser's preview channels.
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

class SystemRuntimeSearch final : public RuntimeSearchSystem {
 public:
  std::optional<std::wstring> registryString(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                             REGSAM view) const override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::wstring> value;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS && bytes > 0) {
      std::wstring text(bytes / sizeof(wchar_t), L'\0');
      if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) == ERROR_SUCCESS) {
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        value = std::move(text);
      }
    }
    RegCloseKey(key);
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
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return {};
      if (length < buffer.size()) {
        std::wstring path(buffer.data(), length);
        const std::size_t slash = path.find_last_of(L"\\/");
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
      }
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

std::optional<RuntimeLocation> findRuntime(const RuntimeSearchSystem& system) {
  if (auto folder = system.environmentVariable(kRuntimeFolderVariable); folder && !folder->empty()) {
    return fixedVersionRuntime(system, *folder);
  }
  for (const wchar_t* channel : kReleaseChannels) {
    const std::wstring subKey = std::wstring(kClientStateKey) + channel;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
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
