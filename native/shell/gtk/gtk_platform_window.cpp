/*
 * Answers the shell's queries about one GTK window and its WebKitGTK view, carries out actions on
 * them, and turns GTK signals into calls on WindowHost. The constructor connects static handlers
 * that get the object back as a raw pointer, so the destructor has to disconnect them and remove
 * pending sources. Positions and sizes are read in GTK's logical units and multiplied by a
 * whole-number scale on the way out. A file drag spans several signals that share dragging_,
 * dropping_ and enteredAt_, and an idle callback settles whether it has left. Menus are rebuilt
 * from MenuNode trees, and answers to questions about the page are handled later, through the UI
 * thread's queue.
 */
#include "shell/gtk/gtk_platform_window.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/gtk/ui_thread.hpp"

namespace ulmok::shell::gtk {

// The destroy must come first: after the unref the pointer may already refer to freed memory.
void destroyHeldWidget(GtkWidget* widget) {
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

namespace {

// Stays signed because coordinates can be negative, as on a monitor left of the origin: -100 at
// scale 2 gives -200.
std::int32_t physical(int logical, int scale) { return static_cast<std::int32_t>(logical) * scale; }

// Zero and negative lengths become 0 before the cast; a -1 cast to unsigned would otherwise turn
// into 4294967295. A length of 800 at scale 2 gives 1600.
std::uint32_t physicalLength(int logical, int scale) {
  return logical <= 0 ? 0u : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// Looks at the formats the drag offers, not at its data, so it can answer during motion, before
// anything has been transferred.
bool carriesFiles(GdkDragContext* context) {
  const GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  // The list belongs to the drag context and is not freed here. Atoms are interned, so equal names
  // have equal values and a pointer comparison is enough.
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uriList) return true;
  }
  return false;
}

// A theme named "<name>:dark" (GTK_THEME) or "<name>-dark" is a dark one, as
// is any theme while the application prefers dark variants.
bool darkTheme() {
  gboolean preferDark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name,
               nullptr);
  std::string theme = name != nullptr ? name : "";
  // g_object_get hands out a copy of the string, which the caller must free; `theme` has its own
  // copy by now.
  g_free(name);
  // The environment variable wins over the setting, as it does in GTK itself; an empty one counts
  // as unset.
  if (const char* forced = std::getenv("GTK_THEME"); forced != nullptr && *forced != '\0') theme = forced;
  // The size test has to come first, since the subtraction would wrap for a name shorter than the
  // suffix. "Adwaita:dark" has 12 characters and ":dark" has 5, so the comparison starts at 7.
  const auto endsWith = [&](std::string_view suffix) {
    return theme.size() >= suffix.size() && theme.compare(theme.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return preferDark != FALSE || endsWith(":dark") || endsWith("-dark");
}

}  // namespace

GtkPlatformWindow::GtkPlatformWindow(App& app, GtkWindow* window, WebKitWebView* view,
                                     const config::WindowDefinition& definition)
    : WindowHost(app, definition),
      window_(window),
      view_(view),
      handlesFileDrops_(definition.shellHandlesFileDrops),
      canMaximize_(definition.canMaximize),
      canMinimize_(definition.canMinimize),
      menuTarget_(std::make_shared<MenuTarget>()) {
  recordFacts();
  // Menu items share the target and may outlive this object, while the lambda holds a bare `this`;
  // that is why the destructor clears `perform`.
  menuTarget_->perform = [this](PredefinedItem item) { performPredefined(item); };
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleChanged), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  // The settings object is shared by the whole process and outlives the window, so these handlers
  // have to be disconnected explicitly.
  GtkSettings* settings = gtk_settings_get_default();
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onThemeChanged), this);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeChanged), this);
  if (handlesFileDrops_) {
    // Ahead of the view's own handlers: a drag that carries files is the
    // shell's, and the view never sees it.
    g_signal_connect(view_, "drag-motion", G_CALLBACK(onDragMotion), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(onDragDrop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(onDragDataReceived), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(onDragLeave), this);
  }
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(onResponsiveChanged), this);
  // Connected to the window, the handler runs before GtkWindow's own key handling, so it sees a
  // key before the accelerators and the focused widget do. That is why onKeyPress tries the
  // accelerators itself.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
}

GtkPlatformWindow::~GtkPlatformWindow() {
  leaveRegistry();
  // Menus still on screen act no more.
  menuTarget_->perform = nullptr;
  // Both sources carry a raw pointer to this object. Their ids are reset to 0 when they end, so a
  // nonzero id is still pending and can be removed.
  if (leaveSource_ != 0) g_source_remove(leaveSource_);
  if (unresponsiveSource_ != 0) g_source_remove(unresponsiveSource_);
  // The question_ member destroys the dialog after this body has run; disconnecting first keeps
  // onAnswer from being called on a half-destroyed object.
  if (question_) g_signal_handlers_disconnect_by_data(question_.get(), this);
  // Matching by data removes the handlers of this object alone; those of other windows on the
  // shared settings stay connected.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// GTK 3 reports whole numbers here, so the conversions between logical and physical units can stay
// in integers.
int GtkPlatformWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

std::string GtkPlatformWindow::title() const {
  const gchar* text = gtk_window_get_title(window_);
  return text != nullptr ? text : "";
}

double GtkPlatformWindow::scaleFactor() const { return scale(); }

PhysicalPosition GtkPlatformWindow::innerPosition() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // There is no GdkWindow until the widget is realized; the position is then reported as 0, 0.
  if (native == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_window_get_origin(native, &x, &y);
  return {physical(x, scale()), physical(y, scale())};
}

PhysicalPosition GtkPlatformWindow::outerPosition() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) return {};
  GdkRectangle frame{};
  // The frame extents include the window manager's title bar and borders, which the origin used by
  // innerPosition() leaves out.
  gdk_window_get_frame_extents(native, &frame);
  return {physical(frame.x, scale()), physical(frame.y, scale())};
}

PhysicalSize GtkPlatformWindow::innerSize() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) {
    // Before realization this falls back on the size GTK would give the window; afterwards the
    // GdkWindow's actual size is used.
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    return {physicalLength(width, scale()), physicalLength(height, scale())};
  }
  return {physicalLength(gdk_window_get_width(native), scale()),
          physicalLength(gdk_window_get_height(native), scale())};
}

PhysicalSize GtkPlatformWindow::outerSize() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // Without a native window there is no frame to measure, so the outer size equals the inner one.
  if (native == nullptr) return innerSize();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  return {physicalLength(frame.width, scale()), physicalLength(frame.height, scale())};
}

WindowStates GtkPlatformWindow::states() const {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* native = gtk_widget_get_window(widget);
  // An unrealized window has no state bits, so always-on-top, fullscreen and minimized read as
  // false until then. The facts taken from the widget itself do not depend on this.
  const GdkWindowState state = native != nullptr ? gdk_window_get_state(native) : GdkWindowState{};
  WindowStates out;
  out.alwaysOnTop = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  out.closable = gtk_window_get_deletable(window_) != FALSE;
  out.decorated = gtk_window_get_decorated(window_) != FALSE;
  out.enabled = gtk_widget_get_sensitive(widget) != FALSE;
  out.focused = gtk_window_is_active(window_) != FALSE;
  out.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  out.resizable = gtk_window_get_resizable(window_) != FALSE;
  // GTK keeps no record of the functions taken away from the frame.
  out.maximizable = out.resizable && canMaximize_;
  out.maximized = gtk_window_is_maximized(window_) != FALSE;
  out.minimizable = canMinimize_;
  out.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  out.visible = gtk_widget_get_visible(widget) != FALSE;
  return out;
}

WindowTheme GtkPlatformWindow::theme() const { return darkTheme() ? WindowTheme::Dark : WindowTheme::Light; }

void GtkPlatformWindow::toggleMaximize() {
  // Both calls are requests to the window manager, so the maximized state may still read as the
  // old one right after them.
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

PhysicalPosition GtkPlatformWindow::viewPosition() const {
  int x = 0;
  int y = 0;
  // The translation fails when the widgets share no toplevel or are not realized, and the position
  // is then 0, 0. A view 30 units below the window's top gives y = 60 at scale 2.
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window_), 0, 0, &x, &y)) return {};
  return {physical(x, scale()), physical(y, scale())};
}

PhysicalSize GtkPlatformWindow::viewSize() const {
  GtkWidget* view = GTK_WIDGET(view_);
  return {physicalLength(gtk_widget_get_allocated_width(view), scale()),
          physicalLength(gtk_widget_get_allocated_height(view), scale())};
}

bool GtkPlatformWindow::developerToolsEnabled() const {
  return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_)) != FALSE;
}

void GtkPlatformWindow::toggleDeveloperTools() {
  // WebKit offers the inspector only while developer extras are enabled, so without them there is
  // nothing to toggle.
  if (!developerToolsEnabled()) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector has a view of its own only while it is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

MonitorInfo GtkPlatformWindow::describe(GdkMonitor* monitor) const {
  // The monitor's own factor is used, not the window's, since the two differ on mixed setups: a
  // geometry of 1920x1080 with factor 2 is reported as 3840x2160 even if the window sits on a
  // monitor with factor 1.
  const int factor = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle workArea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workArea);
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model != nullptr ? model : "";
  info.position = {physical(geometry.x, factor), physical(geometry.y, factor)};
  info.size = {physicalLength(geometry.width, factor), physicalLength(geometry.height, factor)};
  info.workAreaPosition = {physical(workArea.x, factor), physical(workArea.y, factor)};
  info.workAreaSize = {physicalLength(workArea.width, factor), physicalLength(workArea.height, factor)};
  info.scaleFactor = factor;
  return info;
}

// Acts like the user pressing the close button: GTK sends a delete-event from the main loop, so
// the request passes through onDelete instead of destroying the window here.
void GtkPlatformWindow::requestClose() { gtk_window_close(window_); }

std::optional<MonitorInfo> GtkPlatformWindow::currentMonitor() const {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), native);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::optional<MonitorInfo> GtkPlatformWindow::primaryMonitor() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
  // A display need not name a primary monitor; Wayland, for one, has no such notion.
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::vector<MonitorInfo> GtkPlatformWindow::availableMonitors() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<MonitorInfo> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(describe(monitor));
  }
  return monitors;
}

PhysicalPosition GtkPlatformWindow::cursorPosition() const {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // A display without a seat or a pointer reports 0, 0. Otherwise the position is relative to the
  // root window, not to this one.
  if (pointer == nullptr) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {physical(x, scale()), physical(y, scale())};
}

void GtkPlatformWindow::evaluate(const std::string& script) {
  // The explicit length spares WebKit from looking for a terminator. No callback is given, so the
  // script's result and errors are not reported back; the null world name means the page's own
  // script world.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkPlatformWindow::post(std::function<void()> task) { postToUiThread(std::move(task)); }

gboolean GtkPlatformWindow::onConfigure(GtkWidget* /*widget*/, GdkEventConfigure* /*event*/, gpointer self) {
  // GTK sends configure-event for moves and resizes alike, so one call covers both. FALSE lets GTK
  // go on with its own handling, which it needs to lay out the window.
  static_cast<GtkPlatformWindow*>(self)->sizeOrPositionChanged();
  return FALSE;
}

void GtkPlatformWindow::onActiveChanged(GObject* /*window*/, GParamSpec* /*property*/, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  window->focusChanged(gtk_window_is_active(window->window_) != FALSE);
}

void GtkPlatformWindow::onScaleChanged(GObject* /*window*/, GParamSpec* /*property*/, gpointer self) {
  static_cast<GtkPlatformWindow*>(self)->scaleChanged();
}

void GtkPlatformWindow::onThemeChanged(GObject* /*settings*/, GParamSpec* /*property*/, gpointer self) {
  // Two settings lead here, so a switch that alters both the name and the dark preference calls
  // this twice.
  static_cast<GtkPlatformWindow*>(self)->themeChanged();
}

gboolean GtkPlatformWindow::onDelete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
  // The pages hear of it before they unload (BrowserView::onDeleteEvent):
  // the event itself cannot keep the window open.
  static_cast<GtkPlatformWindow*>(self)->closeRequested();
  // FALSE passes the event to the handlers connected later and, if none stops it, to GTK's
  // default, which destroys the window.
  return FALSE;
}

// The coordinates of the drag signals are relative to the view, so the result is too: 10, 20 at
// scale 2 becomes 20, 40.
void GtkPlatformWindow::dropPosition(int x, int y, PhysicalPosition& out) const {
  out = {physical(x, scale()), physical(y, scale())};
}

gboolean GtkPlatformWindow::onDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                         gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  // Drags without files, such as selected text, are left to the view, so dragging inside the page
  // keeps working.
  if (!carriesFiles(context)) return FALSE;
  PhysicalPosition position;
  window->dropPosition(x, y, position);
  if (!window->dragging_) {
    // The paths arrive with the data; "enter" is emitted then, where the
    // pointer entered (the data's own coordinates are not the pointer's).
    window->dragging_ = true;
    window->dropping_ = false;
    window->enteredAt_ = position;
    // The request is asynchronous and its answer arrives in onDragDataReceived. As dragging_ is
    // set by now, later motions do not ask again.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    window->filesOver(position);
  }
  // The source needs a status in reply to a motion to know that a drop would be accepted; TRUE
  // tells GTK that the pointer is over a drop site.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean GtkPlatformWindow::onDragDrop(GtkWidget* widget, GdkDragContext* context, gint /*x*/, gint /*y*/, guint time,
                                       gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  if (!carriesFiles(context)) return FALSE;
  // Must be set before the data is requested: it selects the drop branch in onDragDataReceived and
  // tells a pending leave check that the drag ended in a drop.
  window->dropping_ = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkPlatformWindow::onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                           GtkSelectionData* data, guint /*info*/, guint time, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  // Data that this window did not ask for is left to the view.
  if (!window->dragging_ && !window->dropping_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  // The result is null when the data is no URI list, and `paths` then stays empty.
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  PhysicalPosition position;
  window->dropPosition(x, y, position);
  if (window->dropping_) {
    // Cleared before the drop is reported, so a leave check that is still queued finds dragging_
    // false and does not report the files as gone.
    window->dragging_ = false;
    window->dropping_ = false;
    // The first flag reports success; the second asks the source not to delete its data, as this
    // is a copy and not a move.
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->filesDropped(paths, position);
  } else {
    window->filesEntered(paths, window->enteredAt_);
    window->dragPaths_ = std::move(paths);
  }
}

void GtkPlatformWindow::onDragLeave(GtkWidget* widget, GdkDragContext* context, guint /*time*/, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  if (!window->dragging_ || !carriesFiles(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK reports leaving just before a drop too: only a drag that is still
  // not dropping when the loop comes back has really left.
  if (window->leaveSource_ != 0) return;
  // The callback gets a raw pointer, so the id is kept for the destructor to remove it. A nonzero
  // id also stops a second leave from queueing another check.
  window->leaveSource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkPlatformWindow*>(data);
        // Returning G_SOURCE_REMOVE ends the source, so the id is forgotten first; the destructor
        // would otherwise remove a source that no longer exists.
        self->leaveSource_ = 0;
        // A leave followed by a drop finds dropping_ set, or both flags already cleared once the
        // data has come, and reports nothing. A leave on its own finds dragging_ alone and is
        // reported.
        if (self->dragging_ && !self->dropping_) {
          self->dragging_ = false;
          self->dragPaths_.clear();
          self->filesLeft();
        }
        return G_SOURCE_REMOVE;
      },
      window);
}

// A null menu takes the bar away, because the rebuild clears the old one before it looks at the
// root.
Result<void> GtkPlatformWindow::setMenu(std::shared_ptr<MenuNode> menu) {
  menuRoot_ = std::move(menu);
  rebuildMenuBar();
  return {};
}

void GtkPlatformWindow::menuChanged() { rebuildMenuBar(); }

void GtkPlatformWindow::clearMenuBar() {
  if (menuBar_ != nullptr) {
    // The box owns the bar and menuBar_ is a plain pointer; destroying the widget also takes it
    // out of the box, and the null keeps it from being destroyed twice.
    gtk_widget_destroy(menuBar_);
    menuBar_ = nullptr;
  }
  if (accelerators_) {
    // The window holds a reference to the group as well, so dropping ours alone would leave the
    // old shortcuts active beside the new ones.
    gtk_window_remove_accel_group(window_, accelerators_.get());
    accelerators_.reset();
  }
}

void GtkPlatformWindow::rebuildMenuBar() {
  clearMenuBar();
  GtkWidget* column = gtk_widget_get_parent(GTK_WIDGET(view_));
  // The bar goes into the box that directly holds the view. With no parent, or one that is not a
  // box, the check fails and no bar is built.
  if (!menuRoot_ || !GTK_IS_BOX(column)) return;
  accelerators_ = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window_, accelerators_.get());
  menuBar_ = gtk_menu_bar_new();
  fillMenuShell(GTK_MENU_SHELL(menuBar_), *menuRoot_, accelerators_.get(), menuTarget_);
  // Packed without expand or fill, the bar keeps its natural height. Packing appends it after the
  // view, so the reorder to index 0 is what puts it on top.
  gtk_box_pack_start(GTK_BOX(column), menuBar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(column), menuBar_, 0);
  gtk_widget_show_all(menuBar_);
}

Result<void> GtkPlatformWindow::popupMenu(std::shared_ptr<MenuNode> menu, std::optional<PhysicalPosition> at) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window_))) {
    return makeError("the window is not shown");
  }
  // A menu is a toplevel: it is ours to destroy, with the reference we sink.
  popup_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  fillMenuShell(GTK_MENU_SHELL(popup_.get()), *menu, nullptr, menuTarget_);
  gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), GTK_WIDGET(window_), nullptr);
  gtk_widget_show_all(popup_.get());
  // The menu is anchored to a rectangle, so a single point is given as one of size 1x1.
  GdkRectangle place{0, 0, 1, 1};
  if (at) {
    // The caller's position is physical while GDK expects logical units, so this divides where the
    // queries multiply: 301, 80 at scale 2 becomes 150, 40, with the remainder dropped.
    place.x = at->x / scale();
    place.y = at->y / scale();
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(native));
    gdk_window_get_device_position(native, gdk_seat_get_pointer(seat), &place.x, &place.y, nullptr);
  }
  // Both anchors are north-west, so the menu's top left corner is placed at the point. With no
  // trigger event given, GTK uses the current one.
  gtk_menu_popup_at_rect(GTK_MENU(popup_.get()), native, &place, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
  return {};
}

void GtkPlatformWindow::performNative(PredefinedItem item) {
  using enum PredefinedItem;
  const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(view_, command); };
  switch (item) {
    case Copy:
      return edit(WEBKIT_EDITING_COMMAND_COPY);
    case Cut:
      return edit(WEBKIT_EDITING_COMMAND_CUT);
    case Paste:
      return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case SelectAll:
      return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case Undo:
      return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case Redo:
      return edit(WEBKIT_EDITING_COMMAND_REDO);
    case Minimize:
      return gtk_window_iconify(window_);
    case Fullscreen: {
      GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
      // The toggle follows the state GDK reports, so it also works when the window manager made
      // the window fullscreen. An unrealized window counts as not fullscreen.
      const bool full = native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      return full ? gtk_window_unfullscreen(window_) : gtk_window_fullscreen(window_);
    }
    // Items without a case above have no native action here and are ignored.
    default:
      return;
  }
}

void GtkPlatformWindow::showAbout(const std::string& name, const std::string& version) {
  // Without a logo of its own the box shows the theme's missing-image icon.
  gtk_show_about_dialog(window_, "program-name", name.c_str(), "version", version.c_str(), "logo",
                        gtk_window_get_icon(window_), nullptr);
}

void GtkPlatformWindow::reloadPage() {
  // The question is about the page that is being replaced, so it goes before the reload starts.
  question_.reset();
  webkit_web_view_reload(view_);
}

void GtkPlatformWindow::askWaitOrReload() {
  ask("The page is not responding", "The page is not responding.", "You can wait for it to respond, or reload it.",
      {{"_Wait", GTK_RESPONSE_CANCEL}, {"_Reload", GTK_RESPONSE_ACCEPT}});
}

void GtkPlatformWindow::showPageFailed() {
  ask("The page stopped working", "The page stopped working again.", "You can reload it, or close the window.",
      {{"_Close Window", GTK_RESPONSE_CLOSE}, {"_Reload", GTK_RESPONSE_ACCEPT}});
}

void GtkPlatformWindow::ask(const char* title, const char* text, const char* detail,
                            std::initializer_list<std::pair<const char*, int>> buttons) {
  // The old dialog is silenced before it is replaced, so that a late response from it cannot be
  // taken for an answer to the new question.
  if (question_) g_signal_handlers_disconnect_by_data(question_.get(), this);
  // A toplevel: it is ours to destroy, with the reference we sink.
  question_.reset(GTK_WIDGET(g_object_ref_sink(gtk_message_dialog_new(
      window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text))));
  // The fixed "%s" format keeps a percent sign in the text from being read as a conversion.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_.get()), "%s", detail);
  gtk_window_set_title(GTK_WINDOW(question_.get()), title);
  // An underscore in a label marks its mnemonic, so "_Reload" can be chosen with Alt+R.
  for (const auto& [label, response] : buttons) gtk_dialog_add_button(GTK_DIALOG(question_.get()), label, response);
  // Enter chooses the accept response, which is the reload button in both questions.
  gtk_dialog_set_default_response(GTK_DIALOG(question_.get()), GTK_RESPONSE_ACCEPT);
  g_signal_connect(question_.get(), "response", G_CALLBACK(onAnswer), this);
  // The dialog is shown rather than run in a nested loop, so this returns at once and the answer
  // comes through onAnswer.
  gtk_widget_show(question_.get());
}

void GtkPlatformWindow::onAnswer(GtkDialog* /*dialog*/, int response, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  // Not from inside the dialog's own signal: the answer destroys it.
  window->post([alive = window->aliveToken(), response] {
    // The window may be gone by the time the task runs. The task holds a weak token instead of the
    // window, and a failed lock ends it.
    const auto held = alive.lock();
    if (!held) return;
    auto* host = static_cast<GtkPlatformWindow*>(*held);
    // The dialog goes before the answer is acted on, so a question raised by that action is not
    // destroyed along with this one.
    host->question_.reset();
    if (response == GTK_RESPONSE_ACCEPT) {
      host->reloadChosen();
    } else if (response == GTK_RESPONSE_CLOSE) {
      host->requestClose();
    } else {
      // Waiting is the answer for any other response, including the one GTK sends when the dialog
      // is closed from its title bar.
      host->waitChosen();
    }
  });
}

// The keys a browser gives its user, which the engine leaves to its host:
// reload (F5, Ctrl+R) and history (Alt+Left, Alt+Right). The window's menu
// accelerators come first, as they would without these.
gboolean GtkPlatformWindow::onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  // The mask drops Caps Lock and Num Lock, which would otherwise defeat the equality tests below.
  // Those tests want the exact modifiers, so Ctrl+Shift+R is not a reload.
  const auto modifiers = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  // With Caps Lock on, the R key arrives as a capital letter; lowering it lets Ctrl+R match all
  // the same.
  const guint key = gdk_keyval_to_lower(event->keyval);
  const bool reload = (key == GDK_KEY_F5 && modifiers == 0) || (key == GDK_KEY_r && modifiers == GDK_CONTROL_MASK);
  const bool back = key == GDK_KEY_Left && modifiers == GDK_MOD1_MASK;
  const bool forward = key == GDK_KEY_Right && modifiers == GDK_MOD1_MASK;
  if (!reload && !back && !forward) return FALSE;
  // TRUE means that a menu item took the key, and the browser action is skipped so that one press
  // does not do two things.
  if (gtk_accel_groups_activate(G_OBJECT(widget), event->keyval, modifiers)) return TRUE;
  if (reload) {
    webkit_web_view_reload(window->view_);
  } else if (back) {
    webkit_web_view_go_back(window->view_);
  } else {
    webkit_web_view_go_forward(window->view_);
  }
  return TRUE;
}

// The engine says once that the page stopped answering, and once that it
// answers again; while it does not, the report is repeated, as the engine of
// the other backend does, so that the question comes once it has lasted.
void GtkPlatformWindow::onResponsiveChanged(GObject* /*view*/, GParamSpec* /*property*/, gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  if (webkit_web_view_get_is_web_process_responsive(window->view_) != FALSE) {
    // The answer ends the repeated reports; without this the timer would live on until its next
    // check.
    if (window->unresponsiveSource_ != 0) g_source_remove(window->unresponsiveSource_);
    window->unresponsiveSource_ = 0;
    window->rendererResponsive();
    return;
  }
  window->rendererUnresponsive();
  // The first report is made at once and the timer repeats it every 2 seconds, so at about 2, 4
  // and 6 seconds. The check keeps a second notification from starting another timer.
  if (window->unresponsiveSource_ == 0) {
    window->unresponsiveSource_ = g_timeout_add_seconds(2, &GtkPlatformWindow::onStillUnresponsive, window);
  }
}

gboolean GtkPlatformWindow::onStillUnresponsive(gpointer self) {
  auto* window = static_cast<GtkPlatformWindow*>(self);
  // A content process that ended and was replaced may never say it answers.
  if (webkit_web_view_get_is_web_process_responsive(window->view_) != FALSE) {
    // The return value removes the timer, so the id is cleared here to keep the destructor and
    // onResponsiveChanged from removing it again.
    window->unresponsiveSource_ = 0;
    window->rendererResponsive();
    return G_SOURCE_REMOVE;
  }
  window->rendererUnresponsive();
  return G_SOURCE_CONTINUE;
}

}  // namespace ulmok::shell::gtk
