#include "support/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace ulmok {
namespace {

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
