// The Windows backend. The window and the WebView2 view are not built yet:
// until they are, the program ends with the start-up failure the shell
// reports when the application cannot be prepared.
#include "shell/app.hpp"
#include "support/fatal.hpp"

namespace ulmok::shell {
namespace {

class PendingWin32Backend final : public Backend {
 public:
  int run(App&) override {
    fatal("Failed to setup app: the Windows window and web view backend is not part of this build yet");
  }
};

}  // namespace

std::unique_ptr<Backend> createPlatformBackend() { return std::make_unique<PendingWin32Backend>(); }

}  // namespace ulmok::shell
