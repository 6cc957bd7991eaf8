// Win32 menus for the shell's menu trees (shell/menu.hpp): a window's menu
// bar, rebuilt from its tree whenever the tree changes, and context menus
// tracked at a point of the window. Items are numbered in the order they are
// built; a chosen number maps back to its menu object.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu.hpp"
#include "shell/win32/handles.hpp"

namespace ulmok::shell::win32 {

// The virtual key of an accelerator's key (none for a key Windows has no
// virtual key for).
std::optional<UINT> virtualKeyOf(const Accelerator& accelerator);
// The modifiers held down now, as Accelerator::Modifier bits.
unsigned heldModifiers();

// The label Windows shows for an item: its text ("&" shown as itself), then
// its accelerator after a tab.
std::wstring menuItemLabel(const MenuNode& node);

// Pixels as a 32-bit premultiplied bitmap `side` pixels a side, for a
// menu item; null when the image holds no pixels.
HBITMAP menuIconBitmap(const RgbaImage& image, int side);

// One native menu built from a Menu or Submenu, owning its HMENU (and so
// every submenu below it) and its items' icons.
class NativeMenu {
 public:
  enum class Form { Bar, Popup };
  // Icons are shown `iconSide` pixels a side.
  NativeMenu(const MenuNode& root, Form form, int iconSide);

  HMENU handle() const { return menu_.get(); }
  // The object of item number `id` (0 and unknown numbers: none).
  std::shared_ptr<MenuNode> item(UINT id) const;
  // The items that can be chosen, by number.
  const std::vector<std::shared_ptr<MenuNode>>& items() const { return items_; }
  // Whether items()[index] sits in submenus that are all enabled (only
  // then can it be reached, by pointer or by its accelerator).
  bool reachable(std::size_t index) const { return index < reachable_.size() && reachable_[index]; }

 private:
  void fill(HMENU menu, const MenuNode& node, std::size_t depth, bool reachable);

  UniqueMenu menu_;
  int iconSide_;
  // Menus do not free their items' bitmaps.
  std::vector<UniqueBitmap> icons_;
  // Item number n is items_[n - 1].
  std::vector<std::shared_ptr<MenuNode>> items_;
  std::vector<bool> reachable_;
};

// The menus of one window: its menu bar, and what happens when an item of
// the bar or of a context menu is chosen.
class WindowMenus {
 public:
  // `perform` does a predefined item's action; `checkFlipped` is told after
  // a check item was chosen (its state changed: the menus showing it are
  // built again).
  WindowMenus(HWND window, std::function<void(PredefinedItem)> perform, std::function<void()> checkFlipped);
  ~WindowMenus();
  WindowMenus(const WindowMenus&) = delete;
  WindowMenus& operator=(const WindowMenus&) = delete;

  // Shows `root` as the menu bar (null: none), replacing and freeing the
  // one shown.
  void setBar(std::shared_ptr<MenuNode> root);
  // Builds the bar again from its tree.
  void rebuild();
  // The enabled, reachable item of the bar whose accelerator is this key
  // with `modifiers` held, or null.
  std::shared_ptr<MenuNode> acceleratorItem(UINT virtualKey, unsigned modifiers) const;
  // A key went down in the window with `modifiers` held: the item whose
  // accelerator it is acts. True when one did.
  bool keyPressed(UINT virtualKey, unsigned modifiers);
  // The window's WM_COMMAND from its menu bar (the item it names acts), and
  // its key presses while it has the focus itself.
  std::optional<LRESULT> onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Shows `menu` at `screen` until the user chooses or dismisses it, and
  // returns the chosen item (none when dismissed). Blocks in the menu's own
  // loop, which runs the window's messages: the window and this object may
  // be gone when it returns.
  std::shared_ptr<MenuNode> track(const MenuNode& menu, POINT screen) const;
  // The item acts: a predefined one does its action, another reaches its page.
  void choose(const std::shared_ptr<MenuNode>& node);

 private:
  // Icons are 16 logical pixels a side at the window's scale.
  int iconSide() const;

  HWND window_;
  std::function<void(PredefinedItem)> perform_;
  std::function<void()> chosen_;
  std::shared_ptr<MenuNode> root_;
  std::unique_ptr<NativeMenu> bar_;
};

}  // namespace ulmok::shell::win32
