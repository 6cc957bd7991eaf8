// Errors as values: a result holds either a value or an error, the text
// that pages and logs see. Nothing branches on the kind of a failure, so an
// error is its text alone.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace ulmok {

struct Error {
  std::string message;
};

inline Error makeError(std::string message) { return Error{std::move(message)}; }

// A value or an error, in one union with a flag: every result holds one of
// the two (there is no empty state to check for, as a variant has).
template <class T>
class [[nodiscard]] Result {
  static_assert(std::is_nothrow_move_constructible_v<T>, "a result's value must move without throwing");

 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  Result(const Result& other) requires std::is_copy_constructible_v<T> : ok_(other.ok_) {
    if (ok_) {
      std::construct_at(&value_, other.value_);
    } else {
      std::construct_at(&error_, other.error_);
    }
  }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      std::construct_at(&value_, std::move(other.value_));
    } else {
      std::construct_at(&error_, std::move(other.error_));
    }
  }
  // Copies first, so a copy that throws leaves this result as it was.
  Result& operator=(const Result& other) requires std::is_copy_constructible_v<T> {
    if (this != &other) *this = Result(other);
    return *this;
  }
  Result& operator=(Result&& other) noexcept {
    if (this != &other) {
      destroy();
      std::construct_at(this, std::move(other));
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return value_;
  }
  const T& value() const& {
    assert(ok());
    return value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return failure().message; }
  const Error& failure() const& {
    assert(!ok());
    return error_;
  }
  Error&& failure() && {
    assert(!ok());
    return std::move(error_);
  }

 private:
  void destroy() noexcept {
    if (ok_) {
      std::destroy_at(&value_);
    } else {
      std::destroy_at(&error_);
    }
  }

  union {
    T value_;
    Error error_;
  };
  bool ok_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure().message; }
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
// declares `name` as the value, or returns the error at once.
#define ULMOK_TRY_CONCAT_(a, b) a##b
#define ULMOK_TRY_NAME_(line) ULMOK_TRY_CONCAT_(ulmokTryResult_, line)
#define ULMOK_TRY(declaration, expression)                                               \
  auto ULMOK_TRY_NAME_(__LINE__) = (expression);                                         \
  if (!ULMOK_TRY_NAME_(__LINE__)) return std::move(ULMOK_TRY_NAME_(__LINE__)).failure(); \
  declaration = std::move(*ULMOK_TRY_NAME_(__LINE__))
