#include "shell/gtk/gtk_menu.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"

namespace ulmok::shell::gtk {
namespace {

// Trees deeper than this are not shown further (the core limits what pages
// build; this only bounds the recursion).
constexpr std::size_t kMaxShownDepth = 64;
// Icons are shown this many logical pixels a side.
constexpr int kIconSide = 16;

constexpr std::array<std::pair<std::string_view, guint>, 27> kNamedKeys{{
    {"Space", GDK_KEY_space},
    {"Tab", GDK_KEY_Tab},
    {"Enter", GDK_KEY_Return},
    {"Escape", GDK_KEY_Escape},
    {"Backspace", GDK_KEY_BackSpace},
    {"Delete", GDK_KEY_Delete},
    {"Insert", GDK_KEY_Insert},
    {"Home", GDK_KEY_Home},
    {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up},
    {"PageDown", GDK_KEY_Page_Down},
    {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},
    {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},
    {",", GDK_KEY_comma},
    {"-", GDK_KEY_minus},
    {".", GDK_KEY_period},
    {"/", GDK_KEY_slash},
    {";", GDK_KEY_semicolon},
    {"'", GDK_KEY_apostrophe},
    {"[", GDK_KEY_bracketleft},
    {"]", GDK_KEY_bracketright},
    {"\\", GDK_KEY_backslash},
    {"=", GDK_KEY_equal},
    {"`", GDK_KEY_grave},
}};

// What a menu widget keeps of the tree: its object and where it acts.
struct ItemData {
  std::shared_ptr<MenuNode> node;
  std::shared_ptr<MenuTarget> target;
};

void onActivate(GtkMenuItem* item, gpointer) {
  auto* data = static_cast<ItemData*>(g_object_get_data(G_OBJECT(item), "ulmok-menu-item"));
  if (data == nullptr) return;
  // Keep the object while it acts: the page may answer by changing the menu.
  const auto node = data->node;
  const auto target = data->target;
  if (node->kind() == MenuKind::Predefined) {
    if (target->perform) target->perform(node->predefined);
    return;
  }
  node->activate();
}

GtkWidget* iconWidget(const RgbaImage& image, int scale) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  const GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  const auto full = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  if (!full) return nullptr;
  const int side = kIconSide * scale;
  const auto shown = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(full.get(), side, side, GDK_INTERP_BILINEAR));
  if (!shown) return nullptr;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(shown.get(), scale, nullptr);
  GtkWidget* widget = gtk_image_new_from_surface(surface);
  cairo_surface_destroy(surface);
  return widget;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators,
          const std::shared_ptr<MenuTarget>& target, std::size_t depth);

GtkWidget* itemWidget(const std::shared_ptr<MenuNode>& node, GtkAccelGroup* accelerators,
                      const std::shared_ptr<MenuTarget>& target, std::size_t depth) {
  const auto kind = node->kind();
  if (kind == MenuKind::Predefined && node->predefined == PredefinedItem::Separator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = nullptr;
  GtkWidget* label = nullptr;
  if (kind == MenuKind::CheckMenuItem) {
    item = gtk_check_menu_item_new_with_label(node->text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked ? TRUE : FALSE);
  } else if (kind == MenuKind::IconMenuItem && node->icon) {
    item = gtk_menu_item_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (GtkWidget* icon = iconWidget(*node->icon, gtk_widget_get_scale_factor(item))) {
      gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    }
    label = gtk_accel_label_new(node->text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), row);
  } else {
    item = gtk_menu_item_new_with_label(node->text.c_str());
  }
  if (label == nullptr) label = gtk_bin_get_child(GTK_BIN(item));
  gtk_widget_set_sensitive(item, node->enabled ? TRUE : FALSE);

  if (kind == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    if (depth < kMaxShownDepth) fill(GTK_MENU_SHELL(submenu), *node, accelerators, target, depth + 1);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }

  guint key = 0;
  GdkModifierType modifiers{};
  if (node->accelerator && acceleratorKey(*node->accelerator, key, modifiers)) {
    if (accelerators != nullptr) {
      gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (GTK_IS_ACCEL_LABEL(label)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  } else if (kind == MenuKind::Predefined) {
    if (auto shortcut = editingShortcut(node->predefined);
        shortcut && GTK_IS_ACCEL_LABEL(label) && acceleratorKey(*shortcut, key, modifiers)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }
  g_object_set_data_full(G_OBJECT(item), "ulmok-menu-item", new ItemData{node, target},
                         [](gpointer data) { delete static_cast<ItemData*>(data); });
  g_signal_connect(item, "activate", G_CALLBACK(onActivate), nullptr);
  return item;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators,
          const std::shared_ptr<MenuTarget>& target, std::size_t depth) {
  for (const auto& node : menu.items) {
    gtk_menu_shell_append(shell, itemWidget(node, accelerators, target, depth));
  }
}

}  // namespace

bool acceleratorKey(const Accelerator& accelerator, guint& key, GdkModifierType& modifiers) {
  const std::string& name = accelerator.key;
  key = 0;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    key = GDK_KEY_a + static_cast<guint>(name[0] - 'A');
  } else if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    key = GDK_KEY_0 + static_cast<guint>(name[0] - '0');
  } else if (name.size() >= 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
    key = GDK_KEY_F1 + static_cast<guint>(std::stoi(name.substr(1)) - 1);
  } else {
    for (const auto& [text, value] : kNamedKeys) {
      if (text == name) key = value;
    }
  }
  if (key == 0) return false;
  unsigned mask = 0;
  if (accelerator.modifiers & Accelerator::kCtrl) mask |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & Accelerator::kShift) mask |= GDK_SHIFT_MASK;
  if (accelerator.modifiers & Accelerator::kAlt) mask |= GDK_MOD1_MASK;
  if (accelerator.modifiers & Accelerator::kSuper) mask |= GDK_SUPER_MASK;
  modifiers = static_cast<GdkModifierType>(mask);
  return gtk_accelerator_valid(key, modifiers) != FALSE;
}

void fillMenuShell(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators,
                   const std::shared_ptr<MenuTarget>& target) {
  fill(shell, menu, accelerators, target, 0);
}

}  // namespace ulmok::shell::gtk
