#include "shell/gtk/gtk_backend.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/gtk/browser_view.hpp"
#include "shell/gtk/gtk_platform_window.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "support/fatal.hpp"
#include "support/startup_trace.hpp"
#include "support/text.hpp"

namespace ulmok::shell::gtk {
namespace {}  // namespace

// One run of the event loop: the profile and the open windows.
class GtkBackend::Session {
 public:
  Session(App& app, const GtkBackendOptions& options) : app_(app), options_(options) {}

  ~Session() {
    if (closingIdle_ != 0) g_source_remove(closingIdle_);
    closing_.clear();
    // Windows first: their views belong to the profile's context.
    views_.clear();
    profile_.reset();
  }

  static gboolean onReady(gpointer self) {
    auto* session = static_cast<Session*>(self);
    if (auto created = session->createWindows(); !created) fatal(concat({"Failed to setup app: ", created.error()}));
    return G_SOURCE_REMOVE;
  }

 private:
  Result<void> createWindows() {
    std::vector<BrowserView*> created;
    for (const auto& window : app_.context().settings.windows) {
      if (!window.createAtStart) continue;
      auto profile = profileFor(window);
      if (!profile) return Error{profile.error()};
      startupMark("profile-ready");
      auto view =
          BrowserView::create(app_, **profile, window, options_, [this](BrowserView& closed) { onClosed(closed); });
      if (!view) return Error{concat({"the window ", window.windowLabel, " could not be created: ", view.error()})};
      startupMark("view-created");
      created.push_back(view->get());
      views_.push_back(std::move(*view));
    }
    for (auto* view : created) {
      if (const auto& parent = view->definition().parentWindow) {
        if (auto* owner = find(*parent)) gtk_window_set_transient_for(view->window(), owner->window());
      }
      view->start();
    }
    startupMark("load-requested");
    return {};
  }

  // Private windows get a profile of their own that keeps nothing.
  Result<WebProfile*> profileFor(const config::WindowDefinition& window) {
    if (window.privateBrowsing) {
      auto profile = WebProfile::create(app_, window);
      if (!profile) return Error{profile.error()};
      privateProfiles_.push_back(std::move(*profile));
      return privateProfiles_.back().get();
    }
    if (!profile_) {
      auto profile = WebProfile::create(app_, window);
      if (!profile) return Error{profile.error()};
      profile_ = std::move(*profile);
    }
    return profile_.get();
  }

  BrowserView* find(const std::string& label) const {
    for (const auto& view : views_) {
      if (view->label() == label) return view.get();
    }
    return nullptr;
  }

  void onClosed(BrowserView& closed) {
    // The window is still being destroyed: the view goes once that is over.
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& view) { return view.get() == &closed; });
    if (it == views_.end()) return;
    closing_.push_back(std::move(*it));
    views_.erase(it);
    if (closingIdle_ == 0) {
      closingIdle_ = g_idle_add(
          [](gpointer self) {
            auto* session = static_cast<Session*>(self);
            session->closingIdle_ = 0;
            session->closing_.clear();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    if (views_.empty()) gtk_main_quit();
  }

  App& app_;
  const GtkBackendOptions& options_;
  std::unique_ptr<WebProfile> profile_;
  std::vector<std::unique_ptr<WebProfile>> privateProfiles_;
  std::vector<std::unique_ptr<BrowserView>> views_;
  std::vector<std::unique_ptr<BrowserView>> closing_;
  guint closingIdle_ = 0;
};

GtkBackend::GtkBackend(GtkBackendOptions options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() = default;

int GtkBackend::run(App& app) {
  if (!gtk_init_check(nullptr, nullptr)) fatal("Failed to setup app: no display is available to open windows on");
  // Docks match a window to its desktop entry by the class part of WM_CLASS,
  // which GTK otherwise derives from the program's file name ("Ulmok-os").
  // The entry is named after the identifier, so the class is the identifier.
  // After initialisation, which resets the class, and before any window.
  if (const std::string& identifier = app.context().settings.identifier; !identifier.empty()) {
    gdk_set_program_class(identifier.c_str());
  }
  startupMark("toolkit-init");
  app.platform().setUiThread({isUiThread, postToUiThread});
  app.platform().setImageDecoder(makePixbufDecoder());
  Session session(app, options_);
  g_idle_add(&Session::onReady, &session);
  gtk_main();
  return 0;
}

}  // namespace ulmok::shell::gtk

namespace ulmok::shell {

std::unique_ptr<Backend> createPlatformBackend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace ulmok::shell
