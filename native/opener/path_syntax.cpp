#include "opener/path_syntax.hpp"

#include <algorithm>
#include <cctype>

#include "support/text.hpp"

namespace ulmok::opener {
namespace {

bool isWindowsSeparator(char c) { return c == '/' || c == '\\'; }

bool isDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string upperDrive(char letter, std::string_view tail) {
  std::string out(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  out += tail;
  return out;
}

bool startsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(head[i]))) {
      return false;
    }
  }
  return true;
}

// Takes one component (up to the next separator) from the front of `rest`.
template <class IsSeparator>
std::string_view takeComponent(std::string_view& rest, IsSeparator isSeparator) {
  std::size_t end = 0;
  while (end < rest.size() && !isSeparator(rest[end])) ++end;
  std::string_view component = rest.substr(0, end);
  rest.remove_prefix(end);
  return component;
}

template <class IsSeparator>
void appendComponents(std::string_view rest, IsSeparator isSeparator, bool keepDots, std::vector<std::string>& out) {
  while (!rest.empty()) {
    if (isSeparator(rest.front())) {
      rest.remove_prefix(1);
      continue;
    }
    std::string_view component = takeComponent(rest, isSeparator);
    if (component == "." && !keepDots) continue;
    out.emplace_back(component);
  }
}

PathParts splitWindows(std::string_view path) {
  PathParts parts;
  std::string_view rest = path;
  const auto backslashOnly = [](char c) { return c == '\\'; };

  if (rest.starts_with("\\\\?\\")) {
    // Verbatim paths: only "\" separates and "." is an ordinary name.
    rest.remove_prefix(4);
    // "\\?\UNC" alone is the share form with an empty server and share: read
    // otherwise, its written form ("\\?\UNC\") would read back as that.
    if (startsWithNoCase(rest, "UNC\\") || (rest.size() == 3 && startsWithNoCase(rest, "UNC"))) {
      rest.remove_prefix(std::min<std::size_t>(rest.size(), 4));
      const std::string_view server = takeComponent(rest, backslashOnly);
      if (!rest.empty()) rest.remove_prefix(1);
      const std::string_view share = takeComponent(rest, backslashOnly);
      parts.prefix = concat({"\\\\?\\UNC\\", server, "\\", share});
      parts.rooted = true;
    } else if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
      parts.prefix = concat({"\\\\?\\", upperDrive(rest[0], ":")});
      rest.remove_prefix(2);
      parts.rooted = !rest.empty() && rest.front() == '\\';
    } else {
      parts.prefix = concat({"\\\\?\\", takeComponent(rest, backslashOnly)});
      parts.rooted = true;
    }
    appendComponents(rest, backslashOnly, /*keepDots=*/true, parts.components);
    return parts;
  }

  // "\\.\" and, with any other mix of separators than the verbatim one,
  // "\\?\": both name a device, and the system normalises what follows.
  if (rest.size() >= 4 && isWindowsSeparator(rest[0]) && isWindowsSeparator(rest[1]) &&
      (rest[2] == '.' || rest[2] == '?') && isWindowsSeparator(rest[3])) {
    rest.remove_prefix(4);
    parts.prefix = concat({"\\\\.\\", takeComponent(rest, isWindowsSeparator)});
    parts.rooted = true;
  } else if (rest.size() >= 3 && isWindowsSeparator(rest[0]) && isWindowsSeparator(rest[1]) &&
             !isWindowsSeparator(rest[2])) {
    rest.remove_prefix(2);
    const std::string_view server = takeComponent(rest, isWindowsSeparator);
    if (!rest.empty()) rest.remove_prefix(1);
    const std::string_view share = takeComponent(rest, isWindowsSeparator);
    parts.prefix = concat({"\\\\", server, "\\", share});
    parts.rooted = true;
  } else if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
    parts.prefix = upperDrive(rest[0], ":");
    rest.remove_prefix(2);
    parts.rooted = !rest.empty() && isWindowsSeparator(rest.front());
  } else {
    parts.rooted = !rest.empty() && isWindowsSeparator(rest.front());
  }
  appendComponents(rest, isWindowsSeparator, /*keepDots=*/false, parts.components);
  return parts;
}

}  // namespace

PathParts splitPath(std::string_view path, PathStyle style) {
  if (style == PathStyle::Windows) return splitWindows(path);
  PathParts parts;
  parts.rooted = !path.empty() && path.front() == '/';
  appendComponents(
      path, [](char c) { return c == '/'; }, /*keepDots=*/false, parts.components);
  return parts;
}

std::string joinPath(const PathParts& parts, PathStyle style) {
  const char separator = style == PathStyle::Windows ? '\\' : '/';
  std::string out = parts.prefix;
  if (parts.rooted) out += separator;
  // A relative path whose first name starts like a drive ("C:x", from ".\C:x")
  // keeps its "." so that it does not read back as a drive.
  if (style == PathStyle::Windows && parts.prefix.empty() && !parts.rooted && !parts.components.empty() &&
      parts.components.front().size() >= 2 && isDriveLetter(parts.components.front()[0]) &&
      parts.components.front()[1] == ':') {
    out += ".\\";
  }
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    if (i > 0) out += separator;
    out += parts.components[i];
  }
  return out;
}

bool isFullyQualified(const PathParts& parts, PathStyle style) {
  if (style == PathStyle::Posix) return parts.rooted;
  // UNC, verbatim and device prefixes always start at a root.
  return parts.prefix.starts_with("\\\\") || (!parts.prefix.empty() && parts.rooted);
}

PathParts makeAbsolute(PathParts parts, const PathParts& base, PathStyle style) {
  if (!isFullyQualified(parts, style)) {
    std::vector<std::string> relative = std::move(parts.components);
    if (style == PathStyle::Windows && parts.rooted) {
      // "\x": the root of the current drive.
      parts.prefix = base.prefix;
      parts.components = std::move(relative);
    } else if (style == PathStyle::Windows && !parts.prefix.empty() && parts.prefix != base.prefix) {
      // "D:x" with the current folder on another drive: nothing tells that drive's own
      // current folder, so take its root.
      parts.rooted = true;
      parts.components = std::move(relative);
    } else {
      parts.prefix = base.prefix;
      parts.rooted = base.rooted;
      parts.components = base.components;
      parts.components.insert(parts.components.end(), relative.begin(), relative.end());
    }
  }
  // ".." above the start of a fully qualified path stays there, also where no
  // separator follows the prefix ("\\?\C:..\x"): the normal form handed to
  // the system never holds "..".
  const bool fullyQualified = isFullyQualified(parts, style);
  std::vector<std::string> resolved;
  resolved.reserve(parts.components.size());
  for (std::string& component : parts.components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!resolved.empty() && resolved.back() != "..") {
        resolved.pop_back();
      } else if (!fullyQualified && !parts.rooted) {
        resolved.push_back(std::move(component));
      }
      continue;
    }
    resolved.push_back(std::move(component));
  }
  parts.components = std::move(resolved);
  return parts;
}

}  // namespace ulmok::opener
