// Fatal start-up errors: one report on stderr, exit status 101.
#pragma once

#include <string_view>

namespace ulmok {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] void fatal(std::string_view report);

}  // namespace ulmok
