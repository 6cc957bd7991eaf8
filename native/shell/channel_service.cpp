/*
 * Passes queued JSON values to a page: push stores one under an id, and invoke checks the id a
 * call carries, removes the value and resolves with it. Both reach the map under the same mutex.
 */
#include "shell/channel_service.hpp"

#include "shell/bridge.hpp"
#include "support/args.hpp"

namespace ulmok::shell {

std::string_view ChannelService::name() const { return kChannelPluginName; }

Result<void> ChannelService::initialize(const Json*, ServiceHost&) { return {}; }

std::vector<std::string_view> ChannelService::commands() const { return {"fetch"}; }

void ChannelService::push(std::uint64_t id, Json data) {
  std::lock_guard lock(mutex_);
  pending_[id] = std::move(data);
}

void ChannelService::invoke(Call call) {
  const Payload& payload = call.payload();
  const Json* record = std::get_if<Json>(&payload);
  // Stays null when the payload is not JSON, not an object or has no id, so all three give the
  // missing-key message.
  const Json* id = record != nullptr && record->is_object() && record->contains("id") ? &(*record)["id"] : nullptr;
  // A negative or fractional id such as -1 or 1.5 is refused here, before the conversion below.
  if (id == nullptr || !id->is_number_unsigned()) {
    const std::string detail = id == nullptr ? "command fetch missing required key id"
                                             : "invalid type: " + args::describe(*id) + ", expected u64";
    call.reject(args::invalidArgs("fetch", "id", detail));
    return;
  }
  const auto key = id->get<std::uint64_t>();
  Json data;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(key);
    if (it == pending_.end()) {
      call.reject("channel data not found for id " + std::to_string(key));
      return;
    }
    data = std::move(it->second);
    pending_.erase(it);
  }
  // Answers after the lock is released, so a push need not wait for it.
  call.resolve(std::move(data));
}

}  // namespace ulmok::shell
