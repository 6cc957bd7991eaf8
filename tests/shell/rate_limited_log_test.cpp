#include "shell/rate_limited_log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ulmok::shell {
namespace {

using namespace std::chrono_literals;

// What a log wrote, line by line.
std::vector<std::string> linesOf(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  return lines;
}

TEST(RateLimitedLog, WritesSoManyLinesPerIntervalAndCountsTheRestOnTheNextLine) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  RateLimitedLog log(10, 1s, file);
  const auto start = RateLimitedLog::Clock::time_point{} + 1h;
  int written = 0;
  for (int i = 0; i < 25; ++i) written += log.write("line " + std::to_string(i), start + i * 10ms) ? 1 : 0;
  EXPECT_EQ(written, 10);
  EXPECT_TRUE(log.write("later", start + 1500ms));
  EXPECT_TRUE(log.write("again", start + 1600ms));
  const auto lines = linesOf(file);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "line 0");
  EXPECT_EQ(lines[9], "line 9");
  EXPECT_EQ(lines[10], "later (15 more such lines left out before this one)");
  EXPECT_EQ(lines[11], "again");
  std::fclose(file);
}

TEST(BoundedEcho, KeepsAtMostTheLimitInCharactersAndSaysWhatWasCut) {
  struct Case {
    std::string text;
    std::string expected;
  };
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\xc3\xa9";  // é
  std::string accents64;
  for (int i = 0; i < 64; ++i) accents64 += "\xc3\xa9";
  const std::vector<Case> cases = {
      {"forged-key", "\"forged-key\""},
      {std::string(64, 'k'), "\"" + std::string(64, 'k') + "\""},
      {std::string(10000, 'k'), "\"" + std::string(64, 'k') + "\"\u2026 (10000 bytes)"},
      {accents, "\"" + accents64 + "\"\u2026 (140 bytes)"},
      {std::string("a\nb\"c"), "\"a\\nb\\\"c\""},
      {std::string("\xff\xfe", 2), "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(boundedEcho(c.text), c.expected) << c.text.size();
}

}  // namespace
}  // namespace ulmok::shell
