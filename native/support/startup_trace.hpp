// Time stamps of the program's start-up for the start-up benchmark. Only when
// ULMOK_STARTUP_TRACE is set in the environment does a mark write anything:
// one line on standard error, "ulmok-startup: <name> <ms>", the milliseconds
// read from the monotonic clock (the one a benchmark's own clock reads on the
// same machine, so it can count from the moment it started the process).
#pragma once

#include <string_view>

namespace ulmok {

inline constexpr const char* kStartupTraceVariable = "ULMOK_STARTUP_TRACE";

// Read once, at the first call.
bool startupTraceEnabled();

void startupMark(std::string_view name);

}  // namespace ulmok
