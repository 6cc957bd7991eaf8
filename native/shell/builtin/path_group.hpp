// The shell's path commands (plugin "path"): the base folders of
// base_directory.hpp and lexical path operations with this platform's
// separators. Nothing here reads or changes the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_table.hpp"

namespace ulmok::shell {
namespace paths {

inline constexpr std::string_view kNoParent = "Path has no parent folder";
inline constexpr std::string_view kNoFileName = "Path has no file name";
inline constexpr std::string_view kNoExtension = "Path has no extension";

// Paths travel as UTF-8 text. Operations are lexical: "." and ".." are
// resolved by name, links are not followed.

// "." and ".." resolved, repeated separators collapsed, no trailing separator
// except on a root, this platform's separators; "" becomes ".".
std::string normalize(std::string_view path);

// The parts appended in order (a part with a root replaces what came before,
// empty parts are skipped), then normalised; no parts is ".".
std::string join(const std::vector<std::string>& parts);

// Like join, starting from the current folder: always absolute.
Result<std::string> resolve(const std::vector<std::string>& parts);

// The path without its last component (trailing separators ignored); "." for
// a single relative component; kNoParent for a root or "".
Result<std::string> dirname(std::string_view path);

// The last component's extension without its dot ("gz" for "a.tar.gz");
// kNoExtension when it has none (".profile" has none).
Result<std::string> extname(std::string_view path);

// The last component; `ext` (with or without its dot) is removed from its end
// when it matches and something remains. kNoFileName for a root or "".
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext);

bool isAbsolute(std::string_view path);

}  // namespace paths

// Commands and their arguments:
//   resolve_directory {directory: number (base_directory.hpp), path?: string}
//   resolve {paths: [string]}   normalize {path}   join {paths: [string]}
//   dirname {path}   extname {path}   basename {path, ext?: string}
//   is_absolute {path} -> boolean
// Every other answer is a path text.
class PathGroup final : public TableGroup<PathGroup> {
 public:
  PathGroup();
  std::string_view name() const override;
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  void resolveDirectory(Call call);
  void resolve(Call call);
  void normalize(Call call);
  void join(Call call);
  void dirname(Call call);
  void extname(Call call);
  void basename(Call call);
  void isAbsolute(Call call);
  Result<std::string> resolveDirectoryPath(const Payload& payload) const;

  std::string identifier_;

 public:
  static constexpr Command<PathGroup> kCommands[] = {
      {"resolve_directory", &PathGroup::resolveDirectory, Grant::ByDefault},
      {"resolve", &PathGroup::resolve, Grant::ByDefault},
      {"normalize", &PathGroup::normalize, Grant::ByDefault},
      {"join", &PathGroup::join, Grant::ByDefault},
      {"dirname", &PathGroup::dirname, Grant::ByDefault},
      {"extname", &PathGroup::extname, Grant::ByDefault},
      {"basename", &PathGroup::basename, Grant::ByDefault},
      {"is_absolute", &PathGroup::isAbsolute, Grant::ByDefault},
  };
};

}  // namespace ulmok::shell
