#include "shell/builtin/path_service.hpp"

#include <filesystem>
#include <system_error>

#include "shell/bridge.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/context.hpp"
#include "support/args.hpp"

namespace ulmok::shell {
namespace paths {

namespace fs = std::filesystem;

// Through char8_t, so that Windows decodes UTF-8 rather than the ANSI code page.
fs::path fromUtf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string toUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

fs::path withoutTrailingSeparator(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

fs::path normalized(const fs::path& path) {
  fs::path out = withoutTrailingSeparator(path.lexically_normal());
  if (out.empty()) return ".";
  return out;
}

fs::path appended(fs::path base, const std::vector<std::string>& parts) {
  for (const auto& part : parts) {
    if (!part.empty()) base /= fromUtf8(part);
  }
  return base;
}

}  // namespace

std::string normalize(std::string_view path) { return toUtf8(normalized(fromUtf8(path))); }

std::string join(const std::vector<std::string>& parts) { return toUtf8(normalized(appended({}, parts))); }

Result<std::string> resolve(const std::vector<std::string>& parts) {
  std::error_code error;
  fs::path current = fs::current_path(error);
  if (error) return makeError("Cannot read the current folder: " + error.message());
  return toUtf8(normalized(appended(std::move(current), parts)));
}

Result<std::string> dirname(std::string_view path) {
  const fs::path trimmed = withoutTrailingSeparator(fromUtf8(path));
  if (!trimmed.has_relative_path()) return makeError(std::string(kNoParent));
  fs::path parent = trimmed.parent_path();
  if (parent.empty()) return std::string(".");
  return toUtf8(parent.make_preferred());
}

Result<std::string> extname(std::string_view path) {
  const fs::path trimmed = withoutTrailingSeparator(fromUtf8(path));
  const std::string extension = toUtf8(trimmed.filename().extension());
  if (extension.size() < 2) return makeError(std::string(kNoExtension));
  return extension.substr(1);
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
  const fs::path trimmed = withoutTrailingSeparator(fromUtf8(path));
  if (!trimmed.has_relative_path()) return makeError(std::string(kNoFileName));
  std::string name = toUtf8(trimmed.filename());
  if (ext && !ext->empty()) {
    const std::string suffix = ext->front() == '.' ? *ext : "." + *ext;
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

bool isAbsolute(std::string_view path) { return fromUtf8(path).is_absolute(); }

}  // namespace paths

namespace {

void answer(const Call& call, Result<std::string> result) {
  if (result) {
    call.resolve(std::move(*result));
  } else {
    call.reject(result.error());
  }
}

}  // namespace

std::string_view PathService::name() const { return "path"; }

Result<void> PathService::initialize(const Json*, ServiceHost& host) {
  identifier_ = host.context().settings.identifier;
  return {};
}

std::vector<std::string_view> PathService::commands() const {
  return {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"};
}

Result<std::string> PathService::resolveDirectory(const Payload& payload) const {
  constexpr std::string_view kCommand = "resolve_directory";
  auto number = args::requiredUnsigned(payload, kCommand, "directory", 0xFFFF, "u16");
  if (!number) return Error{number.error()};
  const auto directory = paths::baseDirectoryFromNumber(*number);
  if (!directory) {
    return makeError(args::invalidArgs(kCommand, "directory",
                                       "invalid value: integer `" + std::to_string(*number) +
                                           "`, expected a base directory from " +
                                           std::to_string(paths::kFirstBaseDirectory) + " to " +
                                           std::to_string(paths::kLastBaseDirectory)));
  }
  auto path = args::optionalString(payload, kCommand, "path");
  if (!path) return Error{path.error()};
  auto base = paths::resolveBaseDirectory(*directory, identifier_);
  if (!base) return Error{base.error()};
  // The base is absolute; a path with a root of its own replaces it, as in join.
  return paths::join({paths::toUtf8(*base), path->value_or(std::string())});
}

void PathService::invoke(Call call) {
  const std::string& command = call.command();
  const Payload& payload = call.payload();
  if (command == "resolve_directory") {
    answer(call, resolveDirectory(payload));
  } else if (command == "resolve" || command == "join") {
    auto parts = args::requiredStringList(payload, command, "paths");
    if (!parts) return answer(call, Error{parts.error()});
    answer(call, command == "join" ? Result<std::string>(paths::join(*parts)) : paths::resolve(*parts));
  } else if (command == "normalize" || command == "dirname" || command == "extname" || command == "is_absolute") {
    auto path = args::requiredString(payload, command, "path");
    if (!path) return answer(call, Error{path.error()});
    if (command == "is_absolute") {
      call.resolve(paths::isAbsolute(*path));
    } else if (command == "normalize") {
      call.resolve(paths::normalize(*path));
    } else {
      answer(call, command == "dirname" ? paths::dirname(*path) : paths::extname(*path));
    }
  } else if (command == "basename") {
    auto path = args::requiredString(payload, command, "path");
    if (!path) return answer(call, Error{path.error()});
    auto ext = args::optionalString(payload, command, "ext");
    if (!ext) return answer(call, Error{ext.error()});
    answer(call, paths::basename(*path, *ext));
  } else {
    call.reject(commandNotFound(command));
  }
}

}  // namespace ulmok::shell
