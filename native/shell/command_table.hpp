// Command groups as tables: one line per command, name to handler and
// default grant. The same table answers which commands a group has, runs
// them, and gives the group's permissions.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "shell/call.hpp"
#include "shell/errors.hpp"
#include "shell/group.hpp"

namespace ulmok::shell {

// Whether a group's default permission set grants a command.
enum class Grant : bool { OnRequest, ByDefault };

// One command of a group, the one place it is declared: its name in
// "plugin:<group>|<name>", how the group carries it out (`action`, in the
// shape of the group's handlers; empty for a command the group's manifest
// declares that this shell does not carry out: no page can reach it), and
// whether the group's default set grants it. The group's permissions
// (allow-<name>, deny-<name>) and its default set are derived from its table
// at start; the arguments are described in docs/commands.md. A table lists
// the commands its default set grants first, in the set's order (which the
// access list's expansion follows), then the others.
template <class Action>
struct CommandEntry {
  std::string_view name;
  Action action{};
  Grant grant = Grant::OnRequest;
};

// A group's table of commands is a group: the same table answers which
// commands the group carries out and finds the one a call names.
template <class Action>
class CommandGroup : public Group {
 public:
  using Entry = CommandEntry<Action>;

  std::vector<std::string_view> commands() const final {
    std::vector<std::string_view> names;
    for (const Entry& entry : table_) {
      if (entry.action) names.push_back(entry.name);
    }
    return names;
  }
  bool handles(std::string_view command) const final { return find(command) != nullptr; }

 protected:
  explicit CommandGroup(std::span<const Entry> table) : table_(table) {}

  // The entry that carries out `command`, or null. Groups have a few dozen
  // commands at most: a scan beats a map here.
  const Entry* find(std::string_view command) const {
    for (const Entry& entry : table_) {
      if (entry.name == command && entry.action) return &entry;
    }
    return nullptr;
  }
  static void rejectUnknown(Call call) { call.reject(commandNotFound(call.command())); }

 private:
  std::span<const Entry> table_;
};

// The commands of a group whose handlers are members that take the call.
template <class Owner>
using Command = CommandEntry<void (Owner::*)(Call call)>;

// A group whose commands are a table of its own members:
//   class ClockGroup final : public TableGroup<ClockGroup> {
//    public:
//     ClockGroup() : TableGroup(kCommands) {}
//    private:
//     void now(Call call);
//    public:
//     static constexpr Command<ClockGroup> kCommands[] = {{"now", &ClockGroup::now, Grant::ByDefault}};
//   };
template <class Owner>
class TableGroup : public CommandGroup<void (Owner::*)(Call call)> {
 public:
  void invoke(Call call) final {
    const auto* entry = this->find(call.command());
    if (entry == nullptr) return this->rejectUnknown(std::move(call));
    (static_cast<Owner*>(this)->*entry->action)(std::move(call));
  }

 protected:
  explicit TableGroup(std::span<const Command<Owner>> table) : CommandGroup<void (Owner::*)(Call call)>(table) {}
};

// The commands of a group's manifest that no group of this shell carries out.
struct NotCarriedOut {
  explicit constexpr operator bool() const { return false; }
};

// One of the application's own commands (keys without the plugin prefix).
struct AppCommand {
  std::string_view name;
  void (*run)(Call call);
};

// The application's command table; it outlives the application.
using CommandTable = std::span<const AppCommand>;

}  // namespace ulmok::shell
