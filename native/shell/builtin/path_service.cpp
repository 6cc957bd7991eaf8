/*
 * Turns path text into answers for the path commands with std::filesystem. Text is decoded from
 * UTF-8, the helpers in the unnamed namespace set a UNC or device prefix apart, work on the rooted
 * rest and put the two together again, and the result is encoded as UTF-8. The PathService
 * handlers on top read the arguments, reject the call on a bad one and otherwise answer with the
 * outcome. initialize must run before resolve_directory is answered, because it stores the
 * identifier used in the base folder lookup.
 */
#include "shell/builtin/path_service.hpp"

#include <filesystem>
#include <system_error>

#include "shell/builtin/base_directory.hpp"
#include "shell/context.hpp"
#include "support/args.hpp"

namespace ulmok::shell {
namespace paths {

namespace fs = std::filesystem;

// Through char8_t, so that Windows decodes UTF-8 rather than the ANSI code page.
fs::path fromUtf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The counterpart of fromUtf8: u8string encodes as UTF-8 on each platform, where string() on
// Windows would use a narrow encoding that may not hold every character. The bytes are copied
// because char8_t text does not convert to std::string.
std::string toUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

using Native = fs::path::string_type;

// A path as its root prefix that the standard library does not know, and the
// rest. On Windows, GCC's library (12) sees no root name in a UNC or device
// path ("\\server\share\x", "\\?\C:\x") and would fold the two leading
// separators into one, which turns it into a path on the current drive; so
// such a prefix (its first two components) is kept apart and the rest is
// handled as a rooted path. Elsewhere the prefix is always empty.
struct SplitPath {
  Native prefix;
  fs::path rest;

  // Joined as native text, because `rest` is rooted when there is a prefix and operator/ would let
  // a rooted path replace what stands before it.
  fs::path whole() const { return prefix.empty() ? rest : fs::path(prefix + rest.native()); }
};

#ifdef _WIN32
bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Two leading separators of either kind are enough, so "//server/share" counts as well as the form
// with backslashes.
bool hasUncPrefix(const fs::path& path) {
  const Native& text = path.native();
  return text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
}

// Cuts "\\server\share\x" into the prefix "\\server\share" and the rest "\x". Separators inside
// the prefix are rewritten as single backslashes, so "//server//share/x" gives the same two
// pieces.
SplitPath split(const fs::path& path) {
  if (!hasUncPrefix(path)) return {Native(), path};
  const Native& text = path.native();
  std::size_t at = 2;
  Native prefix = L"\\\\";
  for (int component = 0; component < 2; ++component) {
    while (at < text.size() && isSeparator(text[at])) ++at;
    const std::size_t begin = at;
    while (at < text.size() && !isSeparator(text[at])) ++at;
    // Text that ends early leaves a shorter prefix: "\\server" alone gives the prefix "\\server"
    // and the rest "\".
    if (at == begin) break;
    if (component == 1) prefix += L'\\';
    prefix += text.substr(begin, at - begin);
  }
  while (at < text.size() && isSeparator(text[at])) ++at;
  // The leading backslash is put back even when nothing follows, so a rest beside a prefix is
  // always rooted and never empty; normalized and dirname rely on this.
  return {prefix, fs::path(L"\\" + text.substr(at))};
}
#else
// With no prefix ever found, the special branches in appended and isAbsolute fall away here and
// the standard library decides alone.
bool hasUncPrefix(const fs::path&) { return false; }
SplitPath split(const fs::path& path) { return {Native(), path}; }
#endif

// "a/b//" has no file name but a relative part, so its parent "a/b" is taken. The second condition
// ends the loop at a root such as "/", which would otherwise be its own parent forever.
fs::path withoutTrailingSeparator(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The last component, trailing separators ignored; empty for a root.
fs::path lastComponent(const fs::path& path) {
  const fs::path trimmed = withoutTrailingSeparator(split(path).rest);
  return trimmed.has_relative_path() ? trimmed.filename() : fs::path();
}

// Only the rest is normalised, so ".." cannot climb into the prefix: "\\server\share\..\x" becomes
// "\\server\share\x".
fs::path normalized(const fs::path& path) {
  SplitPath parts = split(path);
  parts.rest = withoutTrailingSeparator(parts.rest.lexically_normal());
  // lexically_normal leaves an empty path empty, so "" and a join without parts get their "."
  // here.
  if (parts.prefix.empty() && parts.rest.empty()) return ".";
  return parts.whole();
}

// Folds the parts onto `base` from left to right without normalising; the callers do that once at
// the end. The base is split again for each part, since an earlier part may have replaced it.
fs::path appended(fs::path base, const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (part.empty()) continue;
    const fs::path next = fromUtf8(part);
    const SplitPath current = split(base);
    // Tested before anything else, because operator/= may not recognise such a path as one with a
    // root name of its own.
    if (hasUncPrefix(next)) {
      base = next;
    } else if (!current.prefix.empty() && next.has_root_directory() && !next.has_root_name()) {
      // Rooted on the base's share, as a rooted path is on the base's drive.
      base = SplitPath{current.prefix, next}.whole();
    } else {
      // The library's own rules cover the remaining cases: a relative part is appended, and one
      // with another drive replaces the base.
      base /= next;
    }
  }
  return base;
}

}  // namespace

std::string normalize(std::string_view path) { return toUtf8(normalized(fromUtf8(path))); }

std::string join(const std::vector<std::string>& parts) { return toUtf8(normalized(appended({}, parts))); }

Result<std::string> resolve(const std::vector<std::string>& parts) {
  // The overload with an error code reports a failure without throwing, so it can become an error
  // Result.
  std::error_code error;
  fs::path current = fs::current_path(error);
  if (error) return makeError("Cannot read the current folder: " + error.message());
  return toUtf8(normalized(appended(std::move(current), parts)));
}

Result<std::string> dirname(std::string_view path) {
  SplitPath parts = split(fromUtf8(path));
  const fs::path trimmed = withoutTrailingSeparator(parts.rest);
  // True for "" and for a root, including a bare share: "\\server\share" has the rest "\" and so
  // no parent.
  if (!trimmed.has_relative_path()) return makeError(std::string(kNoParent));
  // Nothing is normalised here, so "a/../b" gives "a/.." with ".." kept; make_preferred only
  // changes the separators to the platform's.
  parts.rest = trimmed.parent_path().make_preferred();
  // A single relative component such as "a" has an empty parent. A path with a prefix cannot get
  // here, as its rest keeps its root.
  if (parts.rest.empty()) return std::string(".");
  return toUtf8(parts.whole());
}

Result<std::string> extname(std::string_view path) {
  const std::string extension = toUtf8(lastComponent(fromUtf8(path)).extension());
  // The library's extension includes the dot, so a size below 2 covers both no extension and the
  // lone dot of "name.".
  if (extension.size() < 2) return makeError(std::string(kNoExtension));
  return extension.substr(1);
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
  const fs::path last = lastComponent(fromUtf8(path));
  if (last.empty()) return makeError(std::string(kNoFileName));
  std::string name = toUtf8(last);
  if (ext && !ext->empty()) {
    const std::string suffix = ext->front() == '.' ? *ext : "." + *ext;
    // Strictly longer, so that ".txt" with ext "txt" keeps its name rather than ending up empty;
    // "a.txt" gives "a".
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

bool isAbsolute(std::string_view path) {
  const fs::path value = fromUtf8(path);
  // The prefix is tested separately because a library that sees no root name in "\\server\share"
  // would not call it absolute on Windows, where a root name is required.
  return hasUncPrefix(value) || value.is_absolute();
}

}  // namespace paths

std::string_view PathService::name() const { return "path"; }

Result<void> PathService::initialize(const Json*, ServiceHost& host) {
  identifier_ = host.context().settings.identifier;
  return {};
}

// The constructor hands this table to TableService, so a new handler needs an entry here besides
// its declaration.
const Command<PathService> PathService::kCommands[] = {
    {"resolve_directory", &PathService::resolveDirectory},
    {"resolve", &PathService::resolve},
    {"normalize", &PathService::normalize},
    {"join", &PathService::join},
    {"dirname", &PathService::dirname},
    {"extname", &PathService::extname},
    {"basename", &PathService::basename},
    {"is_absolute", &PathService::isAbsolute},
};

PathService::PathService() : TableService(kCommands) {}

Result<std::string> PathService::resolveDirectoryPath(const Payload& payload) const {
  constexpr std::string_view kCommand = "resolve_directory";
  auto number = args::requiredUnsigned(payload, kCommand, "directory", 0xFFFF, "u16");
  if (!number) return number.failure();
  // A number may pass the 65535 limit above and still name no base directory, hence this second
  // check with its own message.
  const auto directory = paths::baseDirectoryFromNumber(*number);
  if (!directory) {
    return args::invalidArgsError(kCommand, "directory",
                                       "invalid value: integer `" + std::to_string(*number) +
                                           "`, expected a base directory from " +
                                           std::to_string(paths::kFirstBaseDirectory) + " to " +
                                           std::to_string(paths::kLastBaseDirectory));
  }
  // When absent it is joined as "", which appended skips, leaving the normalised base folder as
  // the answer.
  auto path = args::optionalString(payload, kCommand, "path");
  if (!path) return path.failure();
  auto base = paths::resolveBaseDirectory(*directory, identifier_);
  if (!base) return base.failure();
  // The base is absolute; a path with a root of its own replaces it, as in join.
  return paths::join({paths::toUtf8(*base), path->value_or(std::string())});
}

void PathService::resolveDirectory(Call call) { call.settle(resolveDirectoryPath(call.payload())); }

void PathService::resolve(Call call) {
  auto parts = args::requiredStringList(call.payload(), call.command(), "paths");
  if (!parts) return (void)call.reject(parts.failure());
  // settle receives the Result itself, as reading the current folder can fail; join and normalize
  // always have a value and use resolve.
  call.settle(paths::resolve(*parts));
}

void PathService::join(Call call) {
  auto parts = args::requiredStringList(call.payload(), call.command(), "paths");
  if (!parts) return (void)call.reject(parts.failure());
  call.resolve(paths::join(*parts));
}

void PathService::normalize(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.resolve(paths::normalize(*path));
}

void PathService::dirname(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.settle(paths::dirname(*path));
}

void PathService::extname(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.settle(paths::extname(*path));
}

void PathService::isAbsolute(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.resolve(paths::isAbsolute(*path));
}

void PathService::basename(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  auto ext = args::optionalString(call.payload(), call.command(), "ext");
  // Only a failed read rejects the call; an absent ext arrives as an empty optional and leaves the
  // name whole.
  if (!ext) return (void)call.reject(ext.failure());
  call.settle(paths::basename(*path, *ext));
}

}  // namespace ulmok::shell
