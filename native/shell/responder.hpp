// The answer side of one page call: resolves or rejects exactly once, from
// any thread. A call whose every handle is dropped unanswered is rejected.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "support/json.hpp"

namespace ulmok::shell {

struct Outcome {
  bool ok = false;
  Json value;  // the reply, or the error value (a JSON string)
};

// Delivers an outcome to the page; the backend marshals it to the UI thread.
using ReplySink = std::function<void(Outcome)>;

class Responder {
 public:
  explicit Responder(ReplySink sink);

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

}  // namespace ulmok::shell
