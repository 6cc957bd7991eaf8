// One window of the Linux backend: a GTK top-level window holding a WebKitGTK
// view, its page scripts, its end of the page-to-native channel and the
// tracking of what the view has loaded.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/page_requests.hpp"
#include "shell/gtk/replies.hpp"
#include "shell/gtk/web_profile.hpp"
#include "support/result.hpp"

namespace ulmok::shell::gtk {

class GtkPlatformWindow;

class BrowserView {
 public:
  // Creates the window and its view, ready to show; does not navigate yet.
  static Result<std::unique_ptr<BrowserView>> create(App& app, WebProfile& profile,
                                                     const config::WindowDefinition& window,
                                                     const GtkBackendOptions& options,
                                                     std::function<void(BrowserView&)> onClosed);
  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  // Navigates to the start address and shows the window as its definition says.
  void start();

  GtkWindow* window() const { return window_.get(); }
  WebKitWebView* view() const { return view_.get(); }
  const std::string& label() const { return label_; }
  const config::WindowDefinition& definition() const { return definition_; }

 private:
  BrowserView(App& app, const config::WindowDefinition& window, const GtkBackendOptions& options,
              std::function<void(BrowserView&)> onClosed);

  Result<void> build(WebProfile& profile);
  void buildWindow();
  void installPageScripts(WebKitUserContentManager* manager);

  static gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean onDrawTraced(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void onDestroy(GtkWidget* widget, gpointer self);
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean onUnloadOverdue(gpointer self);
  void closeNow();
  static void onRealize(GtkWidget* widget, gpointer self);

  void receive(GVariant* call);

  App& app_;
  const config::WindowDefinition& definition_;
  const GtkBackendOptions& options_;
  std::function<void(BrowserView&)> onClosed_;
  std::string label_;
  std::string startUri_;
  std::string windowOrigin_;

  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<WebKitUserContentManager> contentManager_;

  // The URL of the document the view last committed (none before the first),
  // taken at the engine's commit event: the view's own URI is already the
  // address of any navigation that has begun.
  std::optional<std::string> committedUrl_;
  bool loadedOnce_ = false;
  // The first page was loaded again after its content process ended.
  bool restartedFirstLoad_ = false;
  bool destroyed_ = false;
  // Closing: the view is leaving its page for an empty one, so that the page
  // runs its unload handlers; the window goes once it has left.
  bool closing_ = false;
  bool leavePromptShown_ = false;
  guint unloadOverdue_ = 0;

  std::shared_ptr<ReplyBatch> batch_;
  // Addresses leaving the view, permissions, the page's dialogs, finding.
  std::unique_ptr<PageRequests> requests_;
  // What the command groups see of this window, while it is open.
  std::unique_ptr<GtkPlatformWindow> platform_;
};

}  // namespace ulmok::shell::gtk
