// The shell's internal channel mechanism: pages fetch data that native code
// queued for them under a channel id.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "shell/service.hpp"

namespace ulmok::shell {

class ChannelService final : public Service {
 public:
  std::string_view name() const override;
  Result<void> initialize(const Json* settings, ServiceHost& host) override;
  std::vector<std::string_view> commands() const override;
  void invoke(Call call) override;

  // Queues `data` for the page to fetch once under `id`.
  void push(std::uint64_t id, Json data);

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, Json> pending_;
};

}  // namespace ulmok::shell
