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
  // Answers the query of kQueries that bears the call's command name.
  void query(Call call);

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
  // The flag of kStates that bears the command's name.
  static Result<Json> state(const PlatformWindow& window, const Payload&, std::string_view command);

  struct QueryEntry {
    std::string_view name;
    Query query;
  };
  static constexpr QueryEntry kQueries[] = {
      {"available_monitors", &WindowService::availableMonitors},
      {"current_monitor", &WindowService::currentMonitor},
      {"cursor_position", &WindowService::cursorPosition},
      {"inner_position", &WindowService::innerPosition},
      {"inner_size", &WindowService::innerSize},
      {"is_always_on_top", &WindowService::state},
      {"is_closable", &WindowService::state},
      {"is_decorated", &WindowService::state},
      {"is_enabled", &WindowService::state},
      {"is_focused", &WindowService::state},
      {"is_fullscreen", &WindowService::state},
      {"is_maximizable", &WindowService::state},
      {"is_maximized", &WindowService::state},
      {"is_minimizable", &WindowService::state},
      {"is_minimized", &WindowService::state},
      {"is_resizable", &WindowService::state},
      {"is_visible", &WindowService::state},
      {"monitor_from_point", &WindowService::monitorFromPoint},
      {"outer_position", &WindowService::outerPosition},
      {"outer_size", &WindowService::outerSize},
      {"primary_monitor", &WindowService::primaryMonitor},
      {"scale_factor", &WindowService::scaleFactor},
      {"theme", &WindowService::theme},
      {"title", &WindowService::title},
  };
  struct StateEntry {
    std::string_view name;
    bool WindowStates::*flag;
  };
  static constexpr StateEntry kStates[] = {
      {"is_always_on_top", &WindowStates::alwaysOnTop}, {"is_closable", &WindowStates::closable},
      {"is_decorated", &WindowStates::decorated},       {"is_enabled", &WindowStates::enabled},
      {"is_focused", &WindowStates::focused},           {"is_fullscreen", &WindowStates::fullscreen},
      {"is_maximizable", &WindowStates::maximizable},   {"is_maximized", &WindowStates::maximized},
      {"is_minimizable", &WindowStates::minimizable},   {"is_minimized", &WindowStates::minimized},
      {"is_resizable", &WindowStates::resizable},       {"is_visible", &WindowStates::visible},
  };

  PlatformRegistry* platform_ = nullptr;

 public:
  static constexpr Command<WindowService> kCommands[] = {
      {"activity_name", &WindowService::mobileOnly},
      {"available_monitors", &WindowService::query},
      {"current_monitor", &WindowService::query},
      {"cursor_position", &WindowService::query},
      {"get_all_windows", &WindowService::getAllWindows},
      {"inner_position", &WindowService::query},
      {"inner_size", &WindowService::query},
      {"internal_toggle_maximize", &WindowService::toggleMaximize},
      {"is_always_on_top", &WindowService::query},
      {"is_closable", &WindowService::query},
      {"is_decorated", &WindowService::query},
      {"is_enabled", &WindowService::query},
      {"is_focused", &WindowService::query},
      {"is_fullscreen", &WindowService::query},
      {"is_maximizable", &WindowService::query},
      {"is_maximized", &WindowService::query},
      {"is_minimizable", &WindowService::query},
      {"is_minimized", &WindowService::query},
      {"is_resizable", &WindowService::query},
      {"is_visible", &WindowService::query},
      {"monitor_from_point", &WindowService::query},
      {"outer_position", &WindowService::query},
      {"outer_size", &WindowService::query},
      {"primary_monitor", &WindowService::query},
      {"scale_factor", &WindowService::query},
      {"scene_identifier", &WindowService::mobileOnly},
      {"theme", &WindowService::query},
      {"title", &WindowService::query},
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
