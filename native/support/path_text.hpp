// File-system paths as UTF-8 text, handled lexically: nothing here touches the
// disk, "." and ".." are resolved by name and links are not followed.
//
// Either platform's grammar can be asked for, so that both are testable
// everywhere. Posix: "/" separates, a leading "/" is the root. Windows: "\"
// and "/" separate and "\" is written; a root name is a drive ("C:"); a root
// name with a root separator makes a path absolute ("C:\x"; "\x" and "C:x"
// are relative to the current drive and folder). A path that starts with two
// separators has a longer root name, which ".." never leaves: a share
// ("\\server\share"), a verbatim path ("\\?\C:", "\\?\UNC\server\share",
// "\\?\name", where only "\" separates) or a device ("\\.\name").
// Such a root is read in one place (splitPath), for the text functions and
// the parts alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulmok::files {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// A path seen component by component. Repeated separators and "." components are
// dropped (verbatim paths keep "." as a name); ".." stays a component.
struct PathParts {
  // Windows only: "C:", "\\server\share", "\\?\C:", "\\?\UNC\server\share", "\\.\device".
  std::string prefix;
  // A root separator follows the prefix ("/x", "C:\x").
  bool rooted = false;
  std::vector<std::string> components;

  bool operator==(const PathParts&) const = default;
};

PathParts splitPath(std::string_view path, PathStyle style);

// Writes the parts back with the style's own separator; "" for a relative path without
// components.
std::string joinPath(const PathParts& parts, PathStyle style);

// Whether the path names a folder from a root, independent of any current folder.
bool isFullyQualified(const PathParts& parts, PathStyle style);

// `parts` made absolute against `base` (itself absolute) with "." and ".." resolved
// lexically; ".." at a root stays at the root. On Windows, a drive-relative path on
// another drive than the base's is taken from that drive's root.
PathParts makeAbsolute(PathParts parts, const PathParts& base, PathStyle style);

inline PathParts absoluteLexical(std::string_view path, const PathParts& base, PathStyle style) {
  return makeAbsolute(splitPath(path, style), base, style);
}

// "." and ".." resolved, repeated separators collapsed, no trailing separator
// except on a root, the style's separator; "" becomes ".".
std::string normalize(std::string_view path, PathStyle style = kNativePathStyle);

// `next` appended to `base` with a separator between them where needed. A
// `next` with a root replaces `base`, except that a rooted `next` without a
// root name stays on `base`'s drive or share. Nothing is normalised.
std::string append(std::string_view base, std::string_view next, PathStyle style = kNativePathStyle);

// The parts appended in order to `base` (empty parts are skipped), then
// normalised.
std::string join(std::string_view base, const std::vector<std::string>& parts, PathStyle style = kNativePathStyle);

// The path without its last name (trailing separators ignored), in the
// style's separators; "." for a single relative name; none for a root or "".
std::optional<std::string> parentFolder(std::string_view path, PathStyle style = kNativePathStyle);

// The last name, trailing separators ignored; "" for a root or "".
std::string lastName(std::string_view path, PathStyle style = kNativePathStyle);

// The last name's extension without its dot ("gz" for "a.tar.gz"); "" when it
// has none (".profile", "a." and ".." have none).
std::string extension(std::string_view path, PathStyle style = kNativePathStyle);

// The path without trailing separators, unless only its root is left.
std::string withoutTrailingSeparators(std::string_view path, PathStyle style = kNativePathStyle);

bool isAbsolute(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace ulmok::files
