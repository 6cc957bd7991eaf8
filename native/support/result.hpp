// Errors as values: a result holds either a value or an error, which is a
// small code beside the text that pages and logs see.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace ulmok {

// What kind of failure an error is. The code lets callers branch without
// reading texts; the message stays the exact text the page receives.
enum class ErrorCode {
  InvalidArgument,  // the caller's input is wrong
  NotFound,         // no such command, plugin, resource, window, ...
  NotAllowed,       // refused by the access rules or a scope
  Unavailable,      // not on this platform or not in this build
  Internal,         // anything else: the operating system failed, a bug
};

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::Internal;
};

inline Error makeError(std::string message, ErrorCode code = ErrorCode::Internal) {
  return Error{std::move(message), code};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return failure().message; }
  ErrorCode code() const { return failure().code; }
  const Error& failure() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error&& failure() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure().message; }
  ErrorCode code() const { return failure().code; }
  const Error& failure() const& {
    assert(failed_);
    return error_;
  }
  Error&& failure() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace ulmok

// Propagates a failed result from a function returning any Result:
//   ULMOK_TRY(auto name, args::requiredString(payload, command, "name"));
// declares `name` as the value, or returns the error (code and text) at once.
#define ULMOK_TRY_CONCAT_(a, b) a##b
#define ULMOK_TRY_NAME_(line) ULMOK_TRY_CONCAT_(ulmokTryResult_, line)
#define ULMOK_TRY(declaration, expression)                                               \
  auto ULMOK_TRY_NAME_(__LINE__) = (expression);                                         \
  if (!ULMOK_TRY_NAME_(__LINE__)) return std::move(ULMOK_TRY_NAME_(__LINE__)).failure(); \
  declaration = std::move(*ULMOK_TRY_NAME_(__LINE__))
