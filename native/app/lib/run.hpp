// The application's start-up: assemble the shell and run it.
#pragma once

#include "shell/app.hpp"

namespace ulmok::app {

// Builds and runs the application on the calling thread, which must be the
// process's main thread; ends the process when the last window has closed.
// Every start-up failure ends it with status 101.
[[noreturn]] void run();

}  // namespace ulmok::app
