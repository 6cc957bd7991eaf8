#include "shell/builtin/base_directory.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "shell/builtin/known_folders.hpp"

namespace ulmok::shell::paths {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, kLastBaseDirectory> kNames{
    "Audio",     "Cache",    "Config",  "Data",       "LocalData", "Document",     "Download", "Picture",
    "Public",    "Video",    "Resource", "Temp",      "AppConfig", "AppData",      "AppLocalData", "AppCache",
    "AppLog",    "Desktop",  "Executable", "Font",    "Home",      "Runtime",      "Template",
};

Error unavailable(BaseDirectory directory, std::string_view why) {
  return makeError("Cannot resolve the " + std::string(baseDirectoryName(directory)) + " folder: " +
                   std::string(why));
}

// An environment variable that names an absolute path; unset, empty and
// relative values count as unset.
std::optional<fs::path> environmentFolder(const char* name) {
#ifdef _WIN32
  const std::wstring wideName(name, name + std::strlen(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (value == nullptr || *value == L'\0') return std::nullopt;
#else
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
#endif
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// Ends without a separator unless it is a root.
fs::path withoutTrailingSeparator(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

#ifdef _WIN32

Result<fs::path> folderFrom(const char* variable, KnownFolder known, BaseDirectory requested) {
  if (auto path = environmentFolder(variable)) return *path;
  if (auto path = knownFolder(known)) return *path;
  return unavailable(requested, std::string(variable) + " is not set");
}

Result<fs::path> roamingData(BaseDirectory requested) {
  return folderFrom("APPDATA", KnownFolder::RoamingAppData, requested);
}
Result<fs::path> localData(BaseDirectory requested) {
  return folderFrom("LOCALAPPDATA", KnownFolder::LocalAppData, requested);
}
Result<fs::path> configHome(BaseDirectory requested) { return roamingData(requested); }
Result<fs::path> cacheHome(BaseDirectory requested) { return localData(requested); }
Result<fs::path> home(BaseDirectory requested) { return folderFrom("USERPROFILE", KnownFolder::Profile, requested); }

Result<fs::path> userFolder(BaseDirectory requested, KnownFolder known, std::string_view fallback) {
  if (auto path = knownFolder(known)) return *path;
  auto base = home(requested);
  if (!base) return base;
  return *base / fallback;
}

Result<fs::path> platformFolder(BaseDirectory directory) {
  using enum BaseDirectory;
  switch (directory) {
    case Audio: return userFolder(directory, KnownFolder::Music, "Music");
    case Document: return userFolder(directory, KnownFolder::Documents, "Documents");
    case Picture: return userFolder(directory, KnownFolder::Pictures, "Pictures");
    case Video: return userFolder(directory, KnownFolder::Videos, "Videos");
    case Desktop: return userFolder(directory, KnownFolder::Desktop, "Desktop");
    case Template: return userFolder(directory, KnownFolder::Templates, "Templates");
    case Download: {
      // The folder query has no entry for downloads.
      auto base = home(directory);
      if (!base) return base;
      return *base / "Downloads";
    }
    case Public:
      if (auto path = environmentFolder("PUBLIC")) return *path;
      return unavailable(directory, "PUBLIC is not set");
    case Executable:
    case Font:
    case Runtime: return unavailable(directory, "this platform has no such folder");
    default: break;
  }
  return unavailable(directory, "this platform has no such folder");
}

#else  // XDG

Result<fs::path> home(BaseDirectory requested) {
  if (auto path = environmentFolder("HOME")) return *path;
  return unavailable(requested, "HOME is not set");
}

Result<fs::path> xdgHome(const char* variable, std::string_view fallback, BaseDirectory requested) {
  if (auto path = environmentFolder(variable)) return *path;
  auto base = home(requested);
  if (!base) return base;
  return *base / fallback;
}

Result<fs::path> roamingData(BaseDirectory requested) { return xdgHome("XDG_DATA_HOME", ".local/share", requested); }
Result<fs::path> localData(BaseDirectory requested) { return roamingData(requested); }
Result<fs::path> configHome(BaseDirectory requested) { return xdgHome("XDG_CONFIG_HOME", ".config", requested); }
Result<fs::path> cacheHome(BaseDirectory requested) { return xdgHome("XDG_CACHE_HOME", ".cache", requested); }

// The value of `variable` in user-dirs.dirs, a file of shell assignments
// such as XDG_DESKTOP_DIR="$HOME/Desktop": "$HOME/..." or an absolute path;
// like the shell that sources it, the last assignment wins.
std::optional<fs::path> userDirsEntry(const fs::path& config, const fs::path& homeFolder, std::string_view variable) {
  std::ifstream file(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text(line);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    if (!text.starts_with(variable) || text.substr(variable.size(), 2) != "=\"") continue;
    text.remove_prefix(variable.size() + 2);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        value += text[++i];
      } else if (text[i] == '"') {
        closed = true;
        break;
      } else {
        value += text[i];
      }
    }
    if (!closed) continue;
    const std::string_view valueText(value);
    const std::u8string utf8(valueText.begin(), valueText.end());
    if (valueText == "$HOME") {
      found = homeFolder;
    } else if (valueText.starts_with("$HOME/")) {
      found = homeFolder / fs::path(utf8.substr(6));
    } else if (valueText.starts_with("/")) {
      found = fs::path(utf8);
    }
  }
  return found;
}

Result<fs::path> userFolder(BaseDirectory requested, const char* variable, std::string_view fallback) {
  if (auto path = environmentFolder(variable)) return *path;
  auto base = home(requested);
  if (!base) return base;
  auto config = configHome(requested);
  if (!config) return config;
  if (auto entry = userDirsEntry(*config, *base, variable)) return *entry;
  return *base / fallback;
}

Result<fs::path> platformFolder(BaseDirectory directory) {
  using enum BaseDirectory;
  switch (directory) {
    case Audio: return userFolder(directory, "XDG_MUSIC_DIR", "Music");
    case Document: return userFolder(directory, "XDG_DOCUMENTS_DIR", "Documents");
    case Download: return userFolder(directory, "XDG_DOWNLOAD_DIR", "Downloads");
    case Picture: return userFolder(directory, "XDG_PICTURES_DIR", "Pictures");
    case Public: return userFolder(directory, "XDG_PUBLICSHARE_DIR", "Public");
    case Video: return userFolder(directory, "XDG_VIDEOS_DIR", "Videos");
    case Desktop: return userFolder(directory, "XDG_DESKTOP_DIR", "Desktop");
    case Template: return userFolder(directory, "XDG_TEMPLATES_DIR", "Templates");
    case Executable: return xdgHome("XDG_BIN_HOME", ".local/bin", directory);
    case Font: {
      auto data = roamingData(directory);
      if (!data) return data;
      return *data / "fonts";
    }
    case Runtime:
      if (auto path = environmentFolder("XDG_RUNTIME_DIR")) return *path;
      return unavailable(directory, "XDG_RUNTIME_DIR is not set");
    default: break;
  }
  return unavailable(directory, "this platform has no such folder");
}

#endif

Result<fs::path> underIdentifier(Result<fs::path> base, std::string_view identifier) {
  if (!base) return base;
  return *base / fs::path(std::u8string(identifier.begin(), identifier.end()));
}

Result<fs::path> resolveUnchecked(BaseDirectory directory, std::string_view identifier) {
  using enum BaseDirectory;
  switch (directory) {
    case Cache: return cacheHome(directory);
    case Config: return configHome(directory);
    case Data: return roamingData(directory);
    case LocalData: return localData(directory);
    case Home: return home(directory);
    case AppConfig: return underIdentifier(configHome(directory), identifier);
    case AppData: return underIdentifier(roamingData(directory), identifier);
    case AppLocalData: return underIdentifier(localData(directory), identifier);
    case AppCache: return underIdentifier(cacheHome(directory), identifier);
    case AppLog: {
      auto folder = underIdentifier(localData(directory), identifier);
      if (!folder) return folder;
      return *folder / "logs";
    }
    case Temp: {
      std::error_code error;
      fs::path path = fs::temp_directory_path(error);
      if (error) return unavailable(directory, error.message());
      return path;
    }
    case Resource: {
      auto executable = executablePath();
      if (!executable) return unavailable(directory, "the executable's path is unknown");
      return executable->parent_path();
    }
    default: return platformFolder(directory);
  }
}

}  // namespace

#ifndef _WIN32
std::optional<fs::path> executablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}
#endif

std::optional<BaseDirectory> baseDirectoryFromNumber(std::uint64_t number) {
  if (number < kFirstBaseDirectory || number > kLastBaseDirectory) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::string_view baseDirectoryName(BaseDirectory directory) {
  return kNames[static_cast<std::size_t>(directory) - kFirstBaseDirectory];
}

Result<fs::path> resolveBaseDirectory(BaseDirectory directory, std::string_view identifier) {
  auto path = resolveUnchecked(directory, identifier);
  if (!path) return path;
  return withoutTrailingSeparator(std::move(*path));
}

}  // namespace ulmok::shell::paths
