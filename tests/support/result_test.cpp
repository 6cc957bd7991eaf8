#include "support/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace ulmok {
namespace {

static_assert(!std::is_copy_constructible_v<Result<std::unique_ptr<int>>>);
static_assert(std::is_nothrow_move_constructible_v<Result<std::string>>);

// Counts the values alive, so that a value destroyed twice or never shows.
struct Tracked {
  static inline int alive = 0;
  std::string text;
  explicit Tracked(std::string t) : text(std::move(t)) { ++alive; }
  Tracked(const Tracked& other) : text(other.text) { ++alive; }
  Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++alive; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) noexcept = default;
  ~Tracked() { --alive; }
};

std::string shown(const Result<Tracked>& result) {
  return result ? "value " + result->text : "error " + result.error();
}

// Every way one result takes the place of another: copied or moved, a value
// over a value or an error and the other way round, and onto itself.
TEST(Result, HoldsExactlyOneValueOrErrorThroughCopiesAndMoves) {
  Tracked::alive = 0;
  {
    const Result<Tracked> value(Tracked("a"));
    const Result<Tracked> error(makeError("no"));
    for (const bool targetIsValue : {true, false}) {
      for (const auto* source : {&value, &error}) {
        Result<Tracked> copied = targetIsValue ? Result<Tracked>(Tracked("old")) : Result<Tracked>(makeError("old"));
        copied = *source;
        EXPECT_EQ(shown(copied), shown(*source));
        Result<Tracked> moved = targetIsValue ? Result<Tracked>(Tracked("old")) : Result<Tracked>(makeError("old"));
        moved = Result<Tracked>(*source);
        EXPECT_EQ(shown(moved), shown(*source));
      }
    }
    Result<Tracked> self(Tracked("self"));
    auto& alias = self;
    self = alias;
    self = std::move(alias);
    EXPECT_EQ(shown(self), "value self");
    EXPECT_EQ(Tracked::alive, 2);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

Result<int> half(int n) {
  if (n % 2 != 0) return makeError("odd");
  return n / 2;
}

Result<int> quarter(int n) {
  ULMOK_TRY(const int h, half(n));
  return half(h);
}

TEST(Result, TryPassesTheFirstFailureOn) {
  EXPECT_EQ(*quarter(8), 2);
  const auto failed = quarter(6);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "odd");
  Result<std::unique_ptr<int>> owner(std::make_unique<int>(5));
  const std::unique_ptr<int> taken = std::move(owner).value();
  EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace ulmok
