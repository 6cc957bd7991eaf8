/*
 * Builds the web context that views are created in, and answers the asset requests of their pages.
 * WebProfile::create settles the website data first, then the permission store, then the context
 * on top of that data, and last what has to be in place before a page loads: the web extension,
 * the cookie store and the local scheme. From then on requests arrive in onAssetRequest, which
 * asks the App for the asset and reads the allowed origin from the requesting view, where
 * setWindowOrigin stored it. The App is held there as a plain pointer, so it must outlive the
 * context.
 */
#include "shell/gtk/web_profile.hpp"

#include <cerrno>
#include <utility>

#include "shell/gtk/channel_protocol.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/extension_folder.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "support/startup_trace.hpp"
#include "support/text.hpp"

namespace ulmok::shell::gtk {
namespace {

// Per-view data the shared scheme handler needs: the window origin its
// asset responses allow.
constexpr const char* kWindowOriginKey = "ulmok-window-origin";

// One handler serves all the views of the context, so the origin is looked up for each request. A
// request that belongs to no view gets the origin "null", and one without a method is treated as a
// GET.
void onAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  startupMark("scheme-request");
  const App& app = *static_cast<const App*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto* origin =
      view == nullptr ? nullptr : static_cast<const char*>(g_object_get_data(G_OBJECT(view), kWindowOriginKey));
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  auto response = app.serveAsset(method != nullptr ? method : "GET", webkit_uri_scheme_request_get_uri(request),
                                 origin != nullptr ? origin : "null");
  webkit_uri_scheme_request_finish_with_response(request, makeSchemeResponse(std::move(response)).get());
  startupMark("scheme-answered");
}

std::string pathIn(const gchar* folder, const std::string& name) {
  return textOf(GChars(g_build_filename(folder, name.c_str(), nullptr)));
}

}  // namespace

void setWindowOrigin(WebKitWebView* view, const std::string& origin) {
  // The view owns the copied string: setting the origin again frees the one before, and the last
  // one is freed with the view.
  g_object_set_data_full(G_OBJECT(view), kWindowOriginKey, g_strdup(origin.c_str()), g_free);
}

Result<std::unique_ptr<WebProfile>> WebProfile::create(const App& app, const config::WindowDefinition& window) {
  std::unique_ptr<WebProfile> profile(new WebProfile());
  GObjectPtr<WebKitWebsiteDataManager> data;
  std::string dataFolder;
  if (window.privateBrowsing) {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string& identifier = app.context().settings.identifier;
    // The identifier is needed even when the window names its own data folder, because the cache
    // folder is still named by it.
    if (identifier.empty()) return makeError("the application has no identifier to name its data folder");
    dataFolder = window.browserDataFolder ? *window.browserDataFolder : pathIn(g_get_user_data_dir(), identifier);
    const std::string cacheFolder = pathIn(g_get_user_cache_dir(), identifier);
    // Mode 0700 keeps a new folder to the user alone. A folder that already exists counts as
    // success and keeps the mode it has.
    if (g_mkdir_with_parents(dataFolder.c_str(), 0700) != 0) {
      return makeError(concat({"cannot create the data folder ", dataFolder, ": ", g_strerror(errno)}));
    }
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", dataFolder.c_str(), "base-cache-directory", cacheFolder.c_str(), nullptr));
  }
  if (window.proxyAddress) {
    // The null argument is the list of hosts that would bypass the proxy. The settings stay ours
    // after the call below, hence the free.
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(window.proxyAddress->text().c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  // Private browsing leaves dataFolder empty, so the permission file gets an empty path here, and
  // no cookie store is set further down.
  profile->permissions_ = std::make_unique<PermissionFile>(
      dataFolder.empty() ? std::string() : pathIn(dataFolder.c_str(), kPermissionFileName));
  const auto extensions = webExtensionFolder();
  if (!extensions) return Error{extensions.error()};
  profile->context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!profile->context_) return makeError("the web engine could not create a web context");
  handleDownloads(profile->context());
  // Each web process starts knowing the notification answers, so that a
  // page reads them from Notification.permission without asking.
  g_signal_connect(profile->context(), "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer file) {
                     const auto& store = static_cast<PermissionFile*>(file)->store;
                     const auto list = [&](bool allowed) {
                       GList* origins = nullptr;
                       for (const auto& origin : store.origins(kNotifications, allowed)) {
                         origins = g_list_prepend(origins, webkit_security_origin_new_for_uri(origin.c_str()));
                       }
                       return origins;
                     };
                     const auto unref = +[](gpointer origin) {
                       webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
                     };
                     GList* allowed = list(true);
                     GList* refused = list(false);
                     // The lists and the origins in them still belong to this handler after the
                     // call, so both are freed in full below.
                     webkit_web_context_initialize_notification_permissions(context, allowed, refused);
                     g_list_free_full(allowed, unref);
                     g_list_free_full(refused, unref);
                   }),
                   profile->permissions_.get());
  // Before anything loads: the web processes start with both.
  webkit_web_context_set_web_extensions_directory(profile->context(), extensions->c_str());
  // The extension compares this format and version with its own and connects no signals when they
  // differ, which leaves pages without the channel. Both ends must therefore change together.
  webkit_web_context_set_web_extensions_initialization_user_data(
      profile->context(), g_variant_new(channel::kInitFormat, channel::kProtocolVersion, channel::kChannelProperty));
  if (!dataFolder.empty()) {
    // Cookies are kept in memory unless given a store of their own.
    const std::string cookies = pathIn(dataFolder.c_str(), "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }

  const std::string scheme(kLocalSchemeName);
  // The cast only satisfies the C signature: onAssetRequest turns the pointer back into a const
  // App. No destroy function is given, since the context does not own the App.
  webkit_web_context_register_uri_scheme(profile->context(), scheme.c_str(), onAssetRequest, const_cast<App*>(&app),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(profile->context());
  // Secure keeps the scheme's content from being blocked as mixed content in secure pages.
  // CORS-enabled lets cross-origin requests reach the handler, whose answer names the origin it
  // allows.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return profile;
}

}  // namespace ulmok::shell::gtk
