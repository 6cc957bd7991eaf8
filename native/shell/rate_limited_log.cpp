#include "shell/rate_limited_log.hpp"

#include "support/json.hpp"
#include "support/text.hpp"

namespace ulmok::shell {

std::string boundedEcho(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size() && characters < limit; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  // A page's text need not be valid UTF-8: never let it throw here.
  std::string shown;
  appendJsonString(shown, text.substr(0, end));
  if (end < text.size()) appendText(shown, {"\u2026 (", text.size(), " bytes)"});
  return shown;
}

bool RateLimitedLog::write(std::string_view line, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (linesInInterval_ == 0 || now - intervalStart_ >= interval_) {
    intervalStart_ = now;
    linesInInterval_ = 0;
  }
  if (linesInInterval_ >= linesPerInterval_) {
    ++leftOut_;
    return false;
  }
  ++linesInInterval_;
  std::string text(line);
  if (leftOut_ > 0) {
    appendText(text, {" (", leftOut_, " more such lines left out before this one)"});
    leftOut_ = 0;
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out_);
  return true;
}

}  // namespace ulmok::shell
