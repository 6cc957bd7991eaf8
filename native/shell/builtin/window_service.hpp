// The shell's window and webview queries (plugins "window" and "webview"):
// what a page may learn of the windows, their views and the monitors, and
// the two internal toggles (maximize, developer tools). Every command runs
// on the UI thread; the results are described in docs/commands.md.
#pragma once

#include <string_view>

#include "shell/command_table.hpp"
#include "shell/platform_window.hpp"

namespace ulmok::shell {

inline constexpr std::string_view kWindowNotFound = "window not found";
inline constexpr std::string_view kWebviewNotFound = "webview not found";

class WindowService final : public TableService<WindowService> {
 public:
  WindowService() : TableService(kCommands) {}
  std::string_view name() const override { return "window"; }
  Result<void> initialize(const Json* settings, ServiceHost& host) override;

 private:
  using Query = Result<Json> (*)(const PlatformWindow& window, const Payload& payload, std::string_view command);
  // Answers `query` for the window the call names (`label`, else its own).
  void answer(Call call, Query query);
  template <Query query>
  void run(Call call) {
    answer(std::move(call), query);
  }
  template <bool WindowStates::*flag>
  void state(Call call) {
    answer(std::move(call), [](const PlatformWindow& window, const Payload&, std::string_view) -> Result<Json> {
      return Json(window.states().*flag);
    });
  }

  void getAllWindows(Call call);
  void toggleMaximize(Call call);
  void mobileOnly(Call call);

  static Result<Json> title(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> scaleFactor(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> innerPosition(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> outerPosition(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> innerSize(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> outerSize(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> theme(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> cursorPosition(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> currentMonitor(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> primaryMonitor(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> availableMonitors(const PlatformWindow& window, const Payload&, std::string_view);
  static Result<Json> monitorFromPoint(const PlatformWindow& window, const Payload& payload, std::string_view command);

  PlatformRegistry* platform_ = nullptr;

 public:
  static constexpr Command<WindowService> kCommands[] = {
      {"activity_name", &WindowService::mobileOnly},
      {"available_monitors", &WindowService::run<&WindowService::availableMonitors>},
      {"current_monitor", &WindowService::run<&WindowService::currentMonitor>},
      {"cursor_position", &WindowService::run<&WindowService::cursorPosition>},
      {"get_all_windows", &WindowService::getAllWindows},
      {"inner_position", &WindowService::run<&WindowService::innerPosition>},
      {"inner_size", &WindowService::run<&WindowService::innerSize>},
      {"internal_toggle_maximize", &WindowService::toggleMaximize},
      {"is_always_on_top", &WindowService::state<&WindowStates::alwaysOnTop>},
      {"is_closable", &WindowService::state<&WindowStates::closable>},
      {"is_decorated", &WindowService::state<&WindowStates::decorated>},
      {"is_enabled", &WindowService::state<&WindowStates::enabled>},
      {"is_focused", &WindowService::state<&WindowStates::focused>},
      {"is_fullscreen", &WindowService::state<&WindowStates::fullscreen>},
      {"is_maximizable", &WindowService::state<&WindowStates::maximizable>},
      {"is_maximized", &WindowService::state<&WindowStates::maximized>},
      {"is_minimizable", &WindowService::state<&WindowStates::minimizable>},
      {"is_minimized", &WindowService::state<&WindowStates::minimized>},
      {"is_resizable", &WindowService::state<&WindowStates::resizable>},
      {"is_visible", &WindowService::state<&WindowStates::visible>},
      {"monitor_from_point", &WindowService::run<&WindowService::monitorFromPoint>},
      {"outer_position", &WindowService::run<&WindowService::outerPosition>},
      {"outer_size", &WindowService::run<&WindowService::outerSize>},
      {"primary_monitor", &WindowService::run<&WindowService::primaryMonitor>},
      {"scale_factor", &WindowService::run<&WindowService::scaleFactor>},
      {"scene_identifier", &WindowService::mobileOnly},
      {"theme", &WindowService::run<&WindowService::theme>},
      {"title", &WindowService::run<&WindowService::title>},
  };
};

class WebviewService final : public TableService<WebviewService> {
 public:
  WebviewService() : TableService(kCommands) {}
  std::string_view name() const override { return "webview"; }
  Result<void> initialize(const Json* settings, ServiceHost& host) override;

 private:
  // Runs `action` on the UI thread for the view the call names (`label`,
  // else its own).
  void withWebview(Call call, Result<Json> (*action)(PlatformWindow& window));
  void getAllWebviews(Call call);
  void position(Call call);
  void size(Call call);
  void toggleDevtools(Call call);

  PlatformRegistry* platform_ = nullptr;

 public:
  static constexpr Command<WebviewService> kCommands[] = {
      {"get_all_webviews", &WebviewService::getAllWebviews},
      {"internal_toggle_devtools", &WebviewService::toggleDevtools},
      {"webview_position", &WebviewService::position},
      {"webview_size", &WebviewService::size},
  };
};

// The monitor whose area holds the physical point, if any.
std::optional<MonitorInfo> monitorAt(const std::vector<MonitorInfo>& monitors, double x, double y);

}  // namespace ulmok::shell
