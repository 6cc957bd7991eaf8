#include "shell/gtk/browser_view.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "kFrameGuardScript.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "support/fatal.hpp"
#include "support/url.hpp"

namespace ulmok::shell::gtk {
namespace {

// Per-view data the shared scheme handler needs: the window origin its
// asset responses allow.
constexpr const char* kWindowOriginKey = "ulmok-window-origin";

#ifdef NDEBUG
constexpr bool kDeveloperToolsByDefault = false;
#else
constexpr bool kDeveloperToolsByDefault = true;
#endif

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

int logicalPixels(double value) { return static_cast<int>(std::lround(value)); }

bool sameOrigin(std::string_view a, std::string_view b) {
  const auto left = parseUrl(a);
  const auto right = parseUrl(b);
  return left && right && left->hasAuthority && right->hasAuthority && left->origin() == right->origin();
}

// "{"ok": bool, "value": …}", the text the bridge script reads a reply from.
std::string replyText(const Outcome& outcome) {
  std::string text = outcome.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  // Replies are built from arbitrary command results: never let a bad UTF-8
  // sequence throw on the UI thread.
  text += outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '}';
  return text;
}

void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const App& app = *static_cast<const App*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto* origin =
      view == nullptr ? nullptr : static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowOriginKey));
  auto response = app.serveAsset(webkit_uri_scheme_request_get_uri(request), origin != nullptr ? origin : "null");
  WebKitURISchemeResponse* answer = makeSchemeResponse(std::move(response));
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

std::string pathIn(const gchar* folder, const std::string& name) {
  GText path(g_build_filename(folder, name.c_str(), nullptr));
  return path.get();
}

std::string startUriOf(const config::WindowDefinition& window) {
  if (const auto* asset = std::get_if<config::AssetPath>(&window.startAddress)) {
    std::string_view path = asset->path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return localAssetOrigin(window.secureLocalScheme) + "/" + std::string(path);
  }
  return config::startAddressText(window.startAddress);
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

// One call's reply, owned jointly by its responder's sink and whatever task
// carries the outcome to the UI thread; it only ever lives and dies there.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<ReplyPark> park)
      : reply_(webkit_script_message_reply_ref(reply)), park_(std::move(park)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    // Unanswered at the end means the bridge dropped the call: it must stay
    // unanswered, so the reply is parked rather than released.
    if (!answered_) {
      if (auto park = park_.lock()) park->keep(std::exchange(reply_, nullptr));
    }
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
  }

  void answer(const Outcome& outcome) {
    if (answered_) return;
    answered_ = true;
    // The reply's text travels as the reply's error message: WebKit passes
    // that string through as it is, while a returned value would first be
    // made a script value here and serialised, which costs more than all of
    // the bridge's own work. The transport turns it back into the reply.
    webkit_script_message_reply_return_error_message(reply_, replyText(outcome).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  std::weak_ptr<ReplyPark> park_;
  bool answered_ = false;
};

namespace {

std::shared_ptr<PendingReply> makePendingReply(WebKitScriptMessageReply* reply, std::weak_ptr<ReplyPark> park) {
  // The last owner may be a worker thread; the reply is WebKit's and is only
  // touched on the UI thread.
  return std::shared_ptr<PendingReply>(new PendingReply(reply, std::move(park)), [](PendingReply* pending) {
    if (g_main_context_is_owner(g_main_context_default())) {
      delete pending;
      return;
    }
    runOnUiThread([pending] { delete pending; });
  });
}

}  // namespace

// --- ReplyBatch -------------------------------------------------------------

ReplyBatch::~ReplyBatch() {
  if (source_ != 0) g_source_remove(source_);
  send();
}

void ReplyBatch::answer(std::shared_ptr<PendingReply> reply, Outcome outcome) {
  if (source_ != 0) {
    queued_.emplace_back(std::move(reply), std::move(outcome));
    return;
  }
  // The first reply of a turn goes at once, so a lone call waits for nothing;
  // the ones that follow in the same turn wait for the next.
  reply->answer(outcome);
  source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &ReplyBatch::flush, this, nullptr);
}

gboolean ReplyBatch::flush(gpointer self) {
  auto* batch = static_cast<ReplyBatch*>(self);
  batch->source_ = 0;
  batch->send();
  return G_SOURCE_REMOVE;
}

void ReplyBatch::send() {
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& [reply, outcome] : queued) reply->answer(outcome);
}

std::string transportExpression() {
  // Everything the transport uses is taken now, before any page script could
  // replace it. A reply arrives as the message of the engine's rejection (see
  // PendingReply::answer) and is handed on as the text it is; any other
  // rejection stays one.
  return std::string(
             "(function () {\n"
             "  const handler = window.webkit.messageHandlers.") +
         kChannelName +
         ";\n"
         "  const send = handler.postMessage;\n"
         "  const apply = Reflect.apply;\n"
         "  const then = Promise.prototype.then;\n"
         "  const startsWith = String.prototype.startsWith;\n"
         "  return function (text, settle) {\n"
         "    return apply(then, apply(send, handler, [text]), [undefined, function (error) {\n"
         "      const reply = error instanceof Error ? error.message : undefined;\n"
         "      if (typeof reply === 'string' && apply(startsWith, reply, ['{\"ok\":'])) return settle(reply);\n"
         "      throw error;\n"
         "    }]);\n"
         "  };\n"
         "})()";
}

// --- WebProfile -------------------------------------------------------------

Result<std::unique_ptr<WebProfile>> WebProfile::create(const App& app, const config::WindowDefinition& window) {
  std::unique_ptr<WebProfile> profile(new WebProfile());
  WebKitWebsiteDataManager* data = nullptr;
  std::string dataFolder;
  if (window.privateBrowsing) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::string& identifier = app.context().settings.identifier;
    if (identifier.empty()) return makeError("the application has no identifier to name its data folder");
    dataFolder = window.browserDataFolder ? *window.browserDataFolder : pathIn(g_get_user_data_dir(), identifier);
    const std::string cacheFolder = pathIn(g_get_user_cache_dir(), identifier);
    if (g_mkdir_with_parents(dataFolder.c_str(), 0700) != 0) {
      return makeError("cannot create the data folder " + dataFolder + ": " + g_strerror(errno));
    }
    data = webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(), "base-cache-directory",
                                           cacheFolder.c_str(), nullptr);
  }
  if (window.proxyAddress) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(window.proxyAddress->text().c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  profile->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (profile->context_ == nullptr) return makeError("the web engine could not create a web context");

  if (!dataFolder.empty()) {
    // Cookies are kept in memory unless given a store of their own.
    const std::string cookies = pathIn(dataFolder.c_str(), "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  const std::string scheme(kLocalSchemeName);
  webkit_web_context_register_uri_scheme(profile->context_, scheme.c_str(), onAssetRequest,
                                         const_cast<App*>(&app), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(profile->context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return profile;
}

WebProfile::~WebProfile() {
  if (context_ != nullptr) g_object_unref(context_);
}

// --- ReplyPark --------------------------------------------------------------

ReplyPark::~ReplyPark() {
  for (auto* reply : replies_) webkit_script_message_reply_unref(reply);
}

void ReplyPark::keep(WebKitScriptMessageReply* reply) { replies_.push_back(reply); }

// --- BrowserView ------------------------------------------------------------

BrowserView::BrowserView(App& app, const config::WindowDefinition& window, const GtkBackendOptions& options,
                         std::function<void(BrowserView&)> onClosed)
    : app_(app), definition_(window), options_(options), onClosed_(std::move(onClosed)), label_(window.windowLabel) {
  if (options.startAddressOverride) {
    config::WindowDefinition overridden = window;
    overridden.startAddress = config::classifyStartAddress(*options.startAddressOverride);
    startUri_ = startUriOf(overridden);
    windowOrigin_ = app.windowOriginFor(overridden);
  } else {
    startUri_ = startUriOf(window);
    windowOrigin_ = app.windowOriginFor(window);
  }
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
  if (contentManager_ != nullptr) {
    g_signal_handlers_disconnect_by_data(contentManager_, this);
    g_object_unref(contentManager_);
  }
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
}

Result<void> BrowserView::build(WebProfile& profile) {
  contentManager_ = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_, kChannelName,
                                                                             nullptr)) {
    return makeError("the web engine refused the bridge's message handler");
  }
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
  g_signal_connect(contentManager_, signal.c_str(), G_CALLBACK(onScriptMessage), this);
  installPageScripts(contentManager_);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, definition_.developerTools.value_or(kDeveloperToolsByDefault));
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, definition_.scriptsDisabled ? FALSE : TRUE);
  if (definition_.customUserAgent) webkit_settings_set_user_agent(settings, definition_.customUserAgent->c_str());

  GObject* created = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context(),
                                           "user-content-manager", contentManager_, "settings", settings, nullptr));
  g_object_unref(settings);
  if (created == nullptr) return makeError("the web engine could not create a browser view");
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(created));
  g_object_set_data_full(G_OBJECT(view_), kWindowOriginKey, g_strdup(windowOrigin_.c_str()), g_free);

  if (definition_.transparentSurface) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  } else if (definition_.backgroundFill) {
    const auto& fill = *definition_.backgroundFill;
    const GdkRGBA colour{fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, fill.a / 255.0};
    webkit_web_view_set_background_color(view_, &colour);
  }

  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(onUriChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);

  buildWindow();
  if (options_.onViewCreated) options_.onViewCreated(window_, view_);
  return {};
}

void BrowserView::installPageScripts(WebKitUserContentManager* manager) {
  const auto add = [manager](const std::string& source, WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  // The guard goes first so that no other script runs in a frame that still
  // has the channel.
  add(std::string(kFrameGuardScript), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const auto& script : app_.pageScripts(transportExpression(), label_, label_)) {
    add(script.source, script.topLevelOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
}

void BrowserView::buildWindow() {
  const auto& def = definition_;
  window_ = GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window_, def.titleText.c_str());
  gtk_window_set_default_size(window_, logicalPixels(def.initialWidth), logicalPixels(def.initialHeight));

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
  if (hints != 0) gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

  gtk_window_set_position(window_, def.centreOnScreen ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (def.initialLeft && def.initialTop) {
    gtk_window_move(window_, logicalPixels(*def.initialLeft), logicalPixels(*def.initialTop));
  }
  gtk_window_set_resizable(window_, def.userResizable ? TRUE : FALSE);
  gtk_window_set_deletable(window_, def.canClose ? TRUE : FALSE);
  gtk_window_set_decorated(window_, def.nativeFrame ? TRUE : FALSE);
  gtk_window_set_keep_above(window_, def.stayOnTop ? TRUE : FALSE);
  gtk_window_set_keep_below(window_, def.stayAtBottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window_, def.hiddenFromTaskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window_, def.canTakeFocus ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window_, def.focusAtStart ? TRUE : FALSE);
  if (def.onEveryDesktop) gtk_window_stick(window_);
  if (def.startMaximized) gtk_window_maximize(window_);
  if (def.startFullscreen) gtk_window_fullscreen(window_);
  if (def.colourTheme) {
    // GTK 3 has one theme preference per process; the engine follows it for
    // prefers-color-scheme.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *def.colourTheme == config::ColourTheme::Dark ? TRUE : FALSE, nullptr);
  }
  if (def.transparentSurface) {
    GdkScreen* screen = gtk_window_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  const auto& icon = app_.context().defaultWindowIcon;
  if (icon.width > 0 && icon.height > 0 && icon.pixels.size() == std::size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new_static(icon.pixels.data(), icon.pixels.size());
    GdkPixbuf* image = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                 static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(pixels);
    gtk_window_set_icon(window_, image);
    g_object_unref(image);
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
}

void BrowserView::start() {
  webkit_web_view_load_uri(view_, startUri_.c_str());
  if (!definition_.shownAtStart) {
    gtk_widget_realize(GTK_WIDGET(window_));
    return;
  }
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (definition_.focusAtStart && definition_.canTakeFocus) {
    gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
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

void BrowserView::onDestroy(GtkWidget* /*widget*/, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  view->destroyed_ = true;
  if (view->onClosed_) view->onClosed_(*view);
}

gboolean BrowserView::onScriptMessage(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<BrowserView*>(self)->receive(value, reply);
  return TRUE;
}

void BrowserView::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = makePendingReply(reply, park_);
  if (!jsc_value_is_string(value)) {
    pending->answer(Outcome{false, Json("the bridge message is not text")});
    return;
  }
  GText text(jsc_value_to_string(value));
  auto message = decodeInvokeMessage(text.get());
  if (!message) {
    pending->answer(Outcome{false, Json(message.error())});
    return;
  }
  // The channel carries no frame identity: the frame guard keeps it to the
  // top document, whose URL this is.
  const CallerInfo caller{committedUri_, label_, label_};
  // A call may outlive its window: the batch is then gone and the reply
  // leaves on its own.
  const std::weak_ptr<ReplyBatch> batch = batch_;
  const Responder responder([pending, batch](Outcome outcome) {
    // Synchronous commands answer right here, on the UI thread.
    if (g_main_context_is_owner(g_main_context_default())) {
      if (auto replies = batch.lock()) {
        replies->answer(pending, std::move(outcome));
      } else {
        pending->answer(outcome);
      }
      return;
    }
    runOnUiThread([pending, outcome = std::move(outcome)] { pending->answer(outcome); });
  });
  app_.bridge().handle(std::move(*message), caller, responder);
}

void BrowserView::onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const gchar* uri = webkit_web_view_get_uri(webView);
      view->committedUri_ = uri != nullptr ? uri : "";
      view->committed_ = true;
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      if (view->committed_ && !view->loadedOnce_) {
        view->loadedOnce_ = true;
        if (view->options_.onFirstLoad) view->options_.onFirstLoad(view->window_, webView);
      }
      break;
  }
}

void BrowserView::onUriChanged(GObject* object, GParamSpec* /*property*/, gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (!view->committed_) return;
  // The property also moves to the target of a navigation before it commits;
  // only a same-origin change (a same-document navigation, or a target that
  // would be judged the same) is taken before the commit says so.
  const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(object));
  if (uri != nullptr && sameOrigin(uri, view->committedUri_)) view->committedUri_ = uri;
}

void BrowserView::onWebProcessTerminated(WebKitWebView* /*webView*/, WebKitWebProcessTerminationReason reason,
                                         gpointer self) {
  auto* view = static_cast<BrowserView*>(self);
  if (!view->committed_) {
    // The engine's stand-in for a missing runtime: its content process could
    // not show the first page at all.
    fatal(std::string("Failed to setup app: the web engine's content process for the window ") + view->label_ +
          " ended before the first page was shown: " + terminationText(reason));
  }
  std::fprintf(stderr, "ulmok: the web engine's content process for the window %s ended: %s\n",
               view->label_.c_str(), terminationText(reason));
}

}  // namespace ulmok::shell::gtk
