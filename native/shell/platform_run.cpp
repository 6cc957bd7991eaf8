// Kept apart from app.cpp so that programs without a backend (tools, tests)
// can link the core without one.
#include "shell/app.hpp"

namespace ulmok::shell {

int App::run() {
  auto backend = createPlatformBackend();
  return run(*backend);
}

}  // namespace ulmok::shell
