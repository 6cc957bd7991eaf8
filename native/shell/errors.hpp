// The bridge's own error texts, each defined once.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ulmok::shell {

// "Command <name> not found": no such application command, or no such
// command in an existing group.
inline Error commandNotFound(std::string_view name) { return makeError("Command " + std::string(name) + " not found"); }

// "plugin <name> not found": no group of that name is registered.
inline Error pluginNotFound(std::string_view name) { return makeError("plugin " + std::string(name) + " not found"); }

}  // namespace ulmok::shell
