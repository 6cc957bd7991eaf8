// Command groups as tables: one line per command, name to handler. The same
// table answers which commands a group has and runs them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "shell/call.hpp"
#include "shell/errors.hpp"
#include "shell/service.hpp"

namespace ulmok::shell {

// One command of a group: its name in "plugin:<group>|<name>" and the member
// function that answers it.
template <class Owner>
struct Command {
  std::string_view name;
  void (Owner::*run)(Call call);
};

// A service whose commands are a table of its own members:
//   class ClockService final : public TableService<ClockService> {
//    public:
//     ClockService() : TableService(kCommands) {}
//    private:
//     void now(Call call);
//     static constexpr Command<ClockService> kCommands[] = {{"now", &ClockService::now}};
//   };
template <class Owner>
class TableService : public Service {
 public:
  std::vector<std::string_view> commands() const final {
    std::vector<std::string_view> names;
    names.reserve(table_.size());
    for (const auto& entry : table_) names.push_back(entry.name);
    return names;
  }

  bool handles(std::string_view command) const final { return find(command) != nullptr; }

  void invoke(Call call) final {
    const Command<Owner>* entry = find(call.command());
    if (entry == nullptr) {
      call.reject(commandNotFound(call.command()));
      return;
    }
    (static_cast<Owner*>(this)->*entry->run)(std::move(call));
  }

 protected:
  explicit TableService(std::span<const Command<Owner>> table) : table_(table) {}

 private:
  // Groups have a few dozen commands at most: a scan beats a map here.
  const Command<Owner>* find(std::string_view command) const {
    for (const auto& entry : table_) {
      if (entry.name == command) return &entry;
    }
    return nullptr;
  }

  std::span<const Command<Owner>> table_;
};

// One of the application's own commands (keys without the plugin prefix).
struct AppCommand {
  std::string_view name;
  void (*run)(Call call);
};

// The application's command table; it outlives the application.
using CommandTable = std::span<const AppCommand>;

}  // namespace ulmok::shell
