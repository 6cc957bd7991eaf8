/*
 * Answers the path commands with lexical text operations and base folder lookups. The functions in
 * `paths` wrap the `files` helpers and choose the error texts; the PathGroup handlers read the
 * arguments, reject the call at the first bad one and pass the rest on. Handlers whose operation
 * can fail give its whole Result to settle, the others give a plain value to resolve. initialize
 * must run before resolve_directory is answered, because it stores the identifier that the base
 * folder lookup receives.
 */
#include "shell/builtin/path_group.hpp"

#include "shell/builtin/base_directory.hpp"
#include "shell/context.hpp"
#include "support/args.hpp"
#include "support/files.hpp"
#include "support/path_text.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace paths {

std::string normalize(std::string_view path) { return files::normalize(path); }

std::string join(const std::vector<std::string>& parts) { return files::join({}, parts); }

Result<std::string> resolve(const std::vector<std::string>& parts) {
  // Read anew on each call, so the same relative parts can give another answer once the process
  // has changed its folder.
  auto current = files::currentFolder();
  if (!current) return makeError(concat({"Cannot read the current folder: ", current.error()}));
  return files::join(*current, parts);
}

Result<std::string> dirname(std::string_view path) {
  auto parent = files::parentFolder(path);
  if (!parent) return makeError(std::string(kNoParent));
  return std::move(*parent);
}

Result<std::string> extname(std::string_view path) {
  std::string extension = files::extension(path);
  // The helper marks a missing extension with an empty string; it becomes an error here, so a
  // successful answer is never "".
  if (extension.empty()) return makeError(std::string(kNoExtension));
  return extension;
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
  std::string name = files::lastName(path);
  if (name.empty()) return makeError(std::string(kNoFileName));
  if (ext && !ext->empty()) {
    // Both "txt" and ".txt" become ".txt", so "notes.txt" gives "notes" while "mytxt" keeps its
    // name for lack of the dot.
    const std::string suffix = ext->front() == '.' ? *ext : concat({".", *ext});
    // The name must be strictly longer than the suffix: ".txt" with ext "txt" stays ".txt" instead
    // of becoming empty. Bytes are compared, so case counts and "A.TXT" keeps its ending.
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

bool isAbsolute(std::string_view path) { return files::isAbsolute(path); }

}  // namespace paths

std::string_view PathGroup::name() const { return "path"; }

Result<void> PathGroup::initialize(const Json*, GroupHost& host) {
  identifier_ = host.context().settings.identifier;
  return {};
}

PathGroup::PathGroup() : TableGroup(kCommands) {}

Result<std::string> PathGroup::resolveDirectoryPath(const Payload& payload) const {
  constexpr std::string_view kCommand = "resolve_directory";
  auto number = args::requiredUnsigned(payload, kCommand, "directory", 0xFFFF, "u16");
  if (!number) return number.failure();
  // The read above bounds the number at 65535; this second check narrows it to the known base
  // directories, and the error names the first and last of them.
  const auto directory = paths::baseDirectoryFromNumber(*number);
  if (!directory) {
    return args::invalidArgsError(kCommand, "directory",
                                  concat({"invalid value: integer `", *number, "`, expected a base directory from ",
                                          paths::kFirstBaseDirectory, " to ", paths::kLastBaseDirectory}));
  }
  // An absent path becomes "" in the join below, which skips empty parts, so the answer is then
  // the base folder alone.
  auto path = args::optionalString(payload, kCommand, "path");
  if (!path) return path.failure();
  auto base = paths::resolveBaseDirectory(*directory, identifier_);
  if (!base) return base.failure();
  // The base is absolute; a path with a root of its own replaces it, as in join.
  return paths::join({*base, path->value_or(std::string())});
}

void PathGroup::resolveDirectory(Call call) { call.settle(resolveDirectoryPath(call.payload())); }

void PathGroup::resolve(Call call) {
  auto parts = args::requiredStringList(call.payload(), call.command(), "paths");
  if (!parts) return (void)call.reject(parts.failure());
  call.settle(paths::resolve(*parts));
}

void PathGroup::join(Call call) {
  auto parts = args::requiredStringList(call.payload(), call.command(), "paths");
  if (!parts) return (void)call.reject(parts.failure());
  call.resolve(paths::join(*parts));
}

void PathGroup::normalize(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.resolve(paths::normalize(*path));
}

void PathGroup::dirname(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.settle(paths::dirname(*path));
}

void PathGroup::extname(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.settle(paths::extname(*path));
}

void PathGroup::isAbsolute(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  call.resolve(paths::isAbsolute(*path));
}

void PathGroup::basename(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) return (void)call.reject(path.failure());
  // An absent ext is a success without a value, which is passed on as it is; only a failed read
  // rejects the call.
  auto ext = args::optionalString(call.payload(), call.command(), "ext");
  if (!ext) return (void)call.reject(ext.failure());
  call.settle(paths::basename(*path, *ext));
}

}  // namespace ulmok::shell
