// The bare engine program: the reference the start-up benchmark measures the
// application against. The same engine, a window of the application's size,
// the start page's five files served uncompressed from memory through a
// custom scheme, and a persistent profile in the folder it is given; nothing
// else.
//
//   ulmok-bare-engine FOLDER
//
// It prints the start-up marks the application prints when traced, in the
// same form ("ulmok-startup: <name> <monotonic ms>" on standard error), always:
// it exists only to be measured. It runs until it is stopped.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

#include "kIndexHtml.hpp"
#include "kJavascriptSvg.hpp"
#include "kMainJs.hpp"
#include "kShellLogoSvg.hpp"
#include "kStylesCss.hpp"

namespace {

void mark(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "ulmok-startup: %s %.3f\n", name,
               static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
  std::fflush(stderr);
}

struct Asset {
  const char* path;
  std::string_view body;
  const char* type;
};

constexpr Asset kAssets[] = {
    {"/", bare::kIndexHtml, "text/html"},
    {"/index.html", bare::kIndexHtml, "text/html"},
    {"/main.js", bare::kMainJs, "text/javascript"},
    {"/styles.css", bare::kStylesCss, "text/css"},
    {"/assets/shell-logo.svg", bare::kShellLogoSvg, "image/svg+xml"},
    {"/assets/javascript.svg", bare::kJavascriptSvg, "image/svg+xml"},
};

void onRequest(WebKitURISchemeRequest* request, gpointer) {
  mark("scheme-request");
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  for (const auto& asset : kAssets) {
    if (g_strcmp0(path, asset.path) != 0) continue;
    GInputStream* stream =
        g_memory_input_stream_new_from_data(asset.body.data(), static_cast<gssize>(asset.body.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset.body.size()), asset.type);
    g_object_unref(stream);
    mark("scheme-answered");
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

bool committed = false;

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED && !committed) {
    committed = true;
    mark("load-committed");
  } else if (event == WEBKIT_LOAD_FINISHED && committed) {
    static bool finished = false;
    if (!finished) mark("load-finished");
    finished = true;
  }
}

gboolean onDraw(GtkWidget* widget, cairo_t*, gpointer) {
  if (!committed) return FALSE;
  mark("first-paint");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&onDraw), nullptr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  if (argc != 2) {
    std::fprintf(stderr, "usage: ulmok-bare-engine FOLDER\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "ulmok-bare-engine: no display\n");
    return 1;
  }
  mark("toolkit-init");

  gchar* dataFolder = g_build_filename(argv[1], "data", nullptr);
  gchar* cacheFolder = g_build_filename(argv[1], "cache", nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataFolder, "base-cache-directory", cacheFolder, nullptr);
  g_free(dataFolder);
  g_free(cacheFolder);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "ulmok", onRequest, nullptr, nullptr);
  mark("profile-ready");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect_after(view, "draw", G_CALLBACK(onDraw), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  mark("view-created");

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ulmok://localhost/");
  gtk_widget_show_all(window);
  mark("load-requested");
  gtk_main();
  g_object_unref(context);
  return 0;
}
