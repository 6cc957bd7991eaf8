/*
 * Turns a base folder number into a path for the current user and platform. A caller gets the enum
 * value from baseDirectoryFromNumber and passes it to resolveBaseDirectory, which asks
 * resolveUnchecked; that handles the folders both platforms share and leaves the rest to
 * platformFolder. The Windows and XDG halves define helpers of the same names, so the shared code
 * compiles against either. The requested folder travels down through the helpers so that an error
 * can name what the page asked for, and nothing is cached between calls.
 */
#include "shell/builtin/base_directory.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "shell/builtin/known_folders.hpp"
#include "support/files.hpp"
#include "support/path_text.hpp"
#include "support/text.hpp"

namespace ulmok::shell::paths {
namespace {

// Indexed by number minus one, so the order must follow the enum: Audio (1) is entry 0, Template
// (23) is entry 22. A surplus name fails to compile, but a missing one would leave an empty name
// at the end.
constexpr std::array<std::string_view, kLastBaseDirectory> kNames{
    "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",     "Picture",
    "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData", "AppCache",
    "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template",
};

// Names the folder requested, not the one that failed underneath: AppLog without a usable
// XDG_DATA_HOME or HOME reports the AppLog folder and that HOME is not set.
Error unavailable(BaseDirectory directory, std::string_view why) {
  return makeError(concat({"Cannot resolve the ", baseDirectoryName(directory), " folder: ", why}));
}

// An environment variable that names an absolute path; unset, empty and
// relative values count as unset.
std::optional<std::string> environmentFolder(const char* name) {
  auto value = files::environmentVariable(name);
  if (!value || !files::isAbsolute(*value)) return std::nullopt;
  return value;
}

#ifdef _WIN32

Result<std::string> folderFrom(const char* variable, KnownFolder known, BaseDirectory requested) {
  if (auto path = environmentFolder(variable)) return *path;
  if (auto path = knownFolder(known)) return *path;
  // Reached only when the folder query has failed too, though the text names just the variable.
  return unavailable(requested, concat({variable, " is not set"}));
}

Result<std::string> roamingData(BaseDirectory requested) {
  return folderFrom("APPDATA", KnownFolder::RoamingAppData, requested);
}
Result<std::string> localData(BaseDirectory requested) {
  return folderFrom("LOCALAPPDATA", KnownFolder::LocalAppData, requested);
}
// Config shares the roaming folder with Data, and the cache shares the local one with LocalData,
// so these pairs resolve to the same path on Windows.
Result<std::string> configHome(BaseDirectory requested) { return roamingData(requested); }
Result<std::string> cacheHome(BaseDirectory requested) { return localData(requested); }
Result<std::string> home(BaseDirectory requested) { return folderFrom("USERPROFILE", KnownFolder::Profile, requested); }

// The profile folder is looked up only when the query gives nothing; if that fails as well, its
// error is returned unchanged.
Result<std::string> userFolder(BaseDirectory requested, KnownFolder known, std::string_view fallback) {
  if (auto path = knownFolder(known)) return *path;
  auto base = home(requested);
  if (!base) return base;
  return files::append(*base, fallback);
}

Result<std::string> platformFolder(BaseDirectory directory) {
  using enum BaseDirectory;
  switch (directory) {
    case Audio:
      return userFolder(directory, KnownFolder::Music, "Music");
    case Document:
      return userFolder(directory, KnownFolder::Documents, "Documents");
    case Picture:
      return userFolder(directory, KnownFolder::Pictures, "Pictures");
    case Video:
      return userFolder(directory, KnownFolder::Videos, "Videos");
    case Desktop:
      return userFolder(directory, KnownFolder::Desktop, "Desktop");
    case Template:
      return userFolder(directory, KnownFolder::Templates, "Templates");
    case Download: {
      // The folder query has no entry for downloads.
      auto base = home(directory);
      if (!base) return base;
      return files::append(*base, "Downloads");
    }
    case Public:
      if (auto path = environmentFolder("PUBLIC")) return *path;
      return unavailable(directory, "PUBLIC is not set");
    case Executable:
    case Font:
    case Runtime:
      return unavailable(directory, "this platform has no such folder");
    // The shared folders are handled in resolveUnchecked before this switch, so they have no case
    // here.
    default:
      break;
  }
  return unavailable(directory, "this platform has no such folder");
}

#else  // XDG

Result<std::string> home(BaseDirectory requested) {
  if (auto path = environmentFolder("HOME")) return *path;
  return unavailable(requested, "HOME is not set");
}

// HOME is needed only when the variable is unusable. With XDG_DATA_HOME unset and HOME=/home/u,
// the result is /home/u/.local/share.
Result<std::string> xdgHome(const char* variable, std::string_view fallback, BaseDirectory requested) {
  if (auto path = environmentFolder(variable)) return *path;
  auto base = home(requested);
  if (!base) return base;
  return files::append(*base, fallback);
}

Result<std::string> roamingData(BaseDirectory requested) { return xdgHome("XDG_DATA_HOME", ".local/share", requested); }
// Linux has one data folder, so Data and LocalData are the same path, as are AppData and
// AppLocalData.
Result<std::string> localData(BaseDirectory requested) { return roamingData(requested); }
Result<std::string> configHome(BaseDirectory requested) { return xdgHome("XDG_CONFIG_HOME", ".config", requested); }
Result<std::string> cacheHome(BaseDirectory requested) { return xdgHome("XDG_CACHE_HOME", ".cache", requested); }

// The value of `variable` in user-dirs.dirs, a file of shell assignments
// such as XDG_DESKTOP_DIR="$HOME/Desktop": "$HOME/..." or an absolute path;
// like the shell that sources it, the last assignment wins.
std::optional<std::string> userDirsEntry(const std::string& config, const std::string& homeFolder,
                                         std::string_view variable) {
  constexpr std::uint64_t kMaxListBytes = 1u << 20;
  std::string list;
  // A true result means the read failed, for instance because there is no list; the caller then
  // uses the default name.
  if (files::readFile(files::append(config, "user-dirs.dirs"), kMaxListBytes, list)) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest(list);
  while (!rest.empty()) {
    // Both clamps serve a last line without a newline: find gives npos, and remove_prefix must not
    // go past the end. For "a\nb" the first round drops 2 characters, the second the remaining 1.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // On a blank line nothing is found, and the clamp empties the text instead of overrunning it.
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    // The name must be followed directly by an equals sign and a quote, so longer names, comment
    // lines and unquoted values are skipped.
    if (!text.starts_with(variable) || text.substr(variable.size(), 2) != "=\"") continue;
    text.remove_prefix(variable.size() + 2);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Tested before the quote, so that an escaped quote becomes part of the value instead of
      // ending it.
      if (text[i] == '\\' && i + 1 < text.size()) {
        value += text[++i];
      } else if (text[i] == '"') {
        closed = true;
        break;
      } else {
        value += text[i];
      }
    }
    // An unclosed value is skipped and leaves an earlier assignment in force.
    if (!closed) continue;
    const std::string_view valueText(value);
    // Only a leading $HOME is expanded: "$HOME/Desktop" loses its first 6 characters and "Desktop"
    // is appended to the home folder. Other relative values leave the earlier result as it was.
    if (valueText == "$HOME") {
      found = homeFolder;
    } else if (valueText.starts_with("$HOME/")) {
      found = files::append(homeFolder, valueText.substr(6));
    } else if (valueText.starts_with("/")) {
      found = value;
    }
  }
  return found;
}

Result<std::string> userFolder(BaseDirectory requested, const char* variable, std::string_view fallback) {
  if (auto path = environmentFolder(variable)) return *path;
  auto base = home(requested);
  if (!base) return base;
  // The home folder is resolved first because both the list's $HOME entries and the default need
  // it.
  auto config = configHome(requested);
  if (!config) return config;
  if (auto entry = userDirsEntry(*config, *base, variable)) return *entry;
  return files::append(*base, fallback);
}

Result<std::string> platformFolder(BaseDirectory directory) {
  using enum BaseDirectory;
  switch (directory) {
    case Audio:
      return userFolder(directory, "XDG_MUSIC_DIR", "Music");
    case Document:
      return userFolder(directory, "XDG_DOCUMENTS_DIR", "Documents");
    case Download:
      return userFolder(directory, "XDG_DOWNLOAD_DIR", "Downloads");
    case Picture:
      return userFolder(directory, "XDG_PICTURES_DIR", "Pictures");
    case Public:
      return userFolder(directory, "XDG_PUBLICSHARE_DIR", "Public");
    case Video:
      return userFolder(directory, "XDG_VIDEOS_DIR", "Videos");
    case Desktop:
      return userFolder(directory, "XDG_DESKTOP_DIR", "Desktop");
    case Template:
      return userFolder(directory, "XDG_TEMPLATES_DIR", "Templates");
    case Executable:
      return xdgHome("XDG_BIN_HOME", ".local/bin", directory);
    case Font: {
      auto data = roamingData(directory);
      if (!data) return data;
      return files::append(*data, "fonts");
    }
    case Runtime:
      if (auto path = environmentFolder("XDG_RUNTIME_DIR")) return *path;
      return unavailable(directory, "XDG_RUNTIME_DIR is not set");
    default:
      break;
  }
  return unavailable(directory, "this platform has no such folder");
}

#endif

// Takes a Result so that calls can be nested: a failed base passes through with its own error.
Result<std::string> underIdentifier(Result<std::string> base, std::string_view identifier) {
  if (!base) return base;
  return files::append(*base, identifier);
}

Result<std::string> resolveUnchecked(BaseDirectory directory, std::string_view identifier) {
  using enum BaseDirectory;
  switch (directory) {
    case Cache:
      return cacheHome(directory);
    case Config:
      return configHome(directory);
    case Data:
      return roamingData(directory);
    case LocalData:
      return localData(directory);
    case Home:
      return home(directory);
    case AppConfig:
      return underIdentifier(configHome(directory), identifier);
    case AppData:
      return underIdentifier(roamingData(directory), identifier);
    case AppLocalData:
      return underIdentifier(localData(directory), identifier);
    case AppCache:
      return underIdentifier(cacheHome(directory), identifier);
    case AppLog: {
      auto folder = underIdentifier(localData(directory), identifier);
      if (!folder) return folder;
      // With the identifier org.example.app and the XDG defaults this gives
      // ~/.local/share/org.example.app/logs.
      return files::append(*folder, "logs");
    }
    case Temp: {
      auto path = files::temporaryFolder();
      if (!path) return unavailable(directory, path.error());
      return std::move(*path);
    }
    case Resource: {
      const auto executable = files::executablePath();
      // An unknown executable path and one without a parent folder end in the same error.
      auto folder = executable ? files::parentFolder(*executable) : std::nullopt;
      if (!folder) return unavailable(directory, "the executable's path is unknown");
      return std::move(*folder);
    }
    default:
      return platformFolder(directory);
  }
}

}  // namespace

std::optional<BaseDirectory> baseDirectoryFromNumber(std::uint64_t number) {
  // The check works on the full 64 bits, before the cast to the enum's 16; otherwise 65537 would
  // narrow to 1 and pass as Audio.
  if (number < kFirstBaseDirectory || number > kLastBaseDirectory) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::string_view baseDirectoryName(BaseDirectory directory) {
  // There is no range check, so the value must be a valid enumerator; 0 would wrap the index far
  // past the array.
  return kNames[static_cast<std::size_t>(directory) - kFirstBaseDirectory];
}

Result<std::string> resolveBaseDirectory(BaseDirectory directory, std::string_view identifier) {
  auto path = resolveUnchecked(directory, identifier);
  if (!path) return path;
  // Done once here for every branch, since a path taken from an environment variable may end in a
  // separator.
  return files::withoutTrailingSeparators(*path);
}

}  // namespace ulmok::shell::paths
