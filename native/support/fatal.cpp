#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace ulmok {

void fatal(std::string_view report) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(stderr);
  // Other threads (the worker pool, the engine's) may still run: leave
  // without running static destructors under their feet.
  std::_Exit(kFatalExitStatus);
}

}  // namespace ulmok
