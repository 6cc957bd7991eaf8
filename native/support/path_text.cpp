#include "support/path_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "support/text.hpp"

namespace ulmok::files {
namespace {

bool isSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// A path read the way the system's grammar reads it: a root name (Windows
// drives only), a root separator (however many separators stand there), and
// the names after them; a trailing separator adds an empty last name.
struct Parsed {
  std::string_view text;
  std::size_t rootNameEnd = 0;
  bool rooted = false;
  std::size_t rootAt = 0;
  struct Name {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Name> names;

  std::string_view rootName() const { return text.substr(0, rootNameEnd); }
  bool hasRelativePart() const { return !names.empty(); }
  bool hasFileName() const { return !names.empty() && names.back().end > names.back().begin; }
  std::string_view name(std::size_t i) const { return text.substr(names[i].begin, names[i].end - names[i].begin); }
  std::string_view fileName() const { return names.empty() ? std::string_view() : name(names.size() - 1); }
  bool absolute(PathStyle style) const { return rooted && (style == PathStyle::Posix || rootNameEnd > 0); }

  // Everything up to the end of the second to last piece (root name, root
  // separator, names); the path itself when it has no names.
  std::string_view parent() const {
    if (names.empty()) return text;
    if (names.size() >= 2) return text.substr(0, names[names.size() - 2].end);
    if (rooted) return text.substr(0, rootAt + 1);
    return text.substr(0, rootNameEnd);
  }
};

// The length of the UTF-8 sequence that `lead` starts.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

Parsed parse(std::string_view text, PathStyle style) {
  Parsed parsed;
  parsed.text = text;
  std::size_t at = 0;
  if (style == PathStyle::Windows && !text.empty() && !isSeparator(text[0], style)) {
    // A drive: one character of the system's 16-bit units and a colon.
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[0]));
    if (length < 4 && text.size() > length && text[length] == ':') parsed.rootNameEnd = at = length + 1;
  }
  if (at < text.size() && isSeparator(text[at], style)) {
    parsed.rooted = true;
    parsed.rootAt = at;
    while (at < text.size() && isSeparator(text[at], style)) ++at;
  }
  while (at < text.size()) {
    const std::size_t begin = at;
    while (at < text.size() && !isSeparator(text[at], style)) ++at;
    parsed.names.push_back({begin, at});
    if (at == text.size()) break;
    while (at < text.size() && isSeparator(text[at], style)) ++at;
    if (at == text.size()) parsed.names.push_back({at, at});
  }
  return parsed;
}

// A Windows path that starts with two separators: its root name is longer
// than a drive's (a share, a verbatim path, a device) and is read by
// splitPath, the parts' grammar.
bool hasSharePrefix(std::string_view text, PathStyle style) {
  return style == PathStyle::Windows && text.size() >= 2 && isSeparator(text[0], style) && isSeparator(text[1], style);
}

std::string_view trimmed(std::string_view text, PathStyle style) {
  Parsed parsed = parse(text, style);
  while (!parsed.hasFileName() && parsed.hasRelativePart()) parsed = parse(parsed.parent(), style);
  return parsed.text;
}

// The names resolved, root kept, the style's separators; "" when nothing is
// left.
std::string normalizedRest(std::string_view text, PathStyle style) {
  const Parsed parsed = parse(text, style);
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const std::string_view name = parsed.name(i);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
        continue;
      }
      if (parsed.rooted) continue;  // ".." at the root stays there
    }
    names.push_back(name);
  }
  std::string out(parsed.rootName());
  if (parsed.rooted) out += separator(style);
  // A relative path whose first name reads like a drive (".\C:x") keeps its
  // "." so that it does not turn into a path on that drive.
  if (style == PathStyle::Windows && out.empty() && !names.empty() && parse(names.front(), style).rootNameEnd > 0) {
    out = ".\\";
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator(style);
    out.append(names[i]);
  }
  return out;
}

std::string appendPlain(std::string_view base, std::string_view next, PathStyle style) {
  const Parsed tail = parse(next, style);
  if (style == PathStyle::Posix) {
    if (tail.rooted) return std::string(next);
    std::string out(base);
    if (parse(base, style).hasFileName()) out += '/';
    out.append(next);
    return out;
  }
  const Parsed head = parse(base, style);
  if (tail.absolute(style) || (tail.rootNameEnd > 0 && tail.rootName() != head.rootName())) {
    return std::string(next);
  }
  // A rooted path is on the base's drive.
  if (tail.rooted) return std::string(head.rootName()) + std::string(next.substr(tail.rootNameEnd));
  std::string out(base);
  if (head.hasFileName()) out += '\\';
  out.append(next.substr(tail.rootNameEnd));
  return out;
}

bool isWindowsSeparator(char c) { return isSeparator(c, PathStyle::Windows); }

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

// "." dropped and ".." resolved by name. ".." above the start of a fully
// qualified path stays there, also where no separator follows the prefix
// ("\\?\C:..\x"): the normal form handed to the system never holds "..".
void resolveDotSteps(PathParts& parts, PathStyle style) {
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
  resolveDotSteps(parts, style);
  return parts;
}

std::string normalize(std::string_view path, PathStyle style) {
  if (hasSharePrefix(path, style)) {
    PathParts parts = splitPath(path, style);
    resolveDotSteps(parts, style);
    return joinPath(parts, style);
  }
  std::string normal = normalizedRest(path, style);
  return normal.empty() ? "." : normal;
}

std::string append(std::string_view base, std::string_view next, PathStyle style) {
  if (hasSharePrefix(next, style)) return std::string(next);
  const Parsed tail = parse(next, style);
  if (hasSharePrefix(base, style) && tail.rooted && tail.rootNameEnd == 0) {
    // Rooted on the base's share, as a rooted path is on the base's drive.
    return concat({splitPath(base, style).prefix, next});
  }
  return appendPlain(base, next, style);
}

std::string join(std::string_view base, const std::vector<std::string>& parts, PathStyle style) {
  std::string path(base);
  for (const std::string& part : parts) {
    if (!part.empty()) path = append(path, part, style);
  }
  return normalize(path, style);
}

std::optional<std::string> parentFolder(std::string_view path, PathStyle style) {
  if (hasSharePrefix(path, style)) {
    PathParts parts = splitPath(path, style);
    if (parts.components.empty()) return std::nullopt;
    parts.components.pop_back();
    return joinPath(parts, style);
  }
  const Parsed last = parse(trimmed(path, style), style);
  if (!last.hasRelativePart()) return std::nullopt;
  std::string parent(last.parent());
  if (parent.empty()) return std::string(".");
  if (style == PathStyle::Windows) {
    for (char& c : parent) {
      if (c == '/') c = '\\';
    }
  }
  return parent;
}

std::string lastName(std::string_view path, PathStyle style) {
  if (hasSharePrefix(path, style)) {
    const PathParts parts = splitPath(path, style);
    return parts.components.empty() ? std::string() : parts.components.back();
  }
  return std::string(parse(trimmed(path, style), style).fileName());
}

std::string extension(std::string_view path, PathStyle style) {
  const std::string name = lastName(path, style);
  if (name.size() <= 2 && name.starts_with('.')) return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string withoutTrailingSeparators(std::string_view path, PathStyle style) {
  return std::string(trimmed(path, style));
}

bool isAbsolute(std::string_view path, PathStyle style) {
  if (hasSharePrefix(path, style)) return isFullyQualified(splitPath(path, style), style);
  return parse(path, style).absolute(style);
}

}  // namespace ulmok::files
