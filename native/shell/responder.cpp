#include "shell/responder.hpp"

#include "support/base64.hpp"

namespace ulmok::shell {

std::string replyText(const Outcome& outcome) {
  if (outcome.value.is_binary()) {
    const auto& bytes = outcome.value.get_binary();
    std::string text = outcome.ok ? "{\"ok\":true,\"bytes\":\"" : "{\"ok\":false,\"bytes\":\"";
    text += base64Encode(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    text += "\"}";
    return text;
  }
  std::string text = outcome.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  appendJson(text, outcome.value);
  text += '}';
  return text;
}

struct Responder::State {
  State(ReplySink s, std::function<void()> d) : sink(std::move(s)), dropped(std::move(d)) {}
  ~State() {
    if (!done.exchange(true) && sink) {
      sink(Outcome{false, "the command ended without an answer"});
    }
  }
  bool claim() { return !done.exchange(true); }

  std::atomic<bool> done{false};
  ReplySink sink;
  std::function<void()> dropped;
};

Responder::Responder(ReplySink sink, std::function<void()> dropped)
    : state_(std::make_shared<State>(std::move(sink), std::move(dropped))) {}

bool Responder::answer(Outcome outcome) const {
  if (!state_->claim()) return false;
  if (state_->sink) state_->sink(std::move(outcome));
  return true;
}

bool Responder::resolve(Json value) const { return answer(Outcome{true, std::move(value)}); }

bool Responder::reject(std::string message) const { return answer(Outcome{false, Json(std::move(message))}); }

void Responder::drop() const {
  if (state_->claim() && state_->dropped) state_->dropped();
}

bool Responder::answered() const { return state_->done.load(); }

}  // namespace ulmok::shell
