// The answer side of one page call: resolves or rejects exactly once, from
// any thread. A call whose every handle is dropped unanswered is rejected.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "support/json.hpp"

namespace ulmok::shell {

struct Outcome {
  bool ok = false;
  // The reply, or the error value (a JSON string). A binary value
  // (Json::binary) reaches the page as an ArrayBuffer.
  Json value;
};

// The text a page's bridge script reads one reply from:
// {"ok":bool,"value":<JSON>}, or {"ok":true,"bytes":"<base64>"} for a binary
// value. Never throws: a bad UTF-8 sequence in a text is replaced.
std::string replyText(const Outcome& outcome);

// Delivers an outcome to the page; the backend marshals it to the UI thread.
using ReplySink = std::function<void(Outcome)>;

class Responder {
 public:
  // `dropped`, if given, hears of a call ended by drop(): the page holds
  // calls it is waiting for, and may forget this one.
  explicit Responder(ReplySink sink, std::function<void()> dropped = {});

  // Returns false when the call was already answered (the value is dropped).
  bool resolve(Json value) const;
  bool reject(std::string message) const;
  bool answer(Outcome outcome) const;

  // Ends the call without any answer: for calls that must stay unanswered.
  void drop() const;

  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Runs `handler`, turning anything it throws into a rejection of the call
// (no exception ever crosses the bridge). A responder already answered keeps
// its answer.
template <class F>
void rejectOnThrow(const Responder& responder, F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("the command failed");
  }
}

}  // namespace ulmok::shell
