// The opener service (plugin `opener`): `open_url`, `open_path` and
// `reveal_item_in_dir`, checked against the call's scope and run on the shell's pool,
// and the link-routing page script that turns qualifying link clicks into `open_url`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opener/system_opener.hpp"
#include "shell/command_table.hpp"

namespace ulmok::opener {

inline constexpr std::string_view kOpenerPluginName = "opener";

class OpenerService final : public shell::TableService<OpenerService> {
 public:
  explicit OpenerService(bool linkRouting);
  // With the operating system's openers replaced, for tests.
  OpenerService(bool linkRouting, std::unique_ptr<SystemOpener> system);

  std::string_view name() const override { return kOpenerPluginName; }
  // Reads {"requireLiteralLeadingDot": bool} from the service's settings entry, if any.
  Result<void> initialize(const Json* settings, shell::ServiceHost& host) override;
  std::vector<shell::PageScript> pageScripts() const override;

  const std::optional<bool>& requireLiteralLeadingDot() const { return requireLiteralLeadingDot_; }

 private:
  // Every command runs on the shell's pool: opening waits on the system.
  template <void (OpenerService::*Work)(const shell::Call&) const>
  void onPool(shell::Call call);
  void openUrl(const shell::Call& call) const;
  void openPath(const shell::Call& call) const;
  void revealItems(const shell::Call& call) const;

  static const shell::Command<OpenerService> kCommands[];
  bool linkRouting_;
  std::unique_ptr<SystemOpener> system_;
  std::optional<bool> requireLiteralLeadingDot_;
  shell::WorkerPool* pool_ = nullptr;
};

}  // namespace ulmok::opener
