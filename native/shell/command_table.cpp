/*
 * Answers which commands a table holds by walking the indexes below count_ and asking nameAt for
 * each name, so the walk does not depend on the entry type.
 */
#include "shell/command_table.hpp"

namespace ulmok::shell {

std::vector<std::string_view> NamedTableService::commands() const {
  std::vector<std::string_view> names;
  names.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) names.push_back(nameAt(i));
  return names;
}

bool NamedTableService::handles(std::string_view command) const { return find(command) != kNoCommand; }

std::size_t NamedTableService::find(std::string_view command) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (nameAt(i) == command) return i;
  }
  // The value handles() compares against to report an unknown name.
  return kNoCommand;
}

void NamedTableService::rejectUnknown(Call call) { call.reject(commandNotFound(call.command())); }

}  // namespace ulmok::shell
