// The windows of a run on Windows: one native window per window definition,
// each holding a view of the system web engine, and the message loop that
// runs until the last of them has closed.
//
// Choices this engine leaves to us:
// - Developer tools follow the window's setting; unset, they are on in debug
//   builds (no NDEBUG) and off in release builds.
// - Pages post "<n>:<message>" through the engine's message channel and get
//   "<n>:<reply>" back; only the top document's messages are handled, with the
//   message's own source as the caller's address. Calls the bridge drops are
//   never answered, and an answer whose document has been replaced is dropped.
// - The engine runs document scripts in frames too: the shell's scripts for
//   top documents are guarded to the top one.
// - The engine can open its inspector but not close it: the developer tools
//   toggle of the command groups opens it, and the user closes it.
// - A page's event listeners and resources go when the engine starts loading
//   another top document (its content-loading event), as replies do.
#pragma once

#include <functional>

#include "shell/app.hpp"
#include "shell/win32/browser_view.hpp"
#include "shell/win32/webview_abi.hpp"

namespace ulmok::shell::win32 {

// Ways for a test program to drive the real application; the application
// itself uses none of them.
struct WindowRunOptions {
  BrowserViewOptions window;
  // Called on the UI thread once every window of the start is shown.
  std::function<void()> onStarted;
};

// Refuses fatally off the process's main thread. Creates the windows in
// `environment` and runs the message loop; returns its exit status, 0 once
// the last window has closed. Start-up failures end the process with "Failed
// to setup app: …" (status 101). COM must be initialised on this thread as a
// single-threaded apartment.
int runWindows(App& app, ICoreWebView2Environment& environment, const WindowRunOptions& options);

}  // namespace ulmok::shell::win32
