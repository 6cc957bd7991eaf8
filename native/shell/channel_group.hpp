// The shell's internal channel mechanism: pages fetch data that native code
// queued for them under a channel id.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "shell/command_table.hpp"

namespace ulmok::shell {

class ChannelGroup final : public TableGroup<ChannelGroup> {
 public:
  ChannelGroup();
  std::string_view name() const override;
  Result<void> initialize(const Json* settings, GroupHost& host) override;

  // Queues `data` for the page to fetch once under `id`.
  void push(std::uint64_t id, Json data);

 private:
  void fetch(Call call);

  std::mutex mutex_;
  std::map<std::uint64_t, Json> pending_;

 public:
  // The internal channel is not a manifest's: no permission names it.
  static constexpr Command<ChannelGroup> kCommands[] = {{"fetch", &ChannelGroup::fetch}};
};

}  // namespace ulmok::shell
