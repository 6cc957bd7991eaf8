/*
 * Holds the part of native menus that needs no toolkit: tables between names and values, the
 * accelerator parser, and the operations on a tree of MenuNode. Accelerator text is split into
 * tokens, which are looked up in the modifier and key tables and come out in one canonical
 * spelling. A chosen item goes through MenuNode::activate, which finds its webview by way of the
 * MenuPage and runs a callback statement there. makeDefaultMenu builds a ready tree of the same
 * nodes, which all share one MenuPage.
 */
#include "shell/menu.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "support/json.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

// Searched in both directions, by kindName and parseMenuKind, so kinds and names must each be
// unique. Names are matched with their exact case.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKinds{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::CheckMenuItem, "CheckMenuItem"},
    {MenuKind::IconMenuItem, "IconMenuItem"},
    {MenuKind::Predefined, "Predefined"},
}};

// `name` is the identifier that parsePredefined accepts, `text` the label an item gets in the
// default menu. They can differ, as "SelectAll" and "Select All" do.
struct PredefinedEntry {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
};

// The size must match the rows. A row too many does not compile, but a row too few leaves a last
// entry with an empty name, which parsePredefined would then find for an empty text.
constexpr std::array<PredefinedEntry, 13> kPredefined{{
    {PredefinedItem::Separator, "Separator", ""},
    {PredefinedItem::Copy, "Copy", "Copy"},
    {PredefinedItem::Cut, "Cut", "Cut"},
    {PredefinedItem::Paste, "Paste", "Paste"},
    {PredefinedItem::SelectAll, "SelectAll", "Select All"},
    {PredefinedItem::Undo, "Undo", "Undo"},
    {PredefinedItem::Redo, "Redo", "Redo"},
    {PredefinedItem::Minimize, "Minimize", "Minimize"},
    {PredefinedItem::Maximize, "Maximize", "Maximize"},
    {PredefinedItem::Fullscreen, "Fullscreen", "Toggle Full Screen"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Close Window"},
    {PredefinedItem::Quit, "Quit", "Quit"},
    {PredefinedItem::About, "About", "About"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, so the character is made
  // unsigned first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ModifierName {
  std::string_view name;  // lower case
  unsigned modifier;
};

// "cmdorctrl" is Ctrl here, while "cmd" alone is Super. Aliases share one bit, so "Ctrl+Control+A"
// is refused as a modifier given twice.
constexpr std::array<ModifierName, 11> kModifiers{{
    {"ctrl", Accelerator::kCtrl},
    {"control", Accelerator::kCtrl},
    {"cmdorctrl", Accelerator::kCtrl},
    {"commandorcontrol", Accelerator::kCtrl},
    {"shift", Accelerator::kShift},
    {"alt", Accelerator::kAlt},
    {"option", Accelerator::kAlt},
    {"super", Accelerator::kSuper},
    {"cmd", Accelerator::kSuper},
    {"command", Accelerator::kSuper},
    {"meta", Accelerator::kSuper},
}};

struct KeyName {
  std::string_view name;  // lower case
  std::string_view canonical;
};

// Several spellings may lead to one canonical name: "esc" and "escape" both give "Escape". The
// sign "+" has no row because parseAccelerator turns that token into "plus" before the lookup.
constexpr std::array<KeyName, 34> kNamedKeys{{
    {"space", "Space"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "Plus"},
    {",", ","},
    {"-", "-"},
    {".", "."},
    {"/", "/"},
    {";", ";"},
    {"'", "'"},
    {"[", "["},
    {"]", "]"},
    {"\\", "\\"},
    {"=", "="},
    {"`", "`"},
    {"minus", "-"},
}};

// The canonical name of a key token, or none.
std::optional<std::string> keyName(std::string_view token) {
  const std::string name = lower(token);
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  }
  // Function keys: "f5" gives "F5", and "f25" is refused by the range below. "f0" and "f05" fail
  // the test for a leading zero and are not found in the table either. At most two digits reach
  // std::stoi, so it cannot overflow, and a lone "f" was already taken as a letter above.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      name[1] != '0') {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return concat({"F", number});
    return std::nullopt;
  }
  for (const auto& key : kNamedKeys) {
    if (key.name == name) return std::string(key.canonical);
  }
  return std::nullopt;
}

}  // namespace

std::string_view kindName(MenuKind kind) {
  for (const auto& [value, name] : kKinds) {
    if (value == kind) return name;
  }
  return "Menu";
}

std::optional<MenuKind> parseMenuKind(std::string_view name) {
  for (const auto& [value, text] : kKinds) {
    if (text == name) return value;
  }
  return std::nullopt;
}

std::string_view predefinedName(PredefinedItem item) {
  for (const auto& entry : kPredefined) {
    if (entry.item == item) return entry.name;
  }
  return "Separator";
}

std::optional<PredefinedItem> parsePredefined(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name) return entry.item;
  }
  return std::nullopt;
}

std::string_view predefinedText(PredefinedItem item) {
  for (const auto& entry : kPredefined) {
    if (entry.item == item) return entry.text;
  }
  return "";
}

// Modifiers come out in a fixed order whatever order they were given in: "shift+ctrl+s" parses to
// an accelerator whose text is "Ctrl+Shift+S". The plus key is spelled "Plus", so the text can be
// parsed again.
std::string Accelerator::text() const {
  std::string out;
  if (modifiers & kCtrl) out += "Ctrl+";
  if (modifiers & kShift) out += "Shift+";
  if (modifiers & kAlt) out += "Alt+";
  if (modifiers & kSuper) out += "Super+";
  return out + key;
}

// Accepts any number of different modifiers followed by exactly one key, in any letter case. The
// text is first cut into tokens, which are then judged from left to right, so the error names the
// first token that breaks the rule.
Result<Accelerator> parseAccelerator(std::string_view text) {
  if (text.empty()) return makeError("the accelerator is empty");
  // Split on "+"; a "+" at the very end after another "+" (or alone) is
  // the plus key itself: "Ctrl++" is Ctrl and the plus key.
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  std::string_view plusKey;
  if (rest == "+") {
    plusKey = rest;
    rest = {};
  } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
    plusKey = rest.substr(rest.size() - 1);
    // Both characters are cut, since the first is only the separator: "Ctrl++" leaves "Ctrl", and
    // the tokens become "Ctrl" and "+".
    rest = rest.substr(0, rest.size() - 2);
  }
  while (!rest.empty() || (plusKey.empty() && tokens.empty())) {
    const std::size_t end = rest.find('+');
    tokens.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
    // The loop ends once `rest` is empty, so the empty part has to be added here. Without it
    // "Ctrl+" would be reported as ending with a modifier.
    if (rest.empty()) tokens.push_back(rest);  // "Ctrl+": an empty last part
  }
  if (!plusKey.empty()) tokens.push_back(plusKey);
  Accelerator accelerator;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    const bool last = i + 1 == tokens.size();
    if (token.empty()) return makeError("the accelerator has an empty part");
    const std::string name = token == "+" ? "plus" : lower(token);
    const auto modifier =
        std::find_if(kModifiers.begin(), kModifiers.end(), [&](const ModifierName& m) { return m.name == name; });
    if (modifier != kModifiers.end()) {
      if (last) return makeError(concat({"the accelerator ends with the modifier \"", token, "\", not with a key"}));
      if (accelerator.modifiers & modifier->modifier) {
        return makeError(concat({"the modifier \"", token, "\" appears twice"}));
      }
      accelerator.modifiers |= modifier->modifier;
      continue;
    }
    auto key = keyName(name);
    if (!key) return makeError(concat({"\"", token, "\" is neither a modifier nor a key"}));
    // Tested after the lookup, so that an unknown word gets its own message. In "Ctrl+S+Shift" the
    // token "S" is a valid key but not the last token, and is refused here.
    if (!last)
      return makeError(concat({"the accelerator has more than one key, or a key before a modifier (\"", token, "\")"}));
    accelerator.key = std::move(*key);
  }
  return accelerator;
}

// The keys are spelled as keyName spells them, so these accelerators compare and print like parsed
// ones. Items outside the editing group have no shortcut here.
std::optional<Accelerator> editingShortcut(PredefinedItem item) {
  using enum PredefinedItem;
  switch (item) {
    case Copy:
      return Accelerator{Accelerator::kCtrl, "C"};
    case Cut:
      return Accelerator{Accelerator::kCtrl, "X"};
    case Paste:
      return Accelerator{Accelerator::kCtrl, "V"};
    case SelectAll:
      return Accelerator{Accelerator::kCtrl, "A"};
    case Undo:
      return Accelerator{Accelerator::kCtrl, "Z"};
    case Redo:
      return Accelerator{Accelerator::kCtrl | Accelerator::kShift, "Z"};
    default:
      return std::nullopt;
  }
}

// Compares addresses, not ids, and a node counts as containing itself. Like find and depth, it
// recurses through `items` and ends only if the tree has no cycle.
bool MenuNode::contains(const MenuNode& other) const {
  if (this == &other) return true;
  return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->contains(other); });
}

// Searches depth first and returns the first match, so with duplicate ids the earlier branch wins.
// The node it is called on is not tested itself.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& item : items) {
    if (item->id() == wanted) return item;
    if (auto below = item->find(wanted)) return below;
  }
  return nullptr;
}

// Counts the levels of containers below this node: 0 if it holds only plain items, 1 if it holds a
// container of plain items. An empty container still adds its level.
std::size_t MenuNode::depth() const {
  std::size_t deepest = 0;
  for (const auto& item : items) {
    if (item->isContainer()) deepest = std::max(deepest, item->depth() + 1);
  }
  return deepest;
}

// Handler 7 and id open give window.__ulmokBridge&&__ulmokBridge.runCallback(7,{"id":"open"}). The
// test in front makes the statement do nothing in a page that has no bridge.
std::string MenuNode::activationStatement(std::uint64_t handler, std::string_view id) {
  std::string statement = "window.__ulmokBridge&&__ulmokBridge.runCallback(";
  statement += std::to_string(handler);
  statement += ",{\"id\":";
  appendJsonString(statement, id);
  statement += "})";
  return statement;
}

void MenuNode::activate() {
  // The mark is flipped before the checks below, so it changes even when the item has no handler
  // or its page is gone.
  if (kind_ == MenuKind::CheckMenuItem) checked = !checked;
  if (!page || !page->alive || !handler || page->platform == nullptr) return;
  // The webview is looked up by name at each activation instead of being held, and nothing runs
  // when it is no longer found.
  if (auto* window = page->platform->findWebview(page->webview)) window->runInPage(activationStatement(*handler, id_));
}

// nextId is called once for each node, separators included, with the menu first and each submenu
// before its entries: 23 ids in all. No node is given a handler here.
std::shared_ptr<MenuNode> makeDefaultMenu(const std::shared_ptr<MenuPage>& page,
                                          const std::function<std::string()>& nextId) {
  const auto node = [&](MenuKind kind) {
    auto made = std::make_shared<MenuNode>(kind, nextId());
    // One MenuPage is shared by the whole tree, so clearing its `alive` flag stops the callbacks
    // of all these nodes at once.
    made->page = page;
    return made;
  };
  const auto submenu = [&](std::string text, std::initializer_list<PredefinedItem> items) {
    auto made = node(MenuKind::Submenu);
    made->text = std::move(text);
    for (const PredefinedItem item : items) {
      auto entry = node(MenuKind::Predefined);
      entry->predefined = item;
      entry->text = std::string(predefinedText(item));
      made->items.push_back(std::move(entry));
    }
    return made;
  };
  using enum PredefinedItem;
  auto menu = node(MenuKind::Menu);
  menu->items = {
      submenu("File", {CloseWindow, Separator, Quit}),
      submenu("Edit", {Undo, Redo, Separator, Cut, Copy, Paste, Separator, SelectAll}),
      submenu("View", {Fullscreen}),
      submenu("Window", {Minimize, Maximize, Separator, CloseWindow}),
      submenu("Help", {About}),
  };
  return menu;
}

}  // namespace ulmok::shell
