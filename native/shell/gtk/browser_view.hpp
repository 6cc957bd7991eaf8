// One window of the Linux backend: a GTK top-level window holding a WebKitGTK
// view, the view's profile, its local asset origin, its page scripts and its
// end of the page-to-native channel.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "support/result.hpp"

namespace ulmok::shell::gtk {

// The name of the script message handler that carries the bridge's messages.
inline constexpr const char* kChannelName = "ulmok";

// The transport the bridge script is given: captures the channel while the
// document starts, before any page script could replace or wrap it.
std::string transportExpression();

// A web context with its website data: persistent under the per-user data and
// cache folders named by the application's identifier, or ephemeral. It
// serves the local asset scheme of every view created in it.
class WebProfile {
 public:
  static Result<std::unique_ptr<WebProfile>> create(const App& app, const config::WindowDefinition& window);
  ~WebProfile();
  WebProfile(const WebProfile&) = delete;
  WebProfile& operator=(const WebProfile&) = delete;

  WebKitWebContext* context() const { return context_; }

 private:
  WebProfile() = default;
  WebKitWebContext* context_ = nullptr;
};

// Replies that must never be answered (calls the bridge dropped). WebKit
// answers a reply by itself when its last reference goes, so they are kept
// until the view is gone.
class ReplyPark {
 public:
  ReplyPark() = default;
  ReplyPark(const ReplyPark&) = delete;
  ReplyPark& operator=(const ReplyPark&) = delete;
  ~ReplyPark();
  void keep(WebKitScriptMessageReply* reply);

 private:
  std::vector<WebKitScriptMessageReply*> replies_;
};

// One call's reply, answered on the UI thread only.
class PendingReply;

// Replies given on the UI thread leave together, once per turn of the loop:
// the first of a turn at once, the others at the start of the next turn. The
// engine wakes its IPC thread for every reply it is handed, and that wake-up
// costs more than answering a small command; handed a burst of replies at
// once, it mostly finds the thread awake.
class ReplyBatch {
 public:
  ReplyBatch() = default;
  ReplyBatch(const ReplyBatch&) = delete;
  ReplyBatch& operator=(const ReplyBatch&) = delete;
  ~ReplyBatch();  // sends what is still queued

  void answer(std::shared_ptr<PendingReply> reply, Outcome outcome);

 private:
  static gboolean flush(gpointer self);
  void send();

  std::vector<std::pair<std::shared_ptr<PendingReply>, Outcome>> queued_;
  guint source_ = 0;  // the turn's flush, while replies are being held
};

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

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::string& label() const { return label_; }
  const config::WindowDefinition& definition() const { return definition_; }

 private:
  BrowserView(App& app, const config::WindowDefinition& window, const GtkBackendOptions& options,
              std::function<void(BrowserView&)> onClosed);

  Result<void> build(WebProfile& profile);
  void buildWindow();
  void installPageScripts(WebKitUserContentManager* manager);

  static gboolean onScriptMessage(WebKitUserContentManager* manager, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void onUriChanged(GObject* view, GParamSpec* property, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void onDestroy(GtkWidget* widget, gpointer self);
  static void onRealize(GtkWidget* widget, gpointer self);

  void receive(JSCValue* value, WebKitScriptMessageReply* reply);

  App& app_;
  const config::WindowDefinition& definition_;
  const GtkBackendOptions& options_;
  std::function<void(BrowserView&)> onClosed_;
  std::string label_;
  std::string startUri_;
  std::string windowOrigin_;

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;

  // The URL of the document on display: set when a navigation commits, and
  // by same-document navigations, but never to the target of a navigation
  // still in progress (the old document can still post).
  std::string committedUri_;
  bool committed_ = false;
  bool loadedOnce_ = false;
  bool destroyed_ = false;

  std::shared_ptr<ReplyPark> park_ = std::make_shared<ReplyPark>();
  std::shared_ptr<ReplyBatch> batch_ = std::make_shared<ReplyBatch>();
};

}  // namespace ulmok::shell::gtk
