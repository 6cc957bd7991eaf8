// The shell's event commands (plugin "event"): pages listen to named events
// and emit them, to everyone or to one window or webview, over the shell's
// event bus. Arguments and results are described in docs/commands.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/command_table.hpp"
#include "shell/events.hpp"

namespace ulmok::shell {

namespace event_args {
// The `event` member: a valid event name.
Result<std::string> eventName(const Payload& payload, std::string_view command);
// A callback id the page's bridge handed out (a safe integer of script).
Result<std::uint64_t> callbackId(const Payload& payload, std::string_view command, std::string_view key);
}  // namespace event_args

class EventGroup final : public TableGroup<EventGroup> {
 public:
  EventGroup() : TableGroup(kCommands) {}
  std::string_view name() const override { return "event"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  void listen(Call call);
  void unlisten(Call call);
  void emit(Call call);
  void emitTo(Call call);

  EventBus* events_ = nullptr;

 public:
  static constexpr Command<EventGroup> kCommands[] = {
      {"listen", &EventGroup::listen, Grant::ByDefault},
      {"unlisten", &EventGroup::unlisten, Grant::ByDefault},
      {"emit", &EventGroup::emit, Grant::ByDefault},
      {"emit_to", &EventGroup::emitTo, Grant::ByDefault},
  };
};

}  // namespace ulmok::shell
