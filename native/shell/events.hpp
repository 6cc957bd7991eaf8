// The shell's events: named messages with a JSON payload, emitted by pages or
// native code and delivered to the listeners of pages (through a callback the
// page's bridge keeps) and of native code.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::shell {

class Platform;

// What a page can make the bus hold: every listener keeps its event name and
// target, and every emit builds a statement per listener that hears it. Names
// of the shell's own events are under 30 characters and labels are short; a
// page with hundreds of listeners is already unusual.
inline constexpr std::size_t kMaxEventNameLength = 256;  // also a listener's target
inline constexpr std::size_t kMaxListenersPerPage = 1024;

// Letters, digits, "-", "/", ":" and "_"; never empty, at most
// kMaxEventNameLength characters.
bool isValidEventName(std::string_view name);

// The refusal of a listener past kMaxListenersPerPage.
Error tooManyListeners();

// The events the shell itself emits to a window's label. Payloads are in
// docs/commands.md.
namespace window_events {
inline constexpr std::string_view kResized = "ulmok://resized";
inline constexpr std::string_view kMoved = "ulmok://moved";
inline constexpr std::string_view kFocusChanged = "ulmok://focus-changed";
inline constexpr std::string_view kThemeChanged = "ulmok://theme-changed";
inline constexpr std::string_view kScaleChanged = "ulmok://scale-changed";
inline constexpr std::string_view kCloseRequested = "ulmok://close-requested";
inline constexpr std::string_view kDragEnter = "ulmok://drag-enter";
inline constexpr std::string_view kDragOver = "ulmok://drag-over";
inline constexpr std::string_view kDragDrop = "ulmok://drag-drop";
inline constexpr std::string_view kDragLeave = "ulmok://drag-leave";
}  // namespace window_events

// What a listener receives.
struct EventMessage {
  std::string event;
  Json payload;
  std::optional<std::string> target;  // the label of emit_to, none for emit
};

class EventBus {
 public:
  using NativeListener = std::function<void(const EventMessage&)>;

  explicit EventBus(Platform& platform);

  // A page listener in the view `webview` for events named `event` emitted
  // to everyone, or to a label that is `target` or its window or view.
  // `handler` is the callback id the page's bridge handed out. Returns the
  // listener's id; none when the view already has kMaxListenersPerPage
  // listeners (of either kind).
  std::optional<std::uint32_t> listen(std::string event, std::string target, std::string webview,
                                      std::uint64_t handler);
  // Only the view that registered a listener can remove it; false when no
  // such listener is there.
  bool unlisten(std::string_view event, std::uint32_t id, std::string_view webview);

  // Application listeners of a page: they hear only emitToApp, and are named
  // by their handler's callback id. Counted with the page's other listeners:
  // false past the limit.
  bool listenApp(std::string event, std::string webview, std::uint64_t handler);
  bool unlistenApp(std::string_view event, std::uint64_t handler, std::string_view webview);

  // Native listeners, called on the emitting thread outside any lock. Like a
  // page's, they hear every emit, and emit_to when it names their target
  // (without a target, every emit_to).
  std::uint32_t listenNative(std::string event, std::optional<std::string> target, NativeListener listener);
  void unlistenNative(std::uint32_t id);

  // From any thread; page deliveries happen on the UI thread, in order.
  void emit(std::string_view event, const Json& payload);
  void emitTo(std::string_view target, std::string_view event, const Json& payload);
  void emitToApp(std::string_view event, const Json& payload);

  // Everything that belonged to the page on display in `webview`.
  void dropPage(std::string_view webview);

  // Listeners of pages now registered (for tests and diagnostics).
  std::size_t pageListenerCount() const;

  // The statement a page runs to hand `message` to its callback `handler`.
  static std::string deliveryStatement(std::uint64_t handler, std::uint32_t listenerId, const EventMessage& message);

 private:
  enum class Kind { Event, App };
  struct PageListener {
    Kind kind;
    std::uint32_t id;
    std::string event;
    std::string target;
    std::string webview;
    std::uint64_t handler;
  };
  struct NativeEntry {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> target;
    NativeListener listener;
  };

  void deliver(const EventMessage& message, Kind kind);
  // The new listener's id, or none past the limit.
  std::optional<std::uint32_t> addPageListener(Kind kind, std::string event, std::string target, std::string webview,
                                               std::uint64_t handler);

  Platform& platform_;
  mutable std::mutex mutex_;
  std::uint32_t nextId_ = 1;
  std::vector<PageListener> pages_;
  std::vector<NativeEntry> natives_;
};

}  // namespace ulmok::shell
