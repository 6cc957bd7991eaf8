// The base folders that pages name by number in resolve_directory: the
// user's folders and the application's own, per platform convention.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ulmok::shell::paths {

// The numbers pages send, and where each folder is. <id> is the application's
// identifier. Linux follows the XDG base-directory rules (a variable that is
// unset, empty or not an absolute path counts as unset) and the XDG user
// folders ($XDG_<NAME>_DIR, then the entry in $XDG_CONFIG_HOME/user-dirs.dirs,
// then the English default under the home folder). Windows reads %APPDATA%,
// %LOCALAPPDATA%, %USERPROFILE% and %PUBLIC% from the process environment
// (Windows sets them for every session to the known folders, so tests can
// move them), falling back to the shell's folder query; the user folders
// come from that query.
//
// | no | name         | Linux                                   | Windows                     |
// |----|--------------|-----------------------------------------|-----------------------------|
// |  1 | Audio        | XDG_MUSIC_DIR, ~/Music                  | Music                       |
// |  2 | Cache        | $XDG_CACHE_HOME, ~/.cache               | %LOCALAPPDATA%              |
// |  3 | Config       | $XDG_CONFIG_HOME, ~/.config             | %APPDATA%                   |
// |  4 | Data         | $XDG_DATA_HOME, ~/.local/share          | %APPDATA%                   |
// |  5 | LocalData    | $XDG_DATA_HOME, ~/.local/share          | %LOCALAPPDATA%              |
// |  6 | Document     | XDG_DOCUMENTS_DIR, ~/Documents          | Documents                   |
// |  7 | Download     | XDG_DOWNLOAD_DIR, ~/Downloads           | %USERPROFILE%\Downloads     |
// |  8 | Picture      | XDG_PICTURES_DIR, ~/Pictures            | Pictures                    |
// |  9 | Public       | XDG_PUBLICSHARE_DIR, ~/Public           | %PUBLIC%                    |
// | 10 | Video        | XDG_VIDEOS_DIR, ~/Videos                | Videos                      |
// | 11 | Resource     | the executable's folder                 | the executable's folder     |
// | 12 | Temp         | $TMPDIR, /tmp                           | the system's temporary path |
// | 13 | AppConfig    | Config/<id>                             | Config/<id>                 |
// | 14 | AppData      | Data/<id>                               | Data/<id>                   |
// | 15 | AppLocalData | LocalData/<id>                          | LocalData/<id>              |
// | 16 | AppCache     | Cache/<id>                              | Cache/<id>                  |
// | 17 | AppLog       | LocalData/<id>/logs                     | LocalData/<id>/logs         |
// | 18 | Desktop      | XDG_DESKTOP_DIR, ~/Desktop              | Desktop                     |
// | 19 | Executable   | $XDG_BIN_HOME, ~/.local/bin             | none                        |
// | 20 | Font         | Data/fonts                              | none                        |
// | 21 | Home         | $HOME                                   | %USERPROFILE%               |
// | 22 | Runtime      | $XDG_RUNTIME_DIR                        | none                        |
// | 23 | Template     | XDG_TEMPLATES_DIR, ~/Templates          | Templates                   |
//
// The log folder sits in the local data folder on Linux too (rather than
// $XDG_STATE_HOME), so that everything the application keeps for one user
// on one machine is in one folder on every platform.
enum class BaseDirectory : std::uint16_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

inline constexpr std::uint16_t kFirstBaseDirectory = 1;
inline constexpr std::uint16_t kLastBaseDirectory = 23;

std::optional<BaseDirectory> baseDirectoryFromNumber(std::uint64_t number);
std::string_view baseDirectoryName(BaseDirectory directory);

// The folder itself (UTF-8), with the application's folders under `identifier`; an
// error text when this platform or this session has no such folder. Nothing
// is created or checked on disk (except reading the user-folder list).
Result<std::string> resolveBaseDirectory(BaseDirectory directory, std::string_view identifier);

}  // namespace ulmok::shell::paths
