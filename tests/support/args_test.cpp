#include "support/args.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ulmok {
namespace {

Payload record(const char* json) { return Json::parse(json); }

// The description of every kind of JSON value where a string is expected.
TEST(ArgsRequiredString, DescribesEveryWrongValueExactly) {
  struct Case {
    const char* record;
    const char* detail;
  };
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
  auto reference = [](double value) {
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string out(text, ec == std::errc() ? end : text);
    if (out.find_first_of(".in") == std::string::npos) out += ".0";
    return "floating point `" + out + "`";
  };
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
  std::mt19937_64 random(12);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  for (double value : values) EXPECT_EQ(args::describe(Json(value)), reference(value)) << value;
}

TEST(ArgsRequiredString, BytesPayloadIsRefused) {
  auto result = args::requiredString(Payload(Bytes{1, 2, 3}), "greet", "name");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC "
            "call used a bytes payload");
}

TEST(ArgsRequiredString, TakesTheStringAsIsAndIgnoresOtherMembers) {
  for (const char* name : {"Ada", "", "  spaced  ", "<b>x</b>", "\xc3\xa9\xe2\x82\xac"}) {
    Json r = {{"name", name}, {"other", 1}};
    auto result = args::requiredString(Payload(r), "greet", "name");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, name);
  }
}

TEST(ArgsDescribe, StringsAreQuotedWithEscapes) {
  EXPECT_EQ(args::describe(Json("text")), "string \"text\"");
  EXPECT_EQ(args::describe(Json("a\"b\\c\nd")), "string \"a\\\"b\\\\c\\nd\"");
  EXPECT_EQ(args::describe(Json(std::string("\x01", 1))), "string \"\\u{1}\"");
}

TEST(ArgsOptionalString, AbsentOrNullIsNoValue) {
  for (const char* r : {R"({})", R"({"with": null})", R"([])"}) {
    auto result = args::optionalString(record(r), "open_url", "with");
    ASSERT_TRUE(result) << r;
    EXPECT_FALSE(result->has_value()) << r;
  }
  auto given = args::optionalString(record(R"({"with": "firefox"})"), "open_url", "with");
  ASSERT_TRUE(given);
  EXPECT_EQ(**given, "firefox");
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
  EXPECT_FALSE(args::requiredUnsigned(Payload(Json{{"n", -7}}), "resolve_directory", "n", 65535, "u16"));
  struct Case {
    const char* record;
    const char* detail;
  };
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

TEST(ParseJsonBounded, RefusesDeepNestingAndOversizeText) {
  EXPECT_TRUE(parseJsonBounded(std::string(100, '[') + std::string(100, ']')));
  auto deep = parseJsonBounded(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("nested too deeply"), std::string::npos);
  auto deepObject = parseJsonBounded([] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(200, '}');
    return s;
  }());
  EXPECT_FALSE(deepObject);
  auto large = parseJsonBounded("\"" + std::string(2000, 'x') + "\"", kMaxJsonDepth, 1000);
  ASSERT_FALSE(large);
  EXPECT_NE(large.error().find("too large"), std::string::npos);
  EXPECT_FALSE(parseJsonBounded("{\"a\":"));
}

TEST(ParseJsonBounded, CountsNestingExactlyAndNotInsideStrings) {
  EXPECT_TRUE(parseJsonBounded(R"([{"a":[]}])", 3));
  EXPECT_FALSE(parseJsonBounded(R"([{"a":[[]]}])", 3));
  // Brackets in strings, escaped quotes among them, are text.
  const std::string brackets(1000, '[');
  auto inString = parseJsonBounded(R"({"a":"\")" + brackets + R"(","b":["\\"]})", 2);
  ASSERT_TRUE(inString) << inString.error();
  EXPECT_EQ((*inString)["a"], "\"" + brackets);
  EXPECT_EQ((*inString)["b"][0], "\\");
  EXPECT_FALSE(parseJsonBounded(R"({"a":"\"","b":[[]]})", 2));
}

// The reader takes exactly the texts the library's own parser takes, to the
// same values and number types: the serializations are compared, so that 0
// and 0.0 or 1 and 1.0 would differ.
TEST(ParseJsonBounded, ReadsWhatTheLibraryParserReads) {
  using namespace std::string_literals;
  const std::string cases[] = {
      // Numbers, at the edges of each type.
      "0", "-0", "-0.0", "0.0", "1", "-1", "10", "01", "-01", "-", "--1", "+1", "1.", ".5", "1.5", "1e5", "1E+5",
      "1e-5", "1e", "1e+", "1.5e3", "1.e3", "0e0", "-0e-0", "9223372036854775807", "-9223372036854775808",
      "-9223372036854775809", "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
      "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e400", "1000e306", "1e-400", "-1e-400", "4e-324",
      "2e-324", "100000000000000000000e-344", "0.00000000000000000000001e-320", "1e99999999999999999999",
      "1e-99999999999999999999", "NaN", "Infinity", "-Infinity", "0x10",
      // Strings: escapes, surrogate pairs, and UTF-8 at the edges of well-formedness.
      R"("")", R"("a\"b\\c\/d\be\ff\ng\rh\ti")", R"("\u0041\u00e9\u20AC\u0000")", R"("\ud83d\ude00")", R"("\ud83d")",
      R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ude00")", R"("\ud83d\ud83d")", R"("\u12")", R"("\u12G4")", R"("\x")",
      R"("\'")", R"("\U0041")", "\"\x1f\"", "\"\x7f\"", "\"\t\"", "\"\xc3\xa9\"", "\"\xc0\x80\"", "\"\xc1\xbf\"",
      "\"\xc2\x80\"", "\"\xe0\x9f\xbf\"", "\"\xe0\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xed\xa0\x80\"",
      "\"\xef\xbf\xbf\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf0\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"",
      "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\x80\"", "\"\xc3\"", "\"\xe2\x82\"", "\"\xe2\x82x\"", "\"abc",
      "\"abc\\",
      // Structure.
      "{}", "[]", " \t\r\n[ 1 , 2 ] \n", "[1,]", "[,1]", "[1 2]", R"({"a":1,})", R"({"a" 1})", "{a:1}", "{1:1}",
      R"({"a":1,"a":[2]})", R"({"b":1,"a":[true,false,null,"x",{}]})", R"({"a":{"b":{"c":[[]]}}})", "[tru]", "[nulll]",
      "truex", "true false", "", " ", "[", "]", R"({"a":1}})", "[1]x", "\f[]", "[1]\v", "/**/1"};
  for (const std::string& text : cases) {
    const Json expected = Json::parse(text, nullptr, false);
    auto parsed = parseJsonBounded(text);
    if (expected.is_discarded()) {
      ASSERT_FALSE(parsed) << text;
      EXPECT_EQ(parsed.error(), kInvalidJsonText) << text;
    } else {
      ASSERT_TRUE(parsed) << text << ": " << parsed.error();
      EXPECT_EQ(parsed->dump(), expected.dump()) << text;
    }
  }
}

// The parse reads exactly the bytes it is given, and its failures never quote
// them: the library would stop at a NUL and skip a leading byte-order mark.
TEST(ParseJsonBounded, ReadsEveryByteAndFailsWithOneFixedText) {
  using namespace std::string_literals;
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& text :
       {"{}\0"s, "{}\0{\"a\":1}"s, "\0"s, "[1,\0 2]"s, "\"a\0b\""s, bom + "{}", bom + "\"x\"", " " + bom + "{}",
        "[1," + bom + "2]", R"({"name":"\ud800"})"s, R"(["\udc00x"])"s, "{\"a\":"s, "nul"s, "\"\xC3\""s}) {
    auto parsed = parseJsonBounded(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), kInvalidJsonText) << text;
  }
  // Inside a string U+FEFF is a character like any other.
  auto mark = parseJsonBounded("[\"" + bom + "\"]");
  ASSERT_TRUE(mark);
  EXPECT_EQ((*mark)[0], bom);
}

}  // namespace
}  // namespace ulmok
