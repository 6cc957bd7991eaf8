// What the shell decides about a download a page starts, on every engine: the
// name the save dialog offers, the folder it opens in, and what the user is
// told when a download fails. The backends ask the user, show the progress
// and write the file.
#pragma once

#include <string>
#include <string_view>

namespace ulmok::shell::downloads {

// The longest name offered, in bytes; a longer one keeps its extension.
inline constexpr std::size_t kMaxNameBytes = 200;

// A plain file name from the name a page suggests, the same on every system:
// path separators, characters either system refuses in a name, control and
// text-direction characters and ill-formed UTF-8 each become "_"; leading
// dots and spaces (a hidden file, "." or "..") and trailing ones go; a
// device name of Windows ("con", "lpt1.txt") gets a leading "_"; too long a
// name is cut at a character boundary. Nothing left: "download".
std::string safeFileName(std::string_view suggested);

// The folder the save dialog opens in: the user's Download folder, the one
// path|resolve_directory reports, or when that does not exist the home
// folder (nothing is created before the user has chosen). Empty when
// neither exists.
std::string startFolder(bool (*isFolder)(const std::string& path));

// What the user is told when a download fails, as a printf format of the
// file's name and the reason.
inline constexpr const char* kFailureFormat = "The download of \"%s\" failed: %s";

}  // namespace ulmok::shell::downloads
