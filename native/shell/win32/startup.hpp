// The hand-over from start-up to the windows: the backend's run() creates
// the web view environment first (before any window, so that a missing
// runtime is reported before the window would appear), then hands it here.
#pragma once

#include "shell/app.hpp"
#include "shell/win32/webview_abi.hpp"

namespace ulmok::shell::win32 {

// Creates the application's windows with their views in `environment` and
// runs the message loop until the last window has closed; returns the
// process's exit status. Start-up failures end the process (failSetup).
int runWindows(App& app, ICoreWebView2Environment& environment);

}  // namespace ulmok::shell::win32
