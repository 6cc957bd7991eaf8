// The opener group (plugin `opener`): `open_url`, `open_path` and
// `reveal_item_in_dir`, checked against the call's scope and run on the shell's pool,
// and the link-routing page script that turns qualifying link clicks into `open_url`.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opener/system_opener.hpp"
#include "shell/command_table.hpp"

namespace ulmok::opener {

inline constexpr std::string_view kOpenerPluginName = "opener";

// What pages can make the opener start: each program started, and each
// file-manager window asked for, is one start. A person opens a link or two
// at a time, and a reveal of one selection shows one folder or a few; more
// than that in one call or one second is a page run amok, and every start
// is a process or a window on the user's desktop. The second's allowance is
// the program's, for all its pages together: so also each page's.
inline constexpr std::size_t kMaxStartsPerCall = 4;
inline constexpr std::size_t kMaxStartsPerSecond = 4;
static_assert(kMaxStartsPerCall <= kMaxStartsPerSecond, "a call may take the whole allowance");

class OpenerGroup final : public shell::TableGroup<OpenerGroup> {
 public:
  explicit OpenerGroup(bool linkRouting);
  using Clock = std::chrono::steady_clock::time_point (*)();
  // With the operating system's openers, and the clock, replaced, for tests.
  OpenerGroup(bool linkRouting, std::unique_ptr<SystemOpener> system, Clock clock = &std::chrono::steady_clock::now);

  std::string_view name() const override { return kOpenerPluginName; }
  // Reads {"requireLiteralLeadingDot": bool} from the group's settings entry, if any.
  Result<void> initialize(const Json* settings, shell::GroupHost& host) override;
  std::vector<shell::PageScript> pageScripts() const override;

  const std::optional<bool>& requireLiteralLeadingDot() const { return requireLiteralLeadingDot_; }

 private:
  // Every command runs on the shell's pool: opening waits on the system.
  template <void (OpenerGroup::*Work)(const shell::Call&) const>
  void onPool(shell::Call call);
  void openUrl(const shell::Call& call) const;
  void openPath(const shell::Call& call) const;
  void revealItems(const shell::Call& call) const;
  // Counts `count` starts (1 to kMaxStartsPerCall) now, or rejects the call
  // when they would make more than kMaxStartsPerSecond within one second.
  bool startRefused(const shell::Call& call, std::size_t count) const;

  bool linkRouting_;
  std::unique_ptr<SystemOpener> system_;
  std::optional<bool> requireLiteralLeadingDot_;
  shell::WorkerPool* pool_ = nullptr;
  Clock clock_;
  mutable std::mutex startsMutex_;
  // The times of the last kMaxStartsPerSecond starts, oldest first.
  mutable std::array<std::chrono::steady_clock::time_point, kMaxStartsPerSecond> lastStarts_;

 public:
  static constexpr shell::Command<OpenerGroup> kCommands[] = {
      {"open_url", &OpenerGroup::onPool<&OpenerGroup::openUrl>, shell::Grant::ByDefault},
      {"reveal_item_in_dir", &OpenerGroup::onPool<&OpenerGroup::revealItems>, shell::Grant::ByDefault},
      {"open_path", &OpenerGroup::onPool<&OpenerGroup::openPath>},
  };
};

}  // namespace ulmok::opener
