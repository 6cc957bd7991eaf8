#include "support/path_text.hpp"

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

// A path whose first two names the Windows grammar would not see as a root:
// "\\server\share\x" or "\\?\C:\x". Such a prefix ("\\server\share") is kept
// apart and the rest is handled as a rooted path ("\x"). Elsewhere and for
// other paths the prefix is empty.
struct Split {
  std::string prefix;
  std::string rest;
};

bool hasSharePrefix(std::string_view text, PathStyle style) {
  return style == PathStyle::Windows && text.size() >= 2 && isSeparator(text[0], style) && isSeparator(text[1], style);
}

Split split(std::string_view text, PathStyle style) {
  if (!hasSharePrefix(text, style)) return {std::string(), std::string(text)};
  std::size_t at = 2;
  std::string prefix = "\\\\";
  for (int component = 0; component < 2; ++component) {
    while (at < text.size() && isSeparator(text[at], style)) ++at;
    const std::size_t begin = at;
    while (at < text.size() && !isSeparator(text[at], style)) ++at;
    if (at == begin) break;
    if (component == 1) prefix += '\\';
    prefix.append(text.substr(begin, at - begin));
  }
  while (at < text.size() && isSeparator(text[at], style)) ++at;
  return {std::move(prefix), concat({"\\", text.substr(at)})};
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

}  // namespace

std::string normalize(std::string_view path, PathStyle style) {
  const Split parts = split(path, style);
  std::string rest = normalizedRest(parts.rest, style);
  if (parts.prefix.empty() && rest.empty()) return ".";
  return parts.prefix + rest;
}

std::string append(std::string_view base, std::string_view next, PathStyle style) {
  if (hasSharePrefix(next, style)) return std::string(next);
  const Split current = split(base, style);
  const Parsed tail = parse(next, style);
  if (!current.prefix.empty() && tail.rooted && tail.rootNameEnd == 0) {
    // Rooted on the base's share, as a rooted path is on the base's drive.
    return current.prefix + std::string(next);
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
  const Split parts = split(path, style);
  const Parsed last = parse(trimmed(parts.rest, style), style);
  if (!last.hasRelativePart()) return std::nullopt;
  std::string parent(last.parent());
  if (parent.empty()) return std::string(".");
  if (style == PathStyle::Windows) {
    for (char& c : parent) {
      if (c == '/') c = '\\';
    }
  }
  return parts.prefix + parent;
}

std::string lastName(std::string_view path, PathStyle style) {
  const Split parts = split(path, style);
  return std::string(parse(trimmed(parts.rest, style), style).fileName());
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
  return hasSharePrefix(path, style) || parse(path, style).absolute(style);
}

}  // namespace ulmok::files
