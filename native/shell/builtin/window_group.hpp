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

// Declared ahead because WindowAction holds a pointer to a WindowGroup member, while the group's
// table stores WindowAction by value and so needs that type complete first.
class WindowGroup;

// How the window group carries out a command: a query of the window the call
// names (`query`, or the state `flag`), or a handler of its own (`run`).
struct WindowAction {
  using Query = Result<Json> (*)(const PlatformWindow& window, const Payload& payload, std::string_view command);
  // A plain function pointer: a query sees the window as const and gets no group object, so a
  // command that needs platform_ goes through `run` instead.
  Query query = nullptr;
  // Points at one bool of WindowStates, so a single read through the pointer serves all the
  // yes-or-no commands; is_focused and is_visible differ only in this value.
  bool WindowStates::*flag = nullptr;
  void (WindowGroup::*run)(Call call) = nullptr;

  // CommandGroup tests this in commands() and find(), so an entry whose three pointers are all
  // null stays in the table but does not count as handled: for "hide", find() returns null and
  // handles() gives false. A further kind of action has to join this test, or its commands would
  // drop out the same way.
  explicit constexpr operator bool() const { return query != nullptr || flag != nullptr || run != nullptr; }
};

// Derives from CommandGroup and not from TableGroup because its actions come in three shapes, not
// as one handler type. The base answers commands(), handles() and find() from the table; carrying
// out the entry found is left to the invoke declared here.
class WindowGroup final : public CommandGroup<WindowAction> {
 public:
  // The base keeps a span and copies nothing, which works because kCommands has static storage.
  WindowGroup() : CommandGroup(kCommands) {}
  std::string_view name() const override { return "window"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;
  void invoke(Call call) override;

 private:
  using Query = WindowAction::Query;
  // Answers the entry's query for the window the call names (`label`, else
  // its own), on the UI thread.
  void answer(Call call, const WindowAction& action);

  void getAllWindows(Call call);
  // Bound to internal_toggle_maximize. The plain toggle_maximize has an entry without an action,
  // so find() never returns it.
  void toggleMaximize(Call call);
  // Serves both activity_name and scene_identifier; the call's command() is what tells them apart.
  // With `run` set, both count as handled commands.
  void mobileOnly(Call call);

  // Static so that its address fits Query, as with the queries below. Parameters a query does not
  // use are left unnamed, but they must stay in the signature for the types to match.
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

  // Null until it is set after construction, and not owned: the class has no destructor that would
  // release it.
  Platform* platform_ = nullptr;

 public:
  // Stands last because its initializers name members that must be declared before them. An entry
  // granted by default sets one of the three pointers and leaves the others null. From "center"
  // on, entries carry a name alone, which means no action and Grant::OnRequest. Moving a granted
  // entry changes the order of the default set.
  static constexpr Entry kCommands[] = {
      {"get_all_windows", {.run = &WindowGroup::getAllWindows}, Grant::ByDefault},
      {"scale_factor", {.query = &WindowGroup::scaleFactor}, Grant::ByDefault},
      {"inner_position", {.query = &WindowGroup::innerPosition}, Grant::ByDefault},
      {"outer_position", {.query = &WindowGroup::outerPosition}, Grant::ByDefault},
      {"inner_size", {.query = &WindowGroup::innerSize}, Grant::ByDefault},
      {"outer_size", {.query = &WindowGroup::outerSize}, Grant::ByDefault},
      {"is_fullscreen", {.flag = &WindowStates::fullscreen}, Grant::ByDefault},
      {"is_minimized", {.flag = &WindowStates::minimized}, Grant::ByDefault},
      {"is_maximized", {.flag = &WindowStates::maximized}, Grant::ByDefault},
      {"is_focused", {.flag = &WindowStates::focused}, Grant::ByDefault},
      {"is_decorated", {.flag = &WindowStates::decorated}, Grant::ByDefault},
      {"is_resizable", {.flag = &WindowStates::resizable}, Grant::ByDefault},
      {"is_maximizable", {.flag = &WindowStates::maximizable}, Grant::ByDefault},
      {"is_minimizable", {.flag = &WindowStates::minimizable}, Grant::ByDefault},
      {"is_closable", {.flag = &WindowStates::closable}, Grant::ByDefault},
      {"is_visible", {.flag = &WindowStates::visible}, Grant::ByDefault},
      {"is_enabled", {.flag = &WindowStates::enabled}, Grant::ByDefault},
      {"title", {.query = &WindowGroup::title}, Grant::ByDefault},
      {"current_monitor", {.query = &WindowGroup::currentMonitor}, Grant::ByDefault},
      {"primary_monitor", {.query = &WindowGroup::primaryMonitor}, Grant::ByDefault},
      {"monitor_from_point", {.query = &WindowGroup::monitorFromPoint}, Grant::ByDefault},
      {"available_monitors", {.query = &WindowGroup::availableMonitors}, Grant::ByDefault},
      {"cursor_position", {.query = &WindowGroup::cursorPosition}, Grant::ByDefault},
      {"theme", {.query = &WindowGroup::theme}, Grant::ByDefault},
      {"is_always_on_top", {.flag = &WindowStates::alwaysOnTop}, Grant::ByDefault},
      {"activity_name", {.run = &WindowGroup::mobileOnly}, Grant::ByDefault},
      {"scene_identifier", {.run = &WindowGroup::mobileOnly}, Grant::ByDefault},
      {"internal_toggle_maximize", {.run = &WindowGroup::toggleMaximize}, Grant::ByDefault},
      {"center"},
      {"close"},
      {"create"},
      {"destroy"},
      {"hide"},
      {"maximize"},
      {"minimize"},
      {"request_user_attention"},
      {"set_always_on_bottom"},
      {"set_always_on_top"},
      {"set_background_color"},
      {"set_badge_count"},
      {"set_badge_label"},
      {"set_closable"},
      {"set_content_protected"},
      {"set_cursor_grab"},
      {"set_cursor_icon"},
      {"set_cursor_position"},
      {"set_cursor_visible"},
      {"set_decorations"},
      {"set_effects"},
      {"set_enabled"},
      {"set_focus"},
      {"set_focusable"},
      {"set_fullscreen"},
      {"set_icon"},
      {"set_ignore_cursor_events"},
      {"set_max_size"},
      {"set_maximizable"},
      {"set_min_size"},
      {"set_minimizable"},
      {"set_overlay_icon"},
      {"set_position"},
      {"set_progress_bar"},
      {"set_resizable"},
      {"set_shadow"},
      {"set_simple_fullscreen"},
      {"set_size"},
      {"set_size_constraints"},
      {"set_skip_taskbar"},
      {"set_theme"},
      {"set_title"},
      {"set_title_bar_style"},
      {"set_visible_on_all_workspaces"},
      {"show"},
      {"start_dragging"},
      {"start_resize_dragging"},
      {"toggle_maximize"},
      {"unmaximize"},
      {"unminimize"},
  };
};

// The handlers all take just a Call, so TableGroup's final invoke does the dispatch: for
// "webview_size" it finds the entry, casts itself to WebviewGroup and calls size; for "print" the
// handler is null, so the call is rejected as unknown.
class WebviewGroup final : public TableGroup<WebviewGroup> {
 public:
  WebviewGroup() : TableGroup(kCommands) {}
  std::string_view name() const override { return "webview"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  // Runs `action` on the UI thread for the view the call names (`label`,
  // else its own).
  void withWebview(Call call, Result<Json> (*action)(PlatformWindow& window));
  void getAllWebviews(Call call);
  void position(Call call);
  void size(Call call);
  void toggleDevtools(Call call);

  Platform* platform_ = nullptr;

 public:
  // An entry without a handler holds a null member pointer, which tests false in find().
  static constexpr Command<WebviewGroup> kCommands[] = {
      {"get_all_webviews", &WebviewGroup::getAllWebviews, Grant::ByDefault},
      {"webview_position", &WebviewGroup::position, Grant::ByDefault},
      {"webview_size", &WebviewGroup::size, Grant::ByDefault},
      {"internal_toggle_devtools", &WebviewGroup::toggleDevtools, Grant::ByDefault},
      {"clear_all_browsing_data"},
      {"create_webview"},
      {"create_webview_window"},
      {"print"},
      {"reparent"},
      {"set_webview_auto_resize"},
      {"set_webview_background_color"},
      {"set_webview_focus"},
      {"set_webview_position"},
      {"set_webview_size"},
      {"set_webview_zoom"},
      {"webview_close"},
      {"webview_hide"},
      {"webview_show"},
  };
};

// The monitor whose area holds the physical point, if any.
std::optional<MonitorInfo> monitorAt(const std::vector<MonitorInfo>& monitors, double x, double y);

}  // namespace ulmok::shell
