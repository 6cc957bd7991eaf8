#include "support/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace ulmok {
namespace {

enum Unscoped { kOne = 1 };
// What has no text of its own is no part: it would otherwise be taken for a
// character or a number without a word.
static_assert(!std::is_constructible_v<TextPart, bool>);
static_assert(!std::is_constructible_v<TextPart, double>);
static_assert(!std::is_constructible_v<TextPart, Unscoped>);
static_assert(std::is_constructible_v<TextPart, unsigned char>);

// Whole numbers read as std::to_string writes them, at the edges of their
// types; characters as characters.
TEST(Concat, JoinsTextsCharactersAndNumbers) {
  const std::string owned = "owned";
  EXPECT_EQ(concat({}), "");
  EXPECT_EQ(concat({"a", std::string_view("view"), owned, 'c', std::string("temporary")}), "aviewownedctemporary");
  EXPECT_EQ(
      concat({0, " ", -1, " ", std::numeric_limits<std::int64_t>::min(), " ", std::numeric_limits<std::uint64_t>::max(),
              " ", std::numeric_limits<std::int8_t>::min(), " ", std::uint8_t{255}}),
      "0 -1 -9223372036854775808 18446744073709551615 -128 255");
}

}  // namespace
}  // namespace ulmok
