/*
 * Checks the arguments of the page's event commands and passes them on to the shell's event bus.
 * Each handler runs a lambda on the spot and settles the call with what it returns, so the first
 * bad argument ends the lambda and becomes the answer before the bus is touched. The bus pointer
 * is set by initialize, which has to run before a command does. Listeners are tied to the calling
 * webview's label, both when added and when removed.
 */
#include "shell/builtin/event_group.hpp"

#include "support/args.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

// A text member past kMaxEventNameLength: not echoed, since it could be
// anything up to the message's size.
[[gnu::noinline]] Error tooLong(std::string_view command, std::string_view key) {
  static_assert(kMaxEventNameLength == 256, "the text names the limit");
  return args::invalidArgsError(command, key, "invalid value: a string of more than 256 bytes");
}

}  // namespace

namespace event_args {

// The largest integer a page's script numbers hold exactly.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

Result<std::string> eventName(const Payload& payload, std::string_view command) {
  ULMOK_TRY(std::string name, args::requiredString(payload, command, "event"));
  // Size is tested before the characters, so a long name is never echoed by the error further
  // down, which quotes the name.
  if (name.size() > kMaxEventNameLength) return tooLong(command, "event");
  if (!isValidEventName(name)) {
    return args::invalidArgsError(
        command, "event", args::invalidValue(Json(name), "an event name of letters, digits, `-`, `/`, `:` and `_`"));
  }
  return name;
}

Result<std::uint64_t> callbackId(const Payload& payload, std::string_view command, std::string_view key) {
  // The cap is 2^53 - 1 = 9007199254740991; above it, neighbouring integers can share one script
  // number.
  return args::requiredUnsigned(payload, command, key, kMaxSafeInteger, "u53");
}

}  // namespace event_args

Result<void> EventGroup::initialize(const Json*, GroupHost& host) {
  events_ = &host.events();
  return {};
}

void EventGroup::listen(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(std::string event, event_args::eventName(call.payload(), call.command()));
    ULMOK_TRY(const std::uint64_t handler, event_args::callbackId(call.payload(), call.command(), "handler"));
    ULMOK_TRY(auto target, args::optionalString(call.payload(), call.command(), "target"));
    const std::string& webview = call.caller().webviewLabel;
    // With no target named, the listener is aimed at the webview that asked for it.
    if (!target) target = webview;
    if (target->size() > kMaxEventNameLength) return tooLong(call.command(), "target");
    const auto id = events_->listen(std::move(event), std::move(*target), webview, handler);
    // An empty id means that the bus took no further listener.
    if (!id) return tooManyListeners();
    return Json(*id);
  }());
}

void EventGroup::unlisten(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const std::string event, event_args::eventName(call.payload(), call.command()));
    // Bounded to 32 bits here, so the cast below drops nothing.
    ULMOK_TRY(const std::uint64_t id,
              args::requiredUnsigned(call.payload(), call.command(), "eventId", UINT32_MAX, "u32"));
    // Removing a listener that is already gone is not an error.
    events_->unlisten(event, static_cast<std::uint32_t>(id), call.caller().webviewLabel);
    return Json(nullptr);
  }());
}

void EventGroup::emit(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const std::string event, event_args::eventName(call.payload(), call.command()));
    ULMOK_TRY(const Json payload, args::optionalValue(call.payload(), call.command(), "payload"));
    events_->emit(event, payload);
    return Json(nullptr);
  }());
}

void EventGroup::emitTo(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const std::string target, args::requiredString(call.payload(), call.command(), "target"));
    ULMOK_TRY(const std::string event, event_args::eventName(call.payload(), call.command()));
    ULMOK_TRY(const Json payload, args::optionalValue(call.payload(), call.command(), "payload"));
    events_->emitTo(target, event, payload);
    return Json(nullptr);
  }());
}

}  // namespace ulmok::shell
