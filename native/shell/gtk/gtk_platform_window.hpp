// The Linux backend's side of PlatformWindow: queries a GTK window and its
// WebKitGTK view, runs event statements in the view's top document, and
// reports the window's own events (size, position, focus, theme, scale,
// close requests, file drops) to the shell's event bus.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_menu.hpp"
#include "shell/window_host.hpp"

namespace ulmok::shell::gtk {

// For a toplevel widget held with a reference of its own (a context menu):
// takes it off the screen and drops the reference.
void destroyHeldWidget(GtkWidget* widget);

class GtkPlatformWindow final : public WindowHost {
 public:
  // Registers itself with the application's platform registry until it is
  // destroyed. `window` and `view` must outlive it.
  GtkPlatformWindow(App& app, GtkWindow* window, WebKitWebView* view, const config::WindowDefinition& definition);
  ~GtkPlatformWindow() override;
  GtkPlatformWindow(const GtkPlatformWindow&) = delete;
  GtkPlatformWindow& operator=(const GtkPlatformWindow&) = delete;

  std::string title() const override;
  double scaleFactor() const override;
  PhysicalPosition innerPosition() const override;
  PhysicalPosition outerPosition() const override;
  PhysicalSize innerSize() const override;
  PhysicalSize outerSize() const override;
  WindowStates states() const override;
  WindowTheme theme() const override;
  void toggleMaximize() override;
  PhysicalPosition viewPosition() const override;
  PhysicalSize viewSize() const override;
  bool developerToolsEnabled() const override;
  void toggleDeveloperTools() override;
  void requestClose() override;
  std::optional<MonitorInfo> currentMonitor() const override;
  std::optional<MonitorInfo> primaryMonitor() const override;
  std::vector<MonitorInfo> availableMonitors() const override;
  PhysicalPosition cursorPosition() const override;
  Result<void> setMenu(std::shared_ptr<MenuNode> menu) override;
  Result<void> popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) override;
  void menuChanged() override;

 private:
  void evaluate(const std::string& script) override;
  void post(std::function<void()> task) override;
  void performNative(PredefinedItem item) override;
  void showAbout(const std::string& name, const std::string& version) override;
  void reloadPage() override;
  void askWaitOrReload() override;
  void showPageFailed() override;
  // A question about the page: its buttons, each with its response id.
  void ask(const char* title, const char* text, const char* detail,
           std::initializer_list<std::pair<const char*, int>> buttons);
  static void onAnswer(GtkDialog* dialog, int response, gpointer self);
  static void onResponsiveChanged(GObject* view, GParamSpec* property, gpointer self);
  static gboolean onStillUnresponsive(gpointer self);
  static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);

  int scale() const;
  MonitorInfo describe(GdkMonitor* monitor) const;
  // File drops from the view: the URIs of the drag, once received.
  void dropPosition(int x, int y, PhysicalPosition& out) const;

  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static void onActiveChanged(GObject* window, GParamSpec* property, gpointer self);
  static void onScaleChanged(GObject* window, GParamSpec* property, gpointer self);
  static void onThemeChanged(GObject* settings, GParamSpec* property, gpointer self);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                 guint info, guint time, gpointer self);
  static void onDragLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);

  // Menus: the bar is rebuilt from menuRoot_ whenever it changes.
  void rebuildMenuBar();
  void clearMenuBar();

  GtkWindow* window_;
  WebKitWebView* view_;
  bool handlesFileDrops_;
  bool canMaximize_;
  bool canMinimize_;

  // The drag over the view, while it carries files.
  bool dragging_ = false;
  bool dropping_ = false;
  PhysicalPosition enteredAt_;
  std::vector<std::string> dragPaths_;
  guint leaveSource_ = 0;

  std::shared_ptr<MenuNode> menuRoot_;
  GtkWidget* menuBar_ = nullptr;
  GObjectPtr<GtkAccelGroup> accelerators_;
  // The last context menu, kept until the next one or the window goes.
  GOwned<GtkWidget, destroyHeldWidget> popup_;
  std::shared_ptr<MenuTarget> menuTarget_;

  // The question about the page on screen, if any.
  GOwned<GtkWidget, destroyHeldWidget> question_;
  // Repeats the engine's one report that the page stopped answering, as
  // long as it lasts (see WindowHost::rendererUnresponsive).
  guint unresponsiveSource_ = 0;
};

// The image codecs of GdkPixbuf, limited to PNG, JPEG and ICO.
std::shared_ptr<const ImageDecoder> makePixbufDecoder();

}  // namespace ulmok::shell::gtk
