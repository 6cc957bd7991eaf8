// The Windows backend: Win32 windows with the system web view engine.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "shell/app.hpp"
#include "shell/win32/environment.hpp"
#include "shell/win32/native_window.hpp"
#include "shell/win32/setup_failure.hpp"
#include "shell/win32/startup.hpp"
#include "shell/win32/window_session.hpp"

namespace ulmok::shell {
namespace {

class Win32Backend final : public Backend {
 public:
  int run(App& app) override {
    // Before the first window of the process, the missing-runtime dialog
    // included: the manifest declares no DPI awareness.
    if (!win32::enablePerMonitorDpiAwareness()) {
      std::fprintf(stderr, "ulmok: the system refused per-monitor DPI awareness; windows are scaled by the system\n");
    }
    // The engine's objects live in a single-threaded apartment on this,
    // the UI thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) win32::failSetup(win32::describeResult(com));

    int status = 0;
    {
      const auto environment = win32::createEnvironmentOrExit(app.context().settings);
      status = win32::runWindows(app, *environment.get());
    }
    CoUninitialize();
    return status;
  }
};

}  // namespace

std::unique_ptr<Backend> createPlatformBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace ulmok::shell
