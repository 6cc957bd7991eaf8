/*
 * Checks the bounded JSON reader and the JSON writer, mostly by comparing them with the JSON
 * library itself. parseJsonBounded gives a value or an error text and takes limits on nesting and
 * on size; within them, Json::parse decides which texts are valid and what they mean. A separate
 * test covers NUL bytes and byte-order marks, where the two parsers differ. The writer functions
 * are held to the output of the library's dump.
 */
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ulmok {
namespace {

// The nested texts are well formed, so depth alone gets them refused. No limit is passed for them:
// 100 levels pass and 200 fail, which places the default between 100 and 199.
TEST(ParseJsonBounded, RefusesDeepNestingAndOversizeText) {
  EXPECT_TRUE(parseJsonBounded(std::string(100, '[') + std::string(100, ']')));
  auto deep = parseJsonBounded(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("nested too deeply"), std::string::npos);
  // Builds 200 objects inside each other around a 1, to show that objects count towards the depth
  // as arrays do.
  auto deepObject = parseJsonBounded([] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(200, '}');
    return s;
  }());
  EXPECT_FALSE(deepObject);
  // The text is 2002 bytes with its quotes, against a limit of 1000. It has no nesting, so only
  // the size can be the reason; the depth is passed just to reach the third argument.
  auto large = parseJsonBounded("\"" + std::string(2000, 'x') + "\"", kMaxJsonDepth, 1000);
  ASSERT_FALSE(large);
  EXPECT_NE(large.error().find("too large"), std::string::npos);
  EXPECT_FALSE(parseJsonBounded("{\"a\":"));
}

// An empty array counts as a level. In the first text the outer array is 1, the object 2 and the
// inner array 3, which just fits; the second text adds a fourth.
TEST(ParseJsonBounded, CountsNestingExactlyAndNotInsideStrings) {
  EXPECT_TRUE(parseJsonBounded(R"([{"a":[]}])", 3));
  EXPECT_FALSE(parseJsonBounded(R"([{"a":[[]]}])", 3));
  // Brackets in strings, escaped quotes among them, are text.
  const std::string brackets(1000, '[');
  // The first string begins with an escaped quote. Taking that for the end of the string would
  // count the 1000 brackets after it. In "b" the reverse holds: the backslash is itself escaped,
  // so the next quote does close the string.
  auto inString = parseJsonBounded(R"({"a":"\")" + brackets + R"(","b":["\\"]})", 2);
  ASSERT_TRUE(inString) << inString.error();
  EXPECT_EQ((*inString)["a"], "\"" + brackets);
  EXPECT_EQ((*inString)["b"][0], "\\");
  // Counting has to resume after the string: the object is level 1 and the two arrays are 2 and 3,
  // one over the limit.
  EXPECT_FALSE(parseJsonBounded(R"({"a":"\"","b":[[]]})", 2));
}

// The reader takes exactly the texts the library's own parser takes, to the
// same values and number types: the serializations are compared, so that 0
// and 0.0 or 1 and 1.0 would differ.
TEST(ParseJsonBounded, ReadsWhatTheLibraryParserReads) {
  using namespace std::string_literals;
  // No outcome is listed, because the loop asks the library for it. 9223372036854775807 and
  // 18446744073709551615 are the largest signed and unsigned 64-bit integers, each followed by a
  // neighbour just out of range. 1e400 is too large for a double, and 1e-400 is too small to be
  // told from zero. Among the byte strings, C0 80 is an overlong form, ED A0 80 a surrogate, and
  // F4 90 80 80 lies above U+10FFFF.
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
    // The last argument turns exceptions off, so a bad text gives a discarded value that the loop
    // can test.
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
  // The s suffix keeps the bytes after a NUL. Without it, "{}\0" would become a std::string
  // holding just "{}", which is valid JSON, and the case would test nothing. The two escape cases
  // hold half a surrogate pair each.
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

// The writer's text is the library serializer's, in its replacing mode: each
// ill-formed UTF-8 sequence becomes one U+FFFD, and the byte that ended it
// is read again.
TEST(AppendJson, WritesWhatTheLibrarySerializerWrites) {
  using namespace std::string_literals;
  // The cut-off sequences show where reading goes on: in E2 82 followed by "x", the two bytes
  // become one U+FFFD and the "x" is kept. The s suffix again keeps what follows a NUL.
  const std::string texts[] = {"",
                               "plain",
                               "quote \" and \\ and /",
                               "\b\f\n\r\t",
                               "\x01\x1f\x7f"s,
                               "nul \0 inside"s,
                               "caf\xc3\xa9 \xe2\x82\xac",
                               "\xf0\x9f\x98\x80",
                               "\x80",
                               "a\xffz",
                               "\xc3",
                               "\xe2\x82",
                               "\xe2\x82x",
                               "\xe2x\x82",
                               "\xf0\x9f\x98",
                               "\xf0\x9f\x98z",
                               "\xc0\xaf",
                               "\xed\xa0\x80",
                               "\xf4\x90\x80\x80",
                               "\xe0\x80\xaf",
                               "\xef\xbf\xbf\xf4\x8f\xbf\xbf"};
  for (const std::string& text : texts) {
    std::string written;
    appendJsonString(written, text);
    // The arguments ask for no indentation, for non-ASCII text left unescaped, and for ill-formed
    // bytes to be replaced; by default dump would throw on them.
    EXPECT_EQ(written, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)) << text;
  }
  // NaN and infinity have no JSON form, and the library writes null for them. 1.0 and -0.0 must
  // keep their point and sign, and the integers are the lowest signed and highest unsigned ones.
  // The last object needs an escape in its key and a replacement in its value, so both have to go
  // through the string rules.
  const Json values[] = {nullptr,
                         true,
                         false,
                         0,
                         -0.0,
                         0.0,
                         1.0,
                         -1,
                         std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::uint64_t>::max(),
                         0.1,
                         1e21,
                         1e-7,
                         123456789012345.0,
                         1234567890123456.0,
                         1.7976931348623157e308,
                         4.9406564584124654e-324,
                         std::nan(""),
                         std::numeric_limits<double>::infinity(),
                         Json::array(),
                         Json::object(),
                         Json::binary({1, 2, 255}),
                         Json::binary({}, 7),
                         Json::parse(R"({"b":[1,{"c":null}],"a":"x","":{}})"),
                         Json{{"k\n", "v\xff"}}};
  for (const Json& value : values) {
    EXPECT_EQ(jsonText(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.type_name();
  }
}

}  // namespace
}  // namespace ulmok
