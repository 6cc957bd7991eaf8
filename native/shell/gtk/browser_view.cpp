#include "shell/gtk/browser_view.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "kTransportScript.hpp"
#include "shell/gtk/channel_protocol.hpp"
#include "shell/gtk/gtk_platform_window.hpp"
#include "shell/window_start.hpp"
#include "support/fatal.hpp"
#include "support/startup_trace.hpp"
#include "support/text.hpp"

namespace ulmok::shell::gtk {
namespace {

// Where a closing view goes, so that its page is unloaded.
constexpr const char* kClosedPage = "about:blank";
// How long a closing page may take to unload, unless it asked the user
// whether to leave: a page that hangs cannot keep its window open.
constexpr guint kUnloadGraceMs = 3000;

int logicalPixels(double value) { return static_cast<int>(std::lround(value)); }

// The transport the bridge script is given: the channel function the web
// extension installed, by the name the extension was given.
std::string transportScript() {
  std::string script(kTransportScript);
  const std::string placeholder = "@CHANNEL@";
  script.replace(script.find(placeholder), placeholder.size(), channel::kChannelProperty);
  return script;
}

const char* terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was terminated";
  }
  return "it ended";
}

}  // namespace

// --- BrowserView ------------------------------------------------------------

BrowserView::BrowserView(App& app, const config::WindowDefinition& window, const GtkBackendOptions& options,
                         std::function<void(BrowserView&)> onClosed)
    : app_(app), definition_(window), options_(options), onClosed_(std::move(onClosed)), label_(window.windowLabel) {
  auto start = app.startOf(window, options.startAddressOverride);
  startUri_ = std::move(start.uri);
  windowOrigin_ = std::move(start.origin);
}

Result<std::unique_ptr<BrowserView>> BrowserView::create(App& app, WebProfile& profile,
                                                         const config::WindowDefinition& window,
                                                         const GtkBackendOptions& options,
                                                         std::function<void(BrowserView&)> onClosed) {
  std::unique_ptr<BrowserView> view(new BrowserView(app, window, options, std::move(onClosed)));
  if (auto built = view->build(profile); !built) return Error{built.error()};
  return view;
}

BrowserView::~BrowserView() {
  if (unloadOverdue_ != 0) g_source_remove(unloadOverdue_);
  requests_.reset();
  platform_.reset();
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }
}

Result<void> BrowserView::build(WebProfile& profile) {
  contentManager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  installPageScripts(contentManager_.get());

  const auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(),
                                              definition_.developerTools.value_or(kDeveloperToolsByDefault));
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_enable_javascript(settings.get(), definition_.scriptsDisabled ? FALSE : TRUE);
  // A document restored from the back-forward cache would come back without
  // its end of the channel (see web_extension/channel_extension.cpp).
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  if (definition_.customUserAgent) {
    webkit_settings_set_user_agent(settings.get(), definition_.customUserAgent->c_str());
  }

  view_ = GObjectPtr<WebKitWebView>::sink(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context(), "user-content-manager",
                                   contentManager_.get(), "settings", settings.get(), nullptr)));
  if (!view_) return makeError("the web engine could not create a browser view");
  setWindowOrigin(view_.get(), windowOrigin_);
  batch_ = std::make_shared<ReplyBatch>(view_.get());

  if (definition_.transparentSurface) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
  } else if (definition_.backgroundFill) {
    const auto& fill = *definition_.backgroundFill;
    const GdkRGBA colour{fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, fill.a / 255.0};
    webkit_web_view_set_background_color(view_.get(), &colour);
  }

  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(onUserMessage), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  if (startupTraceEnabled()) g_signal_connect_after(view_.get(), "draw", G_CALLBACK(onDrawTraced), this);

  buildWindow();
  platform_ = std::make_unique<GtkPlatformWindow>(app_, window(), view(), definition_);
  requests_ = std::make_unique<PageRequests>(app_, window(), view(), gtk_bin_get_child(GTK_BIN(window())),
                                             profile.permissions(), label_, committedUrl_);
  // After the platform window's own handler, which tells the pages.
  g_signal_connect(window(), "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(onScriptDialog), this);
  if (options_.onViewCreated) options_.onViewCreated(window(), view());
  return {};
}

void BrowserView::installPageScripts(WebKitUserContentManager* manager) {
  const auto add = [manager](const std::string& source, WebKitUserContentInjectedFrames frames) {
    const GOwned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  };
  for (const auto& script : app_.pageScripts(transportScript(), label_, label_)) {
    add(script.source,
        script.topLevelOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
}

void BrowserView::buildWindow() {
  const auto& def = definition_;
  window_ = GObjectPtr<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = window_.get();
  gtk_window_set_title(window, def.titleText.c_str());
  gtk_window_set_default_size(window, logicalPixels(def.initialWidth), logicalPixels(def.initialHeight));

  GdkGeometry geometry{};
  int hints = 0;
  if (def.minimumWidth || def.minimumHeight) {
    geometry.min_width = logicalPixels(def.minimumWidth.value_or(0));
    geometry.min_height = logicalPixels(def.minimumHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (def.maximumWidth || def.maximumHeight) {
    geometry.max_width = def.maximumWidth ? logicalPixels(*def.maximumWidth) : G_MAXINT / 2;
    geometry.max_height = def.maximumHeight ? logicalPixels(*def.maximumHeight) : G_MAXINT / 2;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

  gtk_window_set_position(window, def.centreOnScreen ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (def.initialLeft && def.initialTop) {
    gtk_window_move(window, logicalPixels(*def.initialLeft), logicalPixels(*def.initialTop));
  }
  gtk_window_set_resizable(window, def.userResizable ? TRUE : FALSE);
  gtk_window_set_deletable(window, def.canClose ? TRUE : FALSE);
  gtk_window_set_decorated(window, def.nativeFrame ? TRUE : FALSE);
  gtk_window_set_keep_above(window, def.stayOnTop ? TRUE : FALSE);
  gtk_window_set_keep_below(window, def.stayAtBottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, def.hiddenFromTaskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, def.canTakeFocus ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, def.focusAtStart ? TRUE : FALSE);
  if (def.onEveryDesktop) gtk_window_stick(window);
  if (def.startMaximized) gtk_window_maximize(window);
  if (def.startFullscreen) gtk_window_fullscreen(window);
  if (def.colourTheme) {
    // GTK 3 has one theme preference per process; the engine follows it for
    // prefers-color-scheme.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *def.colourTheme == config::ColourTheme::Dark ? TRUE : FALSE, nullptr);
  }
  if (def.transparentSurface) {
    GdkScreen* screen = gtk_window_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }

  const auto& icon = app_.context().defaultWindowIcon;
  if (icon.width > 0 && icon.height > 0 && icon.pixels.size() == std::size_t{icon.width} * icon.height * 4) {
    const GBytesPtr pixels(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
    const auto image = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(window, image.get());
  }

  // The view fills a column whose top a menu bar may later take.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(column), GTK_WIDGET(view_.get()), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(window, "realize", G_CALLBACK(onRealize), this);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
}

void BrowserView::start() {
  webkit_web_view_load_uri(view(), startUri_.c_str());
  if (!definition_.shownAtStart) {
    gtk_widget_realize(GTK_WIDGET(window()));
    return;
  }
  gtk_widget_show_all(GTK_WIDGET(window()));
  if (definition_.focusAtStart && definition_.canTakeFocus) {
    gtk_window_present(window());
    gtk_widget_grab_focus(GTK_WIDGET(view()));
  }
}

void BrowserView::onRealize(GtkWidget* widget, gpointer self) {
  const auto& def = static_cast<BrowserView*>(self)->definition_;
  if (def.canMinimize && def.canMaximize) return;
  // With GDK_FUNC_ALL the listed functions are the ones taken away.
  int functions = GDK_FUNC_ALL;
  if (!def.canMinimize) functions |= GDK_FUNC_MINIMIZE;
  if (!def.canMaximize) functions |= GDK_FUNC_MAXIMIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

// A close request leaves the page first, as a navigation would: the page
// runs beforeunload (where the engine asks the user whether to leave, if the
// page wants that), pagehide, visibilitychange and unload, and the window
// goes once the empty page has replaced it. Staying keeps the window; a page
// that does not unload in time, or a view with no page yet, is closed at once.
gboolean BrowserView::onDeleteEvent(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (!view->committedUrl_ || *view->committedUrl_ == kClosedPage) return FALSE;
  view->closing_ = true;
  view->leavePromptShown_ = false;
  if (view->unloadOverdue_ == 0)
    view->unloadOverdue_ = g_timeout_add(kUnloadGraceMs, &BrowserView::onUnloadOverdue, view);
  webkit_web_view_load_uri(view->view(), kClosedPage);
  return TRUE;
}

gboolean BrowserView::onScriptDialog(WebKitWebView* /*webView*/, WebKitScriptDialog* dialog, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  // The user decides now, however long that takes.
  if (view->closing_ && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    view->leavePromptShown_ = true;
  }
  view->requests_->showDialog(dialog);
  return TRUE;
}

gboolean BrowserView::onUnloadOverdue(gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  view->unloadOverdue_ = 0;
  if (view->closing_ && !view->leavePromptShown_) view->closeNow();
  return G_SOURCE_REMOVE;
}

void BrowserView::closeNow() {
  closing_ = false;
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window()));
}

void BrowserView::onDestroy(GtkWidget* /*widget*/, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  view->destroyed_ = true;
  // Before the window's widgets go: the find bar is among them.
  view->requests_.reset();
  view->platform_.reset();
  if (view->onClosed_) view->onClosed_(*view);
}

gboolean BrowserView::onUserMessage(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), channel::kCallMessage) != 0) return FALSE;
  GVariant* call = webkit_user_message_get_parameters(message);
  if (call != nullptr && g_variant_is_of_type(call, G_VARIANT_TYPE(channel::kCallFormat))) {
    static_cast<BrowserView*>(self)->receive(call);
  }
  return TRUE;
}

void BrowserView::receive(GVariant* call) {
  guint64 token = 0;
  guint64 id = 0;
  gboolean fromTop = FALSE;
  const gchar* url = nullptr;
  GVariant* maybeText = nullptr;
  g_variant_get(call, "(ttb&sm@ay)", &token, &id, &fromTop, &url, &maybeText);
  const GVariantPtr text(maybeText);
  const Responder responder = makeResponder(app_.platform(), batch_, CallAddress{token, id});
  // The web extension stamps each call with its sender: the page's own URL
  // when it was sent, and whether it came from the top document (only a
  // document that has since been replaced sends anything else).
  CallerInfo caller{url, label_, label_};
  caller.topFrame = fromTop != FALSE;
  caller.committedUrl = committedUrl_;
  if (!text) {
    responder.reject("the bridge message is not text");
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(text.get(), &size, 1));
  app_.bridge().handleMessage(std::string_view(bytes, size), caller, responder);
}

void BrowserView::onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // The page went somewhere else instead (the user chose to stay, and
      // then it navigated): the close is over.
      if (view->closing_ && g_strcmp0(webkit_web_view_get_uri(webView), kClosedPage) != 0) view->closing_ = false;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (!view->committedUrl_) startupMark("load-committed");
      view->committedUrl_ = textOf(webkit_web_view_get_uri(webView));
      if (view->closing_ && *view->committedUrl_ == kClosedPage) {
        view->closeNow();
        return;
      }
      if (view->platform_) view->platform_->pageReplaced();
      break;
    case WEBKIT_LOAD_FINISHED:
      if (view->committedUrl_ && !view->loadedOnce_) {
        view->loadedOnce_ = true;
        startupMark("load-finished");
        if (view->options_.onFirstLoad) view->options_.onFirstLoad(view->window(), webView);
      }
      break;
  }
}

// Only a local document may lead the view into the local origin: links,
// forms, scripts, refreshes, history and redirects from any other document
// are refused there (Bridge::mayNavigate). The engine does not say which
// frame a navigation is for, so a non-local page cannot load the local origin
// into a frame either. What may go on is then routed (PageRequests::decide).
gboolean BrowserView::onDecidePolicy(WebKitWebView* /*webView*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    if (!view->app_.bridge().mayNavigate(textOf(webkit_uri_request_get_uri(request)), view->committedUrl_)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return view->requests_->decide(decision, type) ? TRUE : FALSE;
}

// The first time the view draws itself once its first page has committed:
// the start-up trace's first paint.
gboolean BrowserView::onDrawTraced(GtkWidget* widget, cairo_t* /*cairo*/, gpointer self) {
  if (!static_cast<BrowserView*>(self)->committedUrl_) return FALSE;
  startupMark("first-paint");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&BrowserView::onDrawTraced), self);
  return FALSE;
}

void BrowserView::onWebProcessTerminated(WebKitWebView* webView, WebKitWebProcessTerminationReason reason,
                                         gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (view->closing_) {
    view->closeNow();
    return;
  }
  if (!view->committedUrl_) {
    // Before the first page: tried once more (a slow first answer may have
    // met a crash); a second end is the engine's stand-in for a missing
    // runtime, whose content process cannot show a page at all.
    if (!view->restartedFirstLoad_) {
      view->restartedFirstLoad_ = true;
      std::fprintf(stderr, "ulmok: the web engine's content process for the window %s ended (%s); loading again\n",
                   view->label_.c_str(), terminationText(reason));
      webkit_web_view_load_uri(webView, view->startUri_.c_str());
      return;
    }
    fatal(concat({"Failed to setup app: the web engine's content process for the window ", view->label_,
                  " ended before the first page was shown: ", terminationText(reason)}));
  }
  if (view->platform_) view->platform_->rendererExited(terminationText(reason));
}

}  // namespace ulmok::shell::gtk
