// The application's own command table: one command, `greet`.
#pragma once

#include <string>
#include <string_view>

#include "shell/bridge.hpp"

namespace ulmok::app {

// The language the native side is written in, as the greeting names it.
inline constexpr std::string_view kNativeLanguage = "C++";

std::string greet(std::string_view name);

// Handles `greet`; any other name is left to the bridge ("not found").
bool dispatchCommand(const shell::Call& call);

inline shell::CommandTable commandTable() { return &dispatchCommand; }

}  // namespace ulmok::app
