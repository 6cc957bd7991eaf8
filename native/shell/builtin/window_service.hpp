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

class WindowService;

// One command of the window group: a query of the window the call names
// (`query`, or the state `flag`), or a handler of its own (`run`).
struct WindowCommand {
  using Query = Result<Json> (*)(const PlatformWindow& window, const Payload& payload, std::string_view command);
  std::string_view name;
  Query query = nullptr;
  bool WindowStates::*flag = nullptr;
  void (WindowService::*run)(Call call) = nullptr;
};

class WindowService final : public NamedTableService {
 public:
  WindowService() : NamedTableService(std::span<const Entry>(kCommands)) {}
  std::string_view name() const override { return "window"; }
  Result<void> initialize(const Json* settings, ServiceHost& host) override;
  void invoke(Call call) override;

 private:
  using Query = WindowCommand::Query;
  using Entry = WindowCommand;
  // Answers the entry's query for the window the call names (`label`, else
  // its own), on the UI thread.
  void answer(Call call, const Entry& entry);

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
  static constexpr Entry kCommands[] = {
      {.name = "activity_name", .run = &WindowService::mobileOnly},
      {.name = "available_monitors", .query = &WindowService::availableMonitors},
      {.name = "current_monitor", .query = &WindowService::currentMonitor},
      {.name = "cursor_position", .query = &WindowService::cursorPosition},
      {.name = "get_all_windows", .run = &WindowService::getAllWindows},
      {.name = "inner_position", .query = &WindowService::innerPosition},
      {.name = "inner_size", .query = &WindowService::innerSize},
      {.name = "internal_toggle_maximize", .run = &WindowService::toggleMaximize},
      {.name = "is_always_on_top", .flag = &WindowStates::alwaysOnTop},
      {.name = "is_closable", .flag = &WindowStates::closable},
      {.name = "is_decorated", .flag = &WindowStates::decorated},
      {.name = "is_enabled", .flag = &WindowStates::enabled},
      {.name = "is_focused", .flag = &WindowStates::focused},
      {.name = "is_fullscreen", .flag = &WindowStates::fullscreen},
      {.name = "is_maximizable", .flag = &WindowStates::maximizable},
      {.name = "is_maximized", .flag = &WindowStates::maximized},
      {.name = "is_minimizable", .flag = &WindowStates::minimizable},
      {.name = "is_minimized", .flag = &WindowStates::minimized},
      {.name = "is_resizable", .flag = &WindowStates::resizable},
      {.name = "is_visible", .flag = &WindowStates::visible},
      {.name = "monitor_from_point", .query = &WindowService::monitorFromPoint},
      {.name = "outer_position", .query = &WindowService::outerPosition},
      {.name = "outer_size", .query = &WindowService::outerSize},
      {.name = "primary_monitor", .query = &WindowService::primaryMonitor},
      {.name = "scale_factor", .query = &WindowService::scaleFactor},
      {.name = "scene_identifier", .run = &WindowService::mobileOnly},
      {.name = "theme", .query = &WindowService::theme},
      {.name = "title", .query = &WindowService::title},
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
