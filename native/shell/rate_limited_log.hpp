// Log lines that a page can cause as often as it likes (calls with a wrong
// invocation key): each echoes only a bounded part of the page's text, and
// only so many are written per interval; the next line written after a
// quiet spell says how many were left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace ulmok::shell {

// `text` as a JSON string of at most `limit` characters (cut at a character
// boundary; "…" and the full size in bytes follow a cut text).
std::string boundedEcho(std::string_view text, std::size_t limit = 64);

class RateLimitedLog {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimitedLog(int linesPerInterval, Clock::duration interval, std::FILE* out = stderr)
      : linesPerInterval_(linesPerInterval), interval_(interval), out_(out) {}

  // Writes `line` unless this interval's lines are spent; returns whether it
  // was written. Safe from any thread.
  bool write(std::string_view line, Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  const int linesPerInterval_;
  const Clock::duration interval_;
  std::FILE* out_;
  Clock::time_point intervalStart_{};
  int linesInInterval_ = 0;
  std::uint64_t leftOut_ = 0;
};

}  // namespace ulmok::shell
