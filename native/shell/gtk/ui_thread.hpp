// Running work on the GTK backend's UI thread (the thread that owns GLib's
// default main context) from any thread.
#pragma once

#include <functional>

namespace ulmok::shell::gtk {

// Runs `task` on the UI thread: at once when called there while the main
// context is owned, else from the main loop as soon as it is next idle.
void runOnUiThread(std::function<void()> task);

}  // namespace ulmok::shell::gtk
