// The application's own command table: one command, `greet`.
#pragma once

#include <string>
#include <string_view>

#include "shell/command_table.hpp"

namespace ulmok::app {

// The language the native side is written in, as the greeting names it.
inline constexpr std::string_view kNativeLanguage = "C++";

std::string greet(std::string_view name);

// `greet {name}` -> the greeting; any other name is left to the bridge ("not found").
shell::CommandTable commandTable();

}  // namespace ulmok::app
