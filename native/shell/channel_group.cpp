/*
 * Hands JSON values from native code to a page: push stores a value under an id, and the page's
 * fetch command takes it out and resolves with it. One mutex guards the map for both sides.
 */
#include "shell/channel_group.hpp"

#include <cstdint>

#include "shell/bridge.hpp"
#include "support/args.hpp"
#include "support/text.hpp"

namespace ulmok::shell {

std::string_view ChannelGroup::name() const { return kChannelPluginName; }

Result<void> ChannelGroup::initialize(const Json*, GroupHost&) { return {}; }

ChannelGroup::ChannelGroup() : TableGroup(kCommands) {}

void ChannelGroup::push(std::uint64_t id, Json data) {
  std::lock_guard lock(mutex_);
  // A second push under an id not yet fetched replaces the first value.
  pending_[id] = std::move(data);
}

void ChannelGroup::fetch(Call call) {
  auto id = args::requiredUnsigned(call.payload(), "fetch", "id", UINT64_MAX, "u64");
  if (!id) {
    call.reject(id.error());
    return;
  }
  const std::uint64_t key = *id;
  Json data;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(key);
    if (it == pending_.end()) {
      call.reject(concat({"channel data not found for id ", key}));
      return;
    }
    // Taking the entry out makes a repeated fetch of the id fail.
    data = std::move(it->second);
    pending_.erase(it);
  }
  call.resolve(std::move(data));
}

}  // namespace ulmok::shell
