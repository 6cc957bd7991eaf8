#include "support/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ulmok {

bool startupTraceEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(kStartupTraceVariable);
    return value != nullptr && *value != '\0';
  }();
  return enabled;
}

void startupMark(std::string_view name) {
  if (!startupTraceEnabled()) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(now).count();
  std::fprintf(stderr, "ulmok-startup: %.*s %.3f\n", static_cast<int>(name.size()), name.data(), ms);
  std::fflush(stderr);
}

}  // namespace ulmok
