// Stands in for the window and view code until it is part of the build.
#include "shell/win32/setup_failure.hpp"
#include "shell/win32/startup.hpp"

namespace ulmok::shell::win32 {

int runWindows(App&, ICoreWebView2Environment&) {
  failSetup("the Windows window and web view are not part of this build yet");
}

}  // namespace ulmok::shell::win32
