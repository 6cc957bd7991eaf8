// The Linux backend of the shell: the GTK main loop, one GTK window per
// window definition, each holding a WebKitGTK view wired to the core.
//
// Choices this engine leaves to us:
// - Developer tools follow the window's setting; unset, they are on in debug
//   builds (no NDEBUG) and off in release builds.
// - The engine is linked, not looked up, so the stand-in for "no web-view
//   runtime" is its content process failing before the first page is shown:
//   fatal, "Failed to setup app: ..." (exit status 101).
// - The page-to-native channel is our own web extension (web_extension/),
//   installed in the top document alone; calls the bridge drops are never
//   answered. Views keep no back-forward cache.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace ulmok::shell::gtk {

// Ways for a test program to drive the real application; the application
// itself uses none of them.
struct GtkBackendOptions {
  // Replaces every window's start address.
  std::optional<std::string> startAddressOverride;
  // Called for each view once it is set up, before its first navigation.
  std::function<void(GtkWindow*, WebKitWebView*)> onViewCreated;
  // Called once per view, when its first page has finished loading.
  std::function<void(GtkWindow*, WebKitWebView*)> onFirstLoad;
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(GtkBackendOptions options = {});
  ~GtkBackend() override;

  // 0 once the last window has closed (App::run refuses to start it off
  // the process's main thread).
  int run(App& app) override;

 private:
  class Session;
  GtkBackendOptions options_;
};

}  // namespace ulmok::shell::gtk
