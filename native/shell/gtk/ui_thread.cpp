#include "shell/gtk/ui_thread.hpp"

#include <glib.h>

namespace ulmok::shell::gtk {
namespace {

gboolean runTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool isUiThread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void runOnUiThread(std::function<void()> task) {
  // The loop owns the default context while it runs, so only the UI thread
  // takes the shortcut (a reply to a synchronous command then needs no extra
  // trip through the loop). g_main_context_invoke is not used: off the loop
  // it would run the task on whichever thread manages to acquire the context.
  if (isUiThread()) {
    task();
    return;
  }
  postToUiThread(std::move(task));
}

void postToUiThread(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runTask, new std::function<void()>(std::move(task)), deleteTask);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace ulmok::shell::gtk
