/*
 * Checks how command arguments are read out of a payload and how a refused one is worded. The
 * tests hand a Payload, a command name and a key to one of the args readers, then look at the
 * decoded value or the error text. The tables compare whole messages, so changing one character of
 * the wording fails here. args::describe is also called directly, because its phrases for strings
 * and numbers are the ones found inside those messages. The tests share no state, only the small
 * parsing helper below.
 */
#include "support/args.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ulmok {
namespace {

// Turns test JSON into the Payload the readers take. Json::parse throws on malformed text when
// called this way, so a typo in a table shows up as an exception and not as a refused argument.
Payload record(const char* json) { return Json::parse(json); }

// The description of every kind of JSON value where a string is expected.
TEST(ArgsRequiredString, DescribesEveryWrongValueExactly) {
  // The detail holds only the end of the message; the loop puts the common prefix with key and
  // command in front.
  struct Case {
    const char* record;
    const char* detail;
  };
  // Number kinds stay apart: 5 is an integer and 5.0 a floating point, and 18446744073709551615
  // (2^64 - 1) fits only an unsigned 64-bit integer. A null under the key is a wrong type, not a
  // missing key. Keys are compared with case, so "Name" does not serve for "name", and a payload
  // that is no object counts as lacking the key, even the bare string "name".
  const Case cases[] = {
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"name": [1]})", "invalid type: sequence, expected a string"},
      {R"({"name": []})", "invalid type: sequence, expected a string"},
      {R"({"name": {"a": 1}})", "invalid type: map, expected a string"},
      {R"({"name": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"name": false})", "invalid type: boolean `false`, expected a string"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"name": -7})", "invalid type: integer `-7`, expected a string"},
      {R"({"name": 18446744073709551615})", "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"name": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"name": 5.0})", "invalid type: floating point `5.0`, expected a string"},
      {R"({"name": -0.25})", "invalid type: floating point `-0.25`, expected a string"},
      {R"({"name": 1e20})", "invalid type: floating point `100000000000000000000.0`, expected a string"},
      {R"({})", "command greet missing required key name"},
      {R"({"Name": "Ada"})", "command greet missing required key name"},
      {R"([])", "command greet missing required key name"},
      {R"("name")", "command greet missing required key name"},
      {R"(null)", "command greet missing required key name"},
      {R"(7)", "command greet missing required key name"},
  };
  for (const auto& c : cases) {
    auto result = args::requiredString(record(c.record), "greet", "name");
    ASSERT_FALSE(result) << c.record;
    EXPECT_EQ(result.error(), std::string("invalid args `name` for command `greet`: ") + c.detail) << c.record;
  }
}

// Floats are described by their shortest round-trip digits in plain decimal
// notation, as the standard library's shortest form spells them, with ".0"
// after whole numbers: checked on edge values and on random bit patterns.
TEST(ArgsDescribe, FloatsUseTheShortestRoundTripDigits) {
  // Without a precision, to_chars writes the fewest digits that read back to the same double, and
  // the fixed format rules out an exponent.
  auto reference = [](double value) {
    char text[400];
    // 400 bytes are enough: the largest double has 309 digits before the point, and the tiniest
    // ones need about 325 after it, plus a sign.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string out(text, ec == std::errc() ? end : text);
    // A point means there is a fraction already, and an "i" or "n" means inf or nan, which take no
    // ".0". So "5" becomes "5.0", while "0.1" and "-inf" stay as they are.
    if (out.find_first_of(".in") == std::string::npos) out += ".0";
    return "floating point `" + out + "`";
  };
  // Both zeros are here because only the sign tells them apart. The list also holds the smallest
  // subnormal (5e-324), the smallest normal and the largest finite double, and 0.1 + 0.2, which
  // needs 17 digits.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1,
                                0.3,
                                0.1 + 0.2,
                                1e23,
                                1e22,
                                5e-324,
                                1e-7,
                                123456.789,
                                9007199254740993.0,
                                2.2250738585072014e-308,
                                1.7976931348623157e308,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Powers of two, where the gap to the next double below is half the gap above.
  for (int e = -1074; e <= 1023; e += 7) values.push_back(std::ldexp(1.0, e));
  // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
  std::mt19937_64 random(12);
  for (int i = 0; i < 20000; ++i) {
    // Taking 64 random bits as a double spreads the values over the whole exponent range; drawing
    // from a numeric interval would hardly ever give very small ones.
    const double value = std::bit_cast<double>(random());
    // Patterns with all exponent bits set are infinities or NaNs. They are dropped, not redrawn,
    // so slightly fewer than 20000 values are added; the list above already has those kinds.
    if (std::isfinite(value)) values.push_back(value);
  }
  for (double value : values) EXPECT_EQ(args::describe(Json(value)), reference(value)) << value;
}

// The texts themselves, where the digits and their spelling are easy to get
// wrong: more digits than needed, exponent notation, a lost sign or ".0",
// whole numbers rounded to their shortest digits instead of spelled exactly.
TEST(ArgsDescribe, FloatTextsExactly) {
  // Two literals are not exact doubles. 9007199254740993 is 2^53 + 1, so it is already
  // 9007199254740992 when describe gets it, and the double nearest to 1e23 is
  // 99999999999999991611392.
  const std::pair<double, const char*> cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0.0"},
      {1e-7, "0.0000001"},
      {1e23, "99999999999999991611392.0"},
      {std::ldexp(1.0, 60), "1152921504606846976.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {123456.789, "123456.789"},
      {2.5e-5, "0.000025"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(args::describe(Json(value)), std::string("floating point `") + text + "`") << value;
  }
  // The 5 stands at the 324th decimal place, hence 323 zeros between the point and the digit.
  const std::string smallest = args::describe(Json(5e-324));
  EXPECT_EQ(smallest, "floating point `0." + std::string(323, '0') + "5`");
}

// A payload may carry raw bytes in place of JSON. Bytes have no keys to look up, so the message
// names the payload kind instead of calling the key missing.
TEST(ArgsRequiredString, BytesPayloadIsRefused) {
  auto result = args::requiredString(Payload(Bytes{1, 2, 3}), "greet", "name");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC "
            "call used a bytes payload");
}

// An empty string is a value, not an absent one. Spaces are not trimmed, markup is not escaped,
// and UTF-8 bytes come back unchanged.
TEST(ArgsRequiredString, TakesTheStringAsIsAndIgnoresOtherMembers) {
  for (const char* name : {"Ada", "", "  spaced  ", "<b>x</b>", "\xc3\xa9\xe2\x82\xac"}) {
    // A braced list whose items are all pairs starting with a string becomes an object, here with
    // two members.
    Json r = {{"name", name}, {"other", 1}};
    auto result = args::requiredString(Payload(r), "greet", "name");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, name);
  }
}

// Quotes, backslashes and newlines get a short backslash escape. The control byte 0x01 has none
// and is written as its hex number in braces, without leading zeros.
TEST(ArgsDescribe, StringsAreQuotedWithEscapes) {
  EXPECT_EQ(args::describe(Json("text")), "string \"text\"");
  EXPECT_EQ(args::describe(Json("a\"b\\c\nd")), "string \"a\\\"b\\\\c\\nd\"");
  EXPECT_EQ(args::describe(Json(std::string("\x01", 1))), "string \"\\u{1}\"");
}

// Here null means "not given", while the required reader treats it as a wrong type. A payload that
// is no object also gives success with an empty optional.
TEST(ArgsOptionalString, AbsentOrNullIsNoValue) {
  for (const char* r : {R"({})", R"({"with": null})", R"([])"}) {
    auto result = args::optionalString(record(r), "open_url", "with");
    ASSERT_TRUE(result) << r;
    EXPECT_FALSE(result->has_value()) << r;
  }
  auto given = args::optionalString(record(R"({"with": "firefox"})"), "open_url", "with");
  ASSERT_TRUE(given);
  // The first star takes the optional out of the result, the second the string out of the
  // optional.
  EXPECT_EQ(**given, "firefox");
  // Optional excuses absence only; a value of the wrong type is still an error.
  auto wrong = args::optionalString(record(R"({"with": 3})"), "open_url", "with");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid args `with` for command `open_url`: invalid type: integer `3`, expected a string");
}

TEST(ArgsRequiredStringList, DecodesAndRefusesNonLists) {
  auto ok = args::requiredStringList(record(R"({"paths": ["/a", "/b"]})"), "reveal_item_in_dir", "paths");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::vector<std::string>{"/a", "/b"}));

  struct Case {
    const char* record;
    const char* detail;
  };
  // A lone string is not wrapped into a list, and an object with the key "0" does not pass for
  // one. For a bad element the message describes the element and expects a string, without giving
  // its position: ["/a", 2] reports the integer 2.
  const Case cases[] = {
      {R"({"paths": "/a"})", "invalid type: string \"/a\", expected a sequence"},
      {R"({"paths": {"0": "/a"}})", "invalid type: map, expected a sequence"},
      {R"({"paths": ["/a", 2]})", "invalid type: integer `2`, expected a string"},
      {R"({})", "command reveal_item_in_dir missing required key paths"},
  };
  for (const auto& c : cases) {
    auto result = args::requiredStringList(record(c.record), "reveal_item_in_dir", "paths");
    ASSERT_FALSE(result) << c.record;
    EXPECT_EQ(result.error(), std::string("invalid args `paths` for command `reveal_item_in_dir`: ") + c.detail);
  }
}

// The limit is inclusive: 65535 passes and 65536 does not. The limit and the type name are
// separate arguments, so a caller has to keep the two in step.
TEST(ArgsRequiredUnsigned, TakesIntegersUpToTheLimitAndNamesTheTypeOtherwise) {
  for (const char* r : {R"({"n": 0})", R"({"n": 65535})", R"({"n": 17, "x": "y"})"}) {
    auto result = args::requiredUnsigned(record(r), "resolve_directory", "n", 65535, "u16");
    ASSERT_TRUE(result) << r;
    EXPECT_EQ(*result, Json::parse(r)["n"].get<std::uint64_t>()) << r;
  }
  // Built in C++ rather than parsed: the same numbers, held as signed.
  auto built = args::requiredUnsigned(Payload(Json{{"n", 7}}), "resolve_directory", "n", 65535, "u16");
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, 7u);
  // Converted to unsigned, a signed -7 would turn into 18446744073709551609, so the sign matters
  // whichever way the number is held.
  EXPECT_FALSE(args::requiredUnsigned(Payload(Json{{"n", -7}}), "resolve_directory", "n", 65535, "u16"));
  struct Case {
    const char* record;
    const char* detail;
  };
  // An integer outside the range is an "invalid value"; anything that is not an integer, 1.5
  // included, is an "invalid type".
  const Case cases[] = {
      {R"({"n": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"n": 18446744073709551615})", "invalid value: integer `18446744073709551615`, expected u16"},
      {R"({"n": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"n": 1.5})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"n": "3"})", "invalid type: string \"3\", expected u16"},
      {R"({"n": null})", "invalid type: null, expected u16"},
      {R"({"n": [3]})", "invalid type: sequence, expected u16"},
      {R"({})", "command resolve_directory missing required key n"},
  };
  for (const auto& c : cases) {
    auto result = args::requiredUnsigned(record(c.record), "resolve_directory", "n", 65535, "u16");
    ASSERT_FALSE(result) << c.record;
    EXPECT_EQ(result.error(), std::string("invalid args `n` for command `resolve_directory`: ") + c.detail);
  }
}

}  // namespace
}  // namespace ulmok
