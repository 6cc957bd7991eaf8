#include "shell/gtk/downloads.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/downloads.hpp"
#include "shell/gtk/gobject_ptr.hpp"

// The program is kept small: texts are GLib's, objects are set up through
// their properties (one call where the setters would be several), and casts
// to the toolkit's interfaces are unchecked where the type is known.
namespace ulmok::shell::gtk {
namespace {

// A save dialog is open: pages get one at a time.
bool gAsking = false;

bool isFolder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE; }

// The window of a download's view, which fills a column of the window.
GtkWindow* windowOf(WebKitDownload* download) {
  GtkWidget* view = GTK_WIDGET(webkit_download_get_web_view(download));
  GtkWidget* column = view != nullptr ? gtk_widget_get_parent(view) : nullptr;
  GtkWidget* window = column != nullptr ? gtk_widget_get_parent(column) : nullptr;
  return GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
}

// One download, kept as data of the engine's download object and gone with it.
struct Download {
  explicit Download(WebKitDownload* download) : download(download) {}
  ~Download() { removePart(); }

  // The engine's file, if it is still there, and its folder.
  void removePart() {
    if (!part) return;
    std::remove(part.get());
    *std::strrchr(part.get(), '/') = '\0';
    std::remove(part.get());
    part.reset();
  }

  void cancel() {
    cancelled = true;
    webkit_download_cancel(download);
  }

  WebKitDownload* download;
  GChars target;   // the file the user chose
  GChars name;     // its name
  GChars part;     // the engine's file, in a private folder beside it
  GChars problem;  // why it failed, for the user
  bool replace = false;
  bool cancelled = false;  // by the user, or because of `problem`
  bool failed = false;
  GObjectPtr<GtkWidget> bar;      // held: a closed window destroys it
  GtkWidget* progress = nullptr;  // in the bar
};

// Closing the bar while the download runs cancels it.
void onBarResponse(GtkInfoBar*, gint, gpointer self) { static_cast<Download*>(self)->cancel(); }

// A bar above the page with the progress, which the user can close to cancel.
void showBar(Download& d) {
  GtkWidget* view = GTK_WIDGET(webkit_download_get_web_view(d.download));
  GtkWidget* column = view != nullptr ? gtk_widget_get_parent(view) : nullptr;
  if (!GTK_IS_BOX(column)) return;
  d.bar = GObjectPtr<GtkWidget>::sink(
      GTK_WIDGET(g_object_new(gtk_info_bar_get_type(), "show-close-button", TRUE, nullptr)));
  const GChars text(g_strdup_printf("Downloading %s", d.name.get()));
  d.progress = GTK_WIDGET(
      g_object_new(gtk_progress_bar_get_type(), "show-text", TRUE, "hexpand", TRUE, "text", text.get(), nullptr));
  g_object_bind_property(d.download, "estimated-progress", d.progress, "fraction", G_BINDING_DEFAULT);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(reinterpret_cast<GtkInfoBar*>(d.bar.get()))),
                    d.progress);
  g_signal_connect(d.bar.get(), "response", G_CALLBACK(onBarResponse), &d);
  gtk_box_pack_end(GTK_BOX(column), d.bar.get(), FALSE, FALSE, 0);
  gtk_widget_show_all(d.bar.get());
}

// The user's answer: the file to save to, or nothing to cancel.
void chosen(Download& d, GChars path) {
  gAsking = false;
  if (!path) return d.cancel();
  // The dialog asked before it let an existing file be chosen.
  d.replace = g_file_test(path.get(), G_FILE_TEST_EXISTS) != FALSE;
  d.name.reset(g_path_get_basename(path.get()));
  const GChars parent(g_path_get_dirname(path.get()));
  d.target = std::move(path);
  GChars folder(g_build_filename(parent.get(), ".ulmok-download-XXXXXX", nullptr));
  if (mkdtemp(folder.get()) == nullptr) {
    d.problem.reset(g_strdup(std::strerror(errno)));
    return d.cancel();
  }
  // The folder is new: the engine's file cannot be one of the user's.
  d.part.reset(g_build_filename(folder.get(), "part", nullptr));
  webkit_download_set_destination(d.download, d.part.get());
  showBar(d);
}

void onDialogResponse(GtkNativeDialog* dialog, gint response, gpointer self) {
  auto& d = *static_cast<Download*>(self);
  GChars path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(reinterpret_cast<GtkFileChooser*>(dialog))
                                              : nullptr);
  g_object_unref(dialog);
  chosen(d, std::move(path));
  g_object_unref(d.download);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto& d = *static_cast<Download*>(self);
  GtkWindow* window = windowOf(download);
  if (window == nullptr || gAsking) {
    d.cancel();
    return TRUE;
  }
  gAsking = true;
  const std::string name = downloads::safeFileName(suggested != nullptr ? suggested : "");
  const std::string folder = downloads::startFolder(&isFolder);
  // Until the user has answered. (The download is not floating: a plain
  // reference.)
  g_object_ref_sink(download);
  auto* dialog = g_object_new(gtk_file_chooser_native_get_type(), "title", "Save File", "transient-for", window,
                              "modal", TRUE, "action", GTK_FILE_CHOOSER_ACTION_SAVE, "do-overwrite-confirmation", TRUE,
                              "accept-label", "_Save", nullptr);
  auto* chooser = static_cast<GtkFileChooser*>(dialog);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(onDialogResponse), &d);
  gtk_native_dialog_show(static_cast<GtkNativeDialog*>(dialog));
  return TRUE;
}

void onFailed(WebKitDownload*, GError* error, gpointer self) {
  auto& d = *static_cast<Download*>(self);
  d.failed = true;
  if (!d.cancelled) d.problem.reset(g_strdup(error->message));
}

// The complete file into place: over an existing one only when the user
// chose to replace it, and never over one that has appeared since. Null, or
// why it could not be.
const char* moveIntoPlace(const Download& d) {
  const auto move = [&](unsigned flags) {
    return renameat2(AT_FDCWD, d.part.get(), AT_FDCWD, d.target.get(), flags) == 0;
  };
  if (move(d.replace ? 0 : RENAME_NOREPLACE)) return nullptr;
  // A file system without the flag.
  if (errno == EINVAL && !g_file_test(d.target.get(), G_FILE_TEST_EXISTS) && move(0)) return nullptr;
  return std::strerror(errno);
}

// Also after "failed".
void onFinished(WebKitDownload* download, gpointer self) {
  auto& d = *static_cast<Download*>(self);
  if (!d.failed && !d.problem && d.part) {
    if (const char* problem = moveIntoPlace(d)) d.problem.reset(g_strdup(problem));
  }
  d.removePart();
  // Unless its window has gone: once saved, the bar says so until closed;
  // otherwise it goes.
  if (GtkWidget* bar = d.bar.get(); bar != nullptr && gtk_widget_get_parent(bar) != nullptr) {
    g_signal_handlers_disconnect_by_data(bar, &d);
    if (d.failed || d.problem) {
      gtk_widget_destroy(bar);
    } else {
      const GChars text(g_strdup_printf("Saved %s", d.name.get()));
      g_object_set(d.progress, "text", text.get(), nullptr);
      g_signal_connect(bar, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    }
  }
  // Told only about a download the user chose to save.
  if (!d.problem || !d.name) return;
  GtkWidget* message = gtk_message_dialog_new(
      windowOf(download), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, downloads::kFailureFormat, d.name.get(), d.problem.get());
  g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(message);
}

void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* d = new Download(download);
  g_object_set_data_full(G_OBJECT(download), "ulmok-download", d, [](gpointer d) { delete static_cast<Download*>(d); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), d);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), d);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), d);
}

}  // namespace

void handleDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onStarted), nullptr);
}

}  // namespace ulmok::shell::gtk
