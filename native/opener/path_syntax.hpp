// Lexical handling of file-system paths for the opener: splitting into a root and
// components in either platform's syntax, parents, and the absolute normal form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ulmok::opener {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// A path seen component by component. Repeated separators and "." components are
// dropped; ".." stays a component (links are never followed here).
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

}  // namespace ulmok::opener
