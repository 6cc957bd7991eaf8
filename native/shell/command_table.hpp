// Command groups as tables: one line per command, name to handler. The same
// table answers which commands a group has and runs them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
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

// What every table service shares, whatever its class: the names of its
// commands and the search among them. Only the call through the table's
// member functions needs the group's own class.
class NamedTableService : public Service {
 public:
  std::vector<std::string_view> commands() const final;
  bool handles(std::string_view command) const final;

 protected:
  static constexpr std::size_t kNoCommand = static_cast<std::size_t>(-1);

  // A table whose entries begin with their `name` (a standard-layout class:
  // an entry and its first member share an address).
  template <class Entry>
  explicit NamedTableService(std::span<const Entry> entries)
      : entries_(reinterpret_cast<const unsigned char*>(entries.data())),
        count_(entries.size()),
        stride_(sizeof(Entry)) {
    static_assert(std::is_standard_layout_v<Entry> && offsetof(Entry, name) == 0 &&
                  std::is_same_v<decltype(Entry::name), std::string_view>);
  }

  // The index of `command` in the table, or kNoCommand. Groups have a few
  // dozen commands at most: a scan beats a map here.
  std::size_t find(std::string_view command) const;
  static void rejectUnknown(Call call);

 private:
  const std::string_view& nameAt(std::size_t index) const {
    return *reinterpret_cast<const std::string_view*>(entries_ + index * stride_);
  }

  const unsigned char* entries_;
  std::size_t count_;
  std::size_t stride_;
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
class TableService : public NamedTableService {
 public:
  void invoke(Call call) final {
    const std::size_t index = find(call.command());
    if (index == kNoCommand) return rejectUnknown(std::move(call));
    (static_cast<Owner*>(this)->*table_[index].run)(std::move(call));
  }

 protected:
  explicit TableService(std::span<const Command<Owner>> table) : NamedTableService(table), table_(table) {}

 private:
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
