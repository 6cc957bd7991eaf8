// A command group for backend tests: `plugin:later|echo` is answered from the
// shell's worker pool after a short wait, so that the answer reaches the
// backend from another thread while its loop runs.
#pragma once

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/worker_pool.hpp"

namespace ulmok::shell::test_support {

class LaterGroup final : public Group {
 public:
  static constexpr std::string_view kEchoKey = "plugin:later|echo";

  std::string_view name() const override { return "later"; }
  Result<void> initialize(const Json*, GroupHost& host) override {
    host_ = &host;
    return {};
  }
  std::vector<std::string_view> commands() const override { return {"echo"}; }
  // Answers {"echo": <the call's arguments>}.
  void invoke(Call call) override {
    host_->pool().post([call = std::move(call)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      answeredOn = std::this_thread::get_id();
      const auto* args = std::get_if<Json>(&call.payload());
      call.resolve(Json{{"echo", args != nullptr ? *args : Json()}});
    });
  }

  // The thread of the latest answer.
  static inline std::atomic<std::thread::id> answeredOn{};

 private:
  GroupHost* host_ = nullptr;
};

}  // namespace ulmok::shell::test_support
