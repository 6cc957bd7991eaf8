// GTK widgets for the shell's menu trees (shell/menu.hpp): the items of a
// menu bar or a context menu, with their accelerators, built afresh from
// the tree whenever it changes.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/menu.hpp"

namespace ulmok::shell::gtk {

// Where the chosen items of a window's menus act. The window clears
// `perform` when it goes, so a menu outliving it does nothing.
struct MenuTarget {
  std::function<void(PredefinedItem)> perform;
};

// Adds the items of `menu` (a Menu or Submenu) to `shell`. Accelerators of
// items are registered in `accelerators` when given (a window's menu bar),
// and only shown otherwise.
void fillMenuShell(GtkMenuShell* shell, const MenuNode& menu, GtkAccelGroup* accelerators,
                   const std::shared_ptr<MenuTarget>& target);

// The GDK key and modifiers of an accelerator; false when GTK has no such key.
bool acceleratorKey(const Accelerator& accelerator, guint& key, GdkModifierType& modifiers);

}  // namespace ulmok::shell::gtk
