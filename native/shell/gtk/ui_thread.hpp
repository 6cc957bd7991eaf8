// Running work on the GTK backend's UI thread (the thread that owns GLib's
// default main context) from any thread.
#pragma once

#include <functional>

namespace ulmok::shell::gtk {

// Whether the caller is the UI thread while its loop runs (it then owns the
// default main context).
bool isUiThread();

// Runs `task` on the UI thread: at once when called there while the main
// context is owned, else from the main loop as soon as it is next idle.
void runOnUiThread(std::function<void()> task);
// Runs `task` on the UI thread from the main loop, even when called there.
void postToUiThread(std::function<void()> task);

}  // namespace ulmok::shell::gtk
