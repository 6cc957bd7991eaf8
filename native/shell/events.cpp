/*
 * Keeps page listeners and native listeners in two tables under one mutex, and turns each emit
 * into calls made after that lock is released. The emit functions differ only in the kind and
 * target they pass to deliver, which matches listeners while locked and copies out callbacks and
 * ready-made statements. Native callbacks then run on the emitting thread, and page statements go
 * to the UI thread as one task. Event and application listeners of pages share a table, the ids
 * and the limit; their kind keeps them apart.
 */
#include "shell/events.hpp"

#include <algorithm>
#include <map>

#include "shell/platform_window.hpp"
#include "support/json.hpp"

namespace ulmok::shell {

// Compares plain ASCII ranges, so the locale has no say and a byte of a multi-byte UTF-8 character
// is refused. A name of 256 bytes passes, one of 257 does not.
bool isValidEventName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

EventBus::EventBus(Platform& platform) : platform_(platform) {}

Error tooManyListeners() {
  // Changing the limit stops the build here until the number in the text is changed too.
  static_assert(kMaxListenersPerPage == 1024, "the text names the limit");
  return makeError("too many event listeners: remove some before adding more (at most 1024 per page)");
}

std::optional<std::uint32_t> EventBus::addPageListener(Kind kind, std::string event, std::string target,
                                                       std::string webview, std::uint64_t handler) {
  // Counting and adding happen under one lock, so two threads cannot both take a view's last
  // place.
  const std::lock_guard lock(mutex_);
  std::size_t held = 0;
  for (const auto& listener : pages_) held += listener.webview == webview;
  // With 1023 held the listener is added; with 1024 it is refused before an id is used up.
  if (held >= kMaxListenersPerPage) return std::nullopt;
  const std::uint32_t id = nextId_++;
  pages_.push_back(PageListener{kind, id, std::move(event), std::move(target), std::move(webview), handler});
  return id;
}

std::optional<std::uint32_t> EventBus::listen(std::string event, std::string target, std::string webview,
                                              std::uint64_t handler) {
  return addPageListener(Kind::Event, std::move(event), std::move(target), std::move(webview), handler);
}

bool EventBus::unlisten(std::string_view event, std::uint32_t id, std::string_view webview) {
  const std::lock_guard lock(mutex_);
  const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const PageListener& listener) {
    return listener.kind == Kind::Event && listener.id == id && listener.event == event && listener.webview == webview;
  });
  if (it == pages_.end()) return false;
  pages_.erase(it);
  return true;
}

// The id is dropped, since unlistenApp finds the entry by its handler. The empty target is never
// compared: emitToApp sends no target.
bool EventBus::listenApp(std::string event, std::string webview, std::uint64_t handler) {
  return addPageListener(Kind::App, std::move(event), std::string(), std::move(webview), handler).has_value();
}

bool EventBus::unlistenApp(std::string_view event, std::uint64_t handler, std::string_view webview) {
  const std::lock_guard lock(mutex_);
  const auto before = pages_.size();
  // Removes every match: a handler registered twice for one event goes with a single call.
  std::erase_if(pages_, [&](const PageListener& listener) {
    return listener.kind == Kind::App && listener.handler == handler && listener.event == event &&
           listener.webview == webview;
  });
  return pages_.size() != before;
}

std::uint32_t EventBus::listenNative(std::string event, std::optional<std::string> target, NativeListener listener) {
  const std::lock_guard lock(mutex_);
  const std::uint32_t id = nextId_++;
  natives_.push_back(NativeEntry{id, std::move(event), std::move(target), std::move(listener)});
  return id;
}

// An emit that has already copied the listener may still call it after this returns.
void EventBus::unlistenNative(std::uint32_t id) {
  const std::lock_guard lock(mutex_);
  std::erase_if(natives_, [id](const NativeEntry& entry) { return entry.id == id; });
}

void EventBus::emit(std::string_view event, const Json& payload) {
  deliver(EventMessage{std::string(event), payload, std::nullopt}, Kind::Event);
}

void EventBus::emitTo(std::string_view target, std::string_view event, const Json& payload) {
  deliver(EventMessage{std::string(event), payload, std::string(target)}, Kind::Event);
}

void EventBus::emitToApp(std::string_view event, const Json& payload) {
  deliver(EventMessage{std::string(event), payload, std::nullopt}, Kind::App);
}

// The id counter is not reset, so a new page's listeners do not start again at the old page's ids.
void EventBus::dropPage(std::string_view webview) {
  const std::lock_guard lock(mutex_);
  std::erase_if(pages_, [&](const PageListener& listener) { return listener.webview == webview; });
}

std::size_t EventBus::pageListenerCount() const {
  const std::lock_guard lock(mutex_);
  return pages_.size();
}

// Handler 7, listener 3, event "a" and a null payload give
// runCallback(7,{"event":"a","id":3,"payload":null}). The leading && makes the statement do
// nothing in a page without the bridge.
std::string EventBus::deliveryStatement(std::uint64_t handler, std::uint32_t listenerId, const EventMessage& message) {
  // Payloads come from pages and native code alike: a bad UTF-8 sequence is
  // replaced rather than allowed to throw on the UI thread.
  std::string statement = "window.__ulmokBridge&&__ulmokBridge.runCallback(";
  statement += std::to_string(handler);
  statement += ",{\"event\":";
  appendJsonString(statement, message.event);
  statement += ",\"id\":";
  statement += std::to_string(listenerId);
  statement += ",\"payload\":";
  appendJson(statement, message.payload);
  statement += "})";
  return statement;
}

void EventBus::deliver(const EventMessage& message, Kind kind) {
  // Statements by view, in listener order.
  std::vector<std::pair<std::string, std::string>> statements;
  std::vector<NativeListener> natives;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& listener : pages_) {
      if (listener.kind != kind || listener.event != message.event) continue;
      // Runs with the mutex held, so sameOrHosting must not call back into the bus.
      if (message.target && !platform_.sameOrHosting(*message.target, listener.target)) continue;
      statements.emplace_back(listener.webview, deliveryStatement(listener.handler, listener.id, message));
    }
    if (kind == Kind::Event) {
      for (const auto& entry : natives_) {
        if (entry.event != message.event) continue;
        if (entry.target && message.target && !platform_.sameOrHosting(*message.target, *entry.target)) continue;
        natives.push_back(entry.listener);
      }
    }
  }
  // With the lock released, a listener may itself emit, listen or unlisten without deadlock.
  for (const auto& listener : natives) listener(message);
  if (statements.empty()) return;
  // The task reaches platform_ through this, so the bus must outlive it.
  platform_.runOnUiThread([this, statements = std::move(statements)]() mutable {
    for (auto& [webview, statement] : statements) {
      // The view is looked up only now; one that has gone since the emit is skipped.
      if (auto* window = platform_.findWebview(webview)) window->runInPage(std::move(statement));
    }
  });
}

}  // namespace ulmok::shell
