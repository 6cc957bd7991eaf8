// The Linux backend's side of PlatformWindow: queries a GTK window and its
// WebKitGTK view, runs event statements in the view's top document, and
// reports the window's own events (size, position, focus, theme, scale,
// close requests, file drops) to the shell's event bus.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "config/settings.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_menu.hpp"
#include "shell/platform_window.hpp"

namespace ulmok::shell::gtk {

// For a toplevel widget held with a reference of its own (a context menu):
// takes it off the screen and drops the reference.
void destroyHeldWidget(GtkWidget* widget);

class GtkPlatformWindow final : public PlatformWindow {
 public:
  // Registers itself with the application's platform registry until it is
  // destroyed. `window` and `view` must outlive it.
  GtkPlatformWindow(App& app, GtkWindow* window, WebKitWebView* view, const config::WindowDefinition& definition);
  ~GtkPlatformWindow() override;
  GtkPlatformWindow(const GtkPlatformWindow&) = delete;
  GtkPlatformWindow& operator=(const GtkPlatformWindow&) = delete;

  // The view's top document was replaced: what belonged to the old page goes.
  void pageReplaced();

  const std::string& label() const override { return label_; }
  const std::string& webviewLabel() const override { return label_; }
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
  void runInPage(std::string statement) override;
  Result<void> setMenu(std::shared_ptr<MenuNode> menu) override;
  Result<void> popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) override;
  void menuChanged() override;

 private:
  int scale() const;
  MonitorInfo describe(GdkMonitor* monitor) const;
  void emit(std::string_view event, const Json& payload);
  void flushStatements();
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
  static gboolean onFlush(gpointer self);

  // Menus: the bar is rebuilt from menuRoot_ whenever it changes.
  void rebuildMenuBar();
  void clearMenuBar();
  void performPredefined(PredefinedItem item);

  App& app_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::string label_;
  bool handlesFileDrops_;
  bool canMaximize_;
  bool canMinimize_;

  PhysicalPosition lastPosition_;
  PhysicalSize lastSize_;
  WindowTheme lastTheme_;

  // The drag over the view, while it carries files.
  bool dragging_ = false;
  bool dropping_ = false;
  std::vector<std::string> dragPaths_;
  guint leaveSource_ = 0;

  std::shared_ptr<MenuNode> menuRoot_;
  GtkWidget* menuBar_ = nullptr;
  GObjectPtr<GtkAccelGroup> accelerators_;
  // The last context menu, kept until the next one or the window goes.
  GOwned<GtkWidget, destroyHeldWidget> popup_;
  std::shared_ptr<MenuTarget> menuTarget_;

  // Statements waiting for the next turn of the loop (see runInPage).
  std::string queued_;
  guint flushSource_ = 0;
};

// The image codecs of GdkPixbuf, limited to PNG, JPEG and ICO.
std::shared_ptr<const ImageDecoder> makePixbufDecoder();

}  // namespace ulmok::shell::gtk
