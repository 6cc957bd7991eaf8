/*
 * Answers the window and webview commands about the platform's windows. A call picks its target by
 * its `label` argument or else by the caller's own label, then moves to the UI thread, where the
 * label is looked up and the window is queried or changed. WindowGroup finds each command in its
 * table, whose entry holds a complete handler, a state flag or a query; WebviewGroup sends its
 * commands for a single view through withWebview. The two listing commands answer directly from
 * the platform's labels. Both groups need initialize first, which stores the platform pointer.
 */
#include "shell/builtin/window_group.hpp"

#include "support/args.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

// No monitor is a normal answer, sent as null rather than as an error.
Json optionalMonitor(const std::optional<MonitorInfo>& monitor) { return monitor ? toJson(*monitor) : Json(nullptr); }

// The `label` argument, else the caller's own label.
Result<std::string> labelOf(const Call& call, const std::string& own) {
  // A failed read is passed on instead of falling back to the caller's label, so a bad argument
  // does not act on the caller's window by mistake.
  auto label = args::optionalString(call.payload(), call.command(), "label");
  if (!label) return Error{label.failure()};
  return label->value_or(own);
}

}  // namespace

// The first monitor in list order that contains the point, so overlapping areas go to the earlier
// one. The point must be in the same coordinates as the monitors' positions and sizes.
std::optional<MonitorInfo> monitorAt(const std::vector<MonitorInfo>& monitors, double x, double y) {
  for (const auto& monitor : monitors) {
    const double left = monitor.position.x;
    const double top = monitor.position.y;
    // Left and top edges belong to the monitor, right and bottom edges do not. With 1920 wide
    // monitors at x 0 and 1920, the point x = 1919.5 is on the first and x = 1920 on the second
    // only.
    if (x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height) return monitor;
  }
  return std::nullopt;
}

// --- window -----------------------------------------------------------------

Result<void> WindowGroup::initialize(const Json*, GroupHost& host) {
  platform_ = &host.platform();
  return {};
}

void WindowGroup::invoke(Call call) {
  const Entry* entry = find(call.command());
  if (entry == nullptr) return rejectUnknown(std::move(call));
  // A `run` handler takes over the whole call, including its label and any change of thread.
  // Without one, the entry must hold a flag or a query for answer to use.
  if (entry->action.run != nullptr) return (this->*entry->action.run)(std::move(call));
  answer(std::move(call), entry->action);
}

// Shared path of the commands that only read a window: it is held as const, so a command that
// changes one needs a handler of its own, like toggleMaximize.
void WindowGroup::answer(Call call, const WindowAction& action) {
  auto label = labelOf(call, call.caller().windowLabel);
  if (!label) {
    call.reject(label.failure());
    return;
  }
  // The label travels to the UI thread rather than a window pointer, since the window may close
  // before this runs. `action` is captured by reference, so the table entry it belongs to must
  // outlive the posted work.
  platform_->runOnUiThread([platform = platform_, call = std::move(call), label = std::move(*label), &action] {
    rejectOnThrow(call, [&] {
      const PlatformWindow* window = platform->findWindow(label);
      if (window == nullptr) {
        call.reject(makeError(std::string(kWindowNotFound)));
        return;
      }
      // `flag` is a pointer to a member of WindowStates, so a yes or no command needs no function,
      // just the member to read. It is checked before `query`, which is called only when there is
      // no flag.
      if (action.flag != nullptr) {
        call.resolve(Json(window->states().*action.flag));
      } else {
        call.settle(action.query(*window, call.payload(), call.command()));
      }
    });
  });
}

void WindowGroup::getAllWindows(Call call) {
  Json labels = Json::array();
  for (const auto& [window, webview] : platform_->labels()) labels.push_back(window);
  call.resolve(std::move(labels));
}

// Does its own lookup instead of going through answer, because it needs a window it may change.
void WindowGroup::toggleMaximize(Call call) {
  auto label = labelOf(call, call.caller().windowLabel);
  if (!label) {
    call.reject(label.failure());
    return;
  }
  platform_->runOnUiThread([platform = platform_, call = std::move(call), label = std::move(*label)] {
    rejectOnThrow(call, [&] {
      PlatformWindow* window = platform->findWindow(label);
      if (window == nullptr) {
        call.reject(makeError(std::string(kWindowNotFound)));
        return;
      }
      // A window the user could not maximize stays as it is.
      const WindowStates states = window->states();
      // Both states are required; a maximizable window of fixed size is left alone. The call still
      // resolves with null, so the page cannot tell from the answer whether anything changed.
      if (states.maximizable && states.resizable) window->toggleMaximize();
      call.resolve(nullptr);
    });
  });
}

// Takes the name in the message from the call, so one handler can stand behind several table
// entries.
void WindowGroup::mobileOnly(Call call) {
  call.reject(makeError(concat({"`", call.command(), "` exists only on the mobile platforms"})));
}

Result<Json> WindowGroup::title(const PlatformWindow& window, const Payload&, std::string_view) {
  return Json(window.title());
}

Result<Json> WindowGroup::scaleFactor(const PlatformWindow& window, const Payload&, std::string_view) {
  return Json(window.scaleFactor());
}

Result<Json> WindowGroup::innerPosition(const PlatformWindow& window, const Payload&, std::string_view) {
  return toJson(window.innerPosition());
}

Result<Json> WindowGroup::outerPosition(const PlatformWindow& window, const Payload&, std::string_view) {
  return toJson(window.outerPosition());
}

Result<Json> WindowGroup::innerSize(const PlatformWindow& window, const Payload&, std::string_view) {
  return toJson(window.innerSize());
}

Result<Json> WindowGroup::outerSize(const PlatformWindow& window, const Payload&, std::string_view) {
  return toJson(window.outerSize());
}

Result<Json> WindowGroup::theme(const PlatformWindow& window, const Payload&, std::string_view) {
  return Json(std::string(themeName(window.theme())));
}

Result<Json> WindowGroup::cursorPosition(const PlatformWindow& window, const Payload&, std::string_view) {
  return toJson(window.cursorPosition());
}

Result<Json> WindowGroup::currentMonitor(const PlatformWindow& window, const Payload&, std::string_view) {
  return optionalMonitor(window.currentMonitor());
}

Result<Json> WindowGroup::primaryMonitor(const PlatformWindow& window, const Payload&, std::string_view) {
  return optionalMonitor(window.primaryMonitor());
}

Result<Json> WindowGroup::availableMonitors(const PlatformWindow& window, const Payload&, std::string_view) {
  // Stays an empty array, not null, when the window reports no monitors.
  Json monitors = Json::array();
  for (const auto& monitor : window.availableMonitors()) monitors.push_back(toJson(monitor));
  return monitors;
}

Result<Json> WindowGroup::monitorFromPoint(const PlatformWindow& window, const Payload& payload,
                                           std::string_view command) {
  // Each ULMOK_TRY returns the failure at once, so a call with both numbers bad reports x.
  ULMOK_TRY(const double x, args::requiredNumber(payload, command, "x"));
  ULMOK_TRY(const double y, args::requiredNumber(payload, command, "y"));
  // A point outside every monitor, such as one in a gap between them, is answered with null.
  return optionalMonitor(monitorAt(window.availableMonitors(), x, y));
}

// --- webview ----------------------------------------------------------------

Result<void> WebviewGroup::initialize(const Json*, GroupHost& host) {
  platform_ = &host.platform();
  return {};
}

// Runs `action` on the UI thread for the view the call names, by default the caller's webview
// rather than its window. `action` is a plain function pointer, so the lambdas passed in cannot
// capture anything and must work from the window alone.
void WebviewGroup::withWebview(Call call, Result<Json> (*action)(PlatformWindow& window)) {
  auto label = labelOf(call, call.caller().webviewLabel);
  if (!label) {
    call.reject(label.failure());
    return;
  }
  platform_->runOnUiThread([platform = platform_, call = std::move(call), label = std::move(*label), action] {
    rejectOnThrow(call, [&] {
      // Looked up by the webview's label, yet what comes back is the PlatformWindow, which is why
      // the actions read viewPosition and viewSize from a window.
      PlatformWindow* window = platform->findWebview(label);
      if (window == nullptr) {
        call.reject(makeError(std::string(kWebviewNotFound)));
        return;
      }
      call.settle(action(*window));
    });
  });
}

void WebviewGroup::getAllWebviews(Call call) {
  Json views = Json::array();
  for (const auto& [window, webview] : platform_->labels()) {
    // Each view is listed with the label of its window, because the two labels are separate names.
    views.push_back(Json{{"label", webview}, {"windowLabel", window}});
  }
  call.resolve(std::move(views));
}

void WebviewGroup::position(Call call) {
  withWebview(std::move(call), [](PlatformWindow& window) -> Result<Json> { return toJson(window.viewPosition()); });
}

void WebviewGroup::size(Call call) {
  withWebview(std::move(call), [](PlatformWindow& window) -> Result<Json> { return toJson(window.viewSize()); });
}

void WebviewGroup::toggleDevtools(Call call) {
  withWebview(std::move(call), [](PlatformWindow& window) -> Result<Json> {
    // Where the view's developer tools are off, the toggle does nothing.
    if (window.developerToolsEnabled()) window.toggleDeveloperTools();
    // Null is the answer in both cases, so a page is not told whether the tools were toggled.
    return Json(nullptr);
  });
}

}  // namespace ulmok::shell
