// The application's assembly: the groups and command table that `run`
// gives the shell, for programs that run the real application another way.
#pragma once

#include "shell/app.hpp"

namespace ulmok::app {

// A builder with the application's groups (the opener, link routing on)
// and its command table, as `run` sets it up.
shell::Builder makeBuilder();

}  // namespace ulmok::app
