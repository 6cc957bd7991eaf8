#include "shell/win32/win32_menu.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "shell/win32/newer_windows.hpp"
#include "support/wide_text.hpp"

namespace ulmok::shell::win32 {
namespace {

// Icons are shown this many logical pixels a side.
constexpr int kIconSide = 16;
// Trees deeper than this are not shown further (the core limits what pages
// build; this only bounds the recursion).
constexpr std::size_t kMaxShownDepth = 64;
// WM_COMMAND carries an item's number in 16 bits.
constexpr std::size_t kMaxItems = 0xFFFF;

constexpr std::array<std::pair<std::string_view, UINT>, 27> kNamedKeys{{
    {"Space", VK_SPACE},
    {"Tab", VK_TAB},
    {"Enter", VK_RETURN},
    {"Escape", VK_ESCAPE},
    {"Backspace", VK_BACK},
    {"Delete", VK_DELETE},
    {"Insert", VK_INSERT},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
    {"Left", VK_LEFT},
    {"Right", VK_RIGHT},
    // The keys of the US layout that carry these characters.
    {"Plus", VK_OEM_PLUS},
    {",", VK_OEM_COMMA},
    {"-", VK_OEM_MINUS},
    {".", VK_OEM_PERIOD},
    {"/", VK_OEM_2},
    {";", VK_OEM_1},
    {"'", VK_OEM_7},
    {"[", VK_OEM_4},
    {"]", VK_OEM_6},
    {"\\", VK_OEM_5},
    {"=", VK_OEM_PLUS},
    {"`", VK_OEM_3},
}};

bool isSeparator(const MenuNode& node) {
  return node.kind() == MenuKind::Predefined && node.predefined == PredefinedItem::Separator;
}

}  // namespace

std::optional<UINT> virtualKeyOf(const Accelerator& accelerator) {
  const std::string& name = accelerator.key;
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return static_cast<UINT>(name[0]);
  }
  if (name.size() >= 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  for (const auto& [text, key] : kNamedKeys) {
    if (text == name) return key;
  }
  return std::nullopt;
}

unsigned heldModifiers() {
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  unsigned modifiers = 0;
  if (down(VK_CONTROL)) modifiers |= Accelerator::kCtrl;
  if (down(VK_SHIFT)) modifiers |= Accelerator::kShift;
  if (down(VK_MENU)) modifiers |= Accelerator::kAlt;
  if (down(VK_LWIN) || down(VK_RWIN)) modifiers |= Accelerator::kSuper;
  return modifiers;
}

std::wstring menuItemLabel(const MenuNode& node) {
  std::wstring label;
  for (const wchar_t c : widen(node.text)) {
    // "&" marks the next character as the item's mnemonic; "&&" is one "&".
    if (c == L'&') label += L'&';
    // A tab would start the accelerator's column.
    label += c == L'\t' ? L' ' : c;
  }
  std::optional<Accelerator> shortcut = node.accelerator;
  if (!shortcut && node.kind() == MenuKind::Predefined) shortcut = editingShortcut(node.predefined);
  if (shortcut && node.kind() != MenuKind::Submenu) label += L'\t' + widen(shortcut->text());
  return label;
}

HBITMAP menuIconBitmap(const RgbaImage& image, int side) {
  if (side <= 0 || image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return bitmap;
  auto* out = static_cast<std::uint32_t*>(bits);
  const auto s = static_cast<std::uint64_t>(side);
  for (std::uint64_t y = 0; y < s; ++y) {
    // The source pixel under the centre of this one.
    const std::uint64_t fromY = (2 * y + 1) * image.height / (2 * s);
    for (std::uint64_t x = 0; x < s; ++x) {
      const std::uint64_t fromX = (2 * x + 1) * image.width / (2 * s);
      const std::uint8_t* p = &image.rgba[(fromY * image.width + fromX) * 4];
      const std::uint32_t alpha = p[3];
      const auto times = [alpha](std::uint8_t value) { return (value * alpha + 127) / 255; };
      out[y * s + x] = alpha << 24 | times(p[0]) << 16 | times(p[1]) << 8 | times(p[2]);
    }
  }
  return bitmap;
}

NativeMenu::NativeMenu(const MenuNode& root, Form form, int iconSide)
    : menu_(form == Form::Bar ? CreateMenu() : CreatePopupMenu()), iconSide_(iconSide) {
  if (menu_) fill(menu_.get(), root, 0, true);
}

std::shared_ptr<MenuNode> NativeMenu::item(UINT id) const {
  if (id == 0 || id > items_.size()) return nullptr;
  return items_[id - 1];
}

void NativeMenu::fill(HMENU menu, const MenuNode& node, std::size_t depth, bool reachable) {
  for (const auto& child : node.items) {
    if (isSeparator(*child)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring label = menuItemLabel(*child);
    UINT flags = MF_STRING;
    if (!child->enabled) flags |= MF_GRAYED;
    if (child->kind() == MenuKind::CheckMenuItem && child->checked) flags |= MF_CHECKED;
    if (child->kind() == MenuKind::Submenu) {
      UniqueMenu submenu(CreatePopupMenu());
      if (!submenu) continue;
      if (depth < kMaxShownDepth) fill(submenu.get(), *child, depth + 1, reachable && child->enabled);
      // Once appended, the submenu belongs to `menu` and goes with it.
      if (AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.get()), label.c_str())) {
        (void)submenu.release();
      }
      continue;
    }
    if (items_.size() >= kMaxItems) continue;
    items_.push_back(child);
    reachable_.push_back(reachable);
    const auto id = static_cast<UINT>(items_.size());
    if (!AppendMenuW(menu, flags, id, label.c_str())) continue;
    if (child->kind() != MenuKind::IconMenuItem || !child->icon) continue;
    if (UniqueBitmap icon(menuIconBitmap(*child->icon, iconSide_)); icon) {
      MENUITEMINFOW item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_BITMAP;
      item.hbmpItem = icon.get();
      SetMenuItemInfoW(menu, id, FALSE, &item);
      icons_.push_back(std::move(icon));
    }
  }
}

WindowMenus::WindowMenus(HWND window, std::function<void(PredefinedItem)> perform, std::function<void()> checkFlipped)
    : window_(window), perform_(std::move(perform)), chosen_(std::move(checkFlipped)) {}

WindowMenus::~WindowMenus() {
  // The window would destroy a bar it still shows; ours goes here, once.
  if (bar_ && IsWindow(window_) && GetMenu(window_) == bar_->handle()) SetMenu(window_, nullptr);
}

int WindowMenus::iconSide() const {
  const UINT dpi = dpiForWindow(window_);
  return dpi != 0 ? MulDiv(kIconSide, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI) : kIconSide;
}

void WindowMenus::setBar(std::shared_ptr<MenuNode> root) {
  root_ = std::move(root);
  rebuild();
}

void WindowMenus::rebuild() {
  std::unique_ptr<NativeMenu> built;
  if (root_) built = std::make_unique<NativeMenu>(*root_, NativeMenu::Form::Bar, iconSide());
  // Setting the bar changes the client area: the window hears WM_SIZE and
  // the view follows it.
  SetMenu(window_, built ? built->handle() : nullptr);
  DrawMenuBar(window_);
  bar_ = std::move(built);  // the old bar is freed here
}

std::shared_ptr<MenuNode> WindowMenus::acceleratorItem(UINT virtualKey, unsigned modifiers) const {
  if (!bar_) return nullptr;
  const auto& items = bar_->items();
  for (std::size_t index = 0; index < items.size(); ++index) {
    const auto& node = items[index];
    if (!node->enabled || !bar_->reachable(index) || !node->accelerator || node->accelerator->modifiers != modifiers)
      continue;
    if (virtualKeyOf(*node->accelerator) == virtualKey) return node;
  }
  return nullptr;
}

bool WindowMenus::keyPressed(UINT virtualKey, unsigned modifiers) {
  auto node = acceleratorItem(virtualKey, modifiers);
  if (!node) return false;
  choose(node);
  return true;
}

std::optional<LRESULT> WindowMenus::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    if (keyPressed(static_cast<UINT>(wParam), heldModifiers())) return 0;
    return std::nullopt;
  }
  // Menus send 0 in the high word and no control.
  if (message != WM_COMMAND || HIWORD(wParam) != 0 || lParam != 0 || !bar_) return std::nullopt;
  auto node = bar_->item(LOWORD(wParam));
  if (!node) return std::nullopt;
  choose(node);
  return 0;
}

std::shared_ptr<MenuNode> WindowMenus::track(const MenuNode& menu, POINT screen) const {
  NativeMenu popup(menu, NativeMenu::Form::Popup, iconSide());
  if (popup.handle() == nullptr) return nullptr;
  // The menu's loop dispatches messages: this object may be gone when it
  // returns, so nothing of it is used afterwards.
  HWND window = window_;
  // A context menu closes on a click elsewhere only when its window is in
  // front while it is tracked.
  SetForegroundWindow(window);
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN;
  const auto id = static_cast<UINT>(TrackPopupMenuEx(popup.handle(), flags, screen.x, screen.y, window, nullptr));
  PostMessageW(window, WM_NULL, 0, 0);
  return popup.item(id);
}

void WindowMenus::choose(const std::shared_ptr<MenuNode>& node) {
  // `node` is held here: the page may answer by changing the menu. A
  // disabled item's number may still arrive from elsewhere: it does nothing.
  if (!node->enabled) return;
  if (node->kind() == MenuKind::Predefined) {
    if (perform_) perform_(node->predefined);
    return;
  }
  node->activate();
  if (node->kind() == MenuKind::CheckMenuItem && chosen_) chosen_();
}

}  // namespace ulmok::shell::win32
