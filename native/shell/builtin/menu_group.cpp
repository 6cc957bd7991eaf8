/*
 * Builds and edits trees of menu nodes for pages, and shows them as menu bars or popups. Every
 * known command hops to the UI thread, where its handler finds the node by the caller's webview
 * label and resource id, works on it and settles the call. Nodes can sit in a tree without an id;
 * they get one when first handed to a page. Edits end in changed(), which tells the windows whose
 * recorded menu holds the node. When a page goes away, its menus are taken off the windows again.
 */
#include "shell/builtin/menu_group.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/builtin/event_group.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/builtin/window_group.hpp"
#include "support/args.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

// Gives each kind its own bit, so a set of kinds fits in one integer; a kind with the value 2
// becomes 1 << 2 = 4.
constexpr unsigned bit(MenuKind kind) { return 1u << static_cast<unsigned>(kind); }

// These sets are what object() takes as `allowed`. A Menu is in kContainers but not in kLabelled,
// so it holds items but has no text or enabled state to ask for.
constexpr unsigned kContainers = bit(MenuKind::Menu) | bit(MenuKind::Submenu);
constexpr unsigned kItems = bit(MenuKind::MenuItem) | bit(MenuKind::CheckMenuItem) | bit(MenuKind::IconMenuItem);
constexpr unsigned kLabelled = kItems | bit(MenuKind::Submenu) | bit(MenuKind::Predefined);

const char* const kKindList = "Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem or Predefined";
const char* const kPredefinedList =
    "Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, CloseWindow, Quit or About";

// A value that is not a string is a type error; a string that names no kind is a value error that
// lists the choices.
Result<MenuKind> kindOf(const Json& value, std::string_view command, std::string_view key) {
  if (!value.is_string()) {
    return args::invalidArgsError(command, key, args::invalidType(value, "a string"));
  }
  if (auto kind = parseMenuKind(value.get<std::string>())) return *kind;
  return args::invalidArgsError(command, key, args::invalidValue(value, kKindList));
}

Result<ResourceId> ridOf(const Payload& payload, std::string_view command, std::string_view key) {
  ULMOK_TRY(const std::uint64_t id, args::requiredUnsigned(payload, command, key, UINT32_MAX, "u32"));
  return static_cast<ResourceId>(id);
}

// One coordinate of popup's `at`. The page passed `at`, not `x` or `y`, so
// a fault inside the position is reported under `at`, the axis in the detail.
Result<double> coordinate(const Json& at, std::string_view command, const char* axis) {
  if (!at.is_object()) return args::invalidArgsError(command, "at", args::invalidType(at, "a position {x, y}"));
  const auto found = at.find(axis);
  if (found == at.end()) return args::invalidArgsError(command, "at", concat({"missing required key ", axis}));
  if (!found->is_number()) {
    return args::invalidArgsError(command, "at", concat({"`", axis, "`: ", args::invalidType(*found, "f64")}));
  }
  return found->get<double>();
}

// Members of an `options` record; a wrong one names itself in the detail.
Error optionError(std::string_view command, std::string_view member, std::string_view detail) {
  return args::invalidArgsError(command, "options", concat({"`", member, "`: ", detail}));
}

// A member left out and one that is null both give an empty optional, so the caller picks the
// default; any other type is an error.
Result<std::optional<std::string>> optionString(const Json& options, std::string_view command,
                                                std::string_view member) {
  const auto found = options.find(member);
  if (found == options.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) {
    return optionError(command, member, args::invalidType(*found, "a string"));
  }
  return std::optional<std::string>(found->get<std::string>());
}

// Same rule as optionString: absent and null are both empty, which keeps them apart from an
// explicit false.
Result<std::optional<bool>> optionBool(const Json& options, std::string_view command, std::string_view member) {
  const auto found = options.find(member);
  if (found == options.end() || found->is_null()) return std::optional<bool>{};
  if (!found->is_boolean()) {
    return optionError(command, member, args::invalidType(*found, "a boolean"));
  }
  return std::optional<bool>(found->get<bool>());
}

// `enabled` or `checked` of a call: a boolean (one left out reads as null,
// which is not one).
Result<bool> flagOf(const Call& call, std::string_view key) {
  ULMOK_TRY(const Json value, args::optionalValue(call.payload(), call.command(), key));
  if (!value.is_boolean()) return args::invalidArgsError(call.command(), key, args::invalidType(value, "a boolean"));
  return value.get<bool>();
}

// No text gives no accelerator and is not an error. `inOptions` only decides whether a fault is
// reported under `options` or under the argument's own key.
Result<std::optional<Accelerator>> acceleratorOf(const std::optional<std::string>& text, std::string_view command,
                                                 std::string_view key, bool inOptions) {
  if (!text) return std::optional<Accelerator>{};
  auto parsed = parseAccelerator(*text);
  if (!parsed) {
    const std::string detail = concat({"\"", *text, "\" is not an accelerator: ", parsed.error()});
    return inOptions ? optionError(command, key, detail) : args::invalidArgsError(command, key, detail);
  }
  return std::optional<Accelerator>(std::move(*parsed));
}

Result<PredefinedItem> predefinedOf(const Json& options, std::string_view command) {
  const auto found = options.find("item");
  if (found == options.end()) return optionError(command, "item", "missing: a Predefined object names its item");
  // "Copy", or {"About": {...}} where the value carries no meaning here.
  std::optional<std::string> name;
  if (found->is_string()) name = found->get<std::string>();
  if (found->is_object() && found->size() == 1) name = found->begin().key();
  if (name) {
    // A value of another shape leaves `name` empty and ends in the same error as an unknown name.
    if (auto item = parsePredefined(*name)) return *item;
  }
  return optionError(command, "item", args::invalidValue(*found, kPredefinedList));
}

}  // namespace

Result<void> MenuGroup::initialize(const Json*, GroupHost& host) {
  platform_ = &host.platform();
  resources_ = &host.resources();
  // The callback keeps a bare `this`, so the group has to outlive the platform's use of it.
  platform_->onPageGone([this](const std::string& webview) { pageGone(webview); });
  return {};
}

void MenuGroup::invoke(Call call) {
  const Entry* entry = find(call.command());
  // Unknown commands are turned away here, before anything is queued for the UI thread.
  if (entry == nullptr) return rejectUnknown(std::move(call));
  onUiThread(std::move(call), entry->action);
}

// The handlers share the id counter, the page records and the window menus without taking a lock,
// so they must all run on this one thread. An exception from a handler is caught by rejectOnThrow
// and does not reach the UI loop.
void MenuGroup::onUiThread(Call call, MenuHandler handler) {
  platform_->runOnUiThread(
      [this, call = std::move(call), handler] { rejectOnThrow(call, [&] { call.settle((this->*handler)(call)); }); });
}

// With the counter at 5 this gives "ulmok-menu-5" and leaves 6 for the next. It names nodes whose
// options carry no `id`.
std::string MenuGroup::nextId() { return concat({"ulmok-menu-", nextId_++}); }

// All nodes a page makes share one record, so clearing its `alive` flag once reaches all of them.
// After pageGone the same label gets a fresh record, and nodes of the old page keep the dead one.
std::shared_ptr<MenuPage> MenuGroup::page(const std::string& webview) {
  auto& entry = pages_[webview];
  if (!entry) entry = std::make_shared<MenuPage>(MenuPage{webview, platform_, true});
  return entry;
}

void MenuGroup::pageGone(const std::string& webview) {
  const auto found = pages_.find(webview);
  if (found == pages_.end()) return;
  // The flag must be cleared before the sweep below, which picks menus by it. Nodes hold the
  // record too, so it outlasts the erase from `pages_`.
  found->second->alive = false;
  pages_.erase(found);
  // What the page put into the menu bars goes with it.
  const auto gone = [&](const std::shared_ptr<MenuNode>& menu) { return menu && menu->page && !menu->page->alive; };
  for (auto it = windowMenus_.begin(); it != windowMenus_.end();) {
    if (!gone(it->second)) {
      ++it;
      continue;
    }
    // The window may no longer exist; its entry is dropped either way. A menu bar that cannot be
    // taken off is ignored, as no call is waiting for an answer.
    if (auto* window = platform_->findWindow(it->first)) (void)window->setMenu(nullptr);
    it = windowMenus_.erase(it);
  }
  if (gone(appMenu_)) appMenu_.reset();
}

// Finds the node that a call's `rid` names and refuses it if its kind is not in `allowed`, a mask
// made with bit(). Most handlers start here.
Result<std::shared_ptr<MenuNode>> MenuGroup::object(const Call& call, unsigned allowed) {
  const auto& payload = call.payload();
  ULMOK_TRY(const ResourceId rid, ridOf(payload, call.command(), "rid"));
  // `kind` may be left out; given, it must be the object's.
  std::optional<MenuKind> named;
  if (const auto* json = std::get_if<Json>(&payload); json != nullptr && json->is_object()) {
    if (const auto kind = json->find("kind"); kind != json->end() && !kind->is_null()) {
      // Parsed before the lookup, so an unknown kind is reported even if the resource does not
      // exist.
      ULMOK_TRY(named, kindOf(*kind, call.command(), "kind"));
    }
  }
  ULMOK_TRY(auto node, resources_->get<MenuNode>(call.caller().webviewLabel, rid));
  if (named && *named != node->kind()) {
    return makeError(concat({"resource ", rid, " is not a ", kindName(*named)}));
  }
  if ((allowed & bit(node->kind())) == 0) {
    return args::invalidArgsError(call.command(), "kind",
                                  concat({"a ", kindName(node->kind()), " has no `", call.command(), "`"}));
  }
  // Notes the id the page used, so that handle() can give the same one back and not insert the
  // node twice.
  node->rid = rid;
  return node;
}

// Answers with the pair [rid, kind] by which a page refers to a node, and puts the node into the
// caller's table if it is not there yet.
Result<Json> MenuGroup::handle(const Call& call, const std::shared_ptr<MenuNode>& node) {
  const auto& webview = call.caller().webviewLabel;
  if (node->rid != 0) {
    // A noted id can be out of date, as the page may have closed the resource. It is reused only
    // if the table still holds this very node under it; otherwise the node is inserted anew.
    auto held = resources_->get<MenuNode>(webview, node->rid);
    if (held && held->get() == node.get()) return Json::array({node->rid, kindName(node->kind())});
  }
  ULMOK_TRY(node->rid, resources_->insert(webview, node));
  return Json::array({node->rid, kindName(node->kind())});
}

// Makes a node from an options map and, through entry(), the nodes nested in it. Nothing is put
// into the resource table here, so a failure halfway just drops the partial tree. `depth` is how
// far down this node sits, 0 for the one the page creates directly.
Result<std::shared_ptr<MenuNode>> MenuGroup::build(const Call& call, MenuKind kind, const Json& options,
                                                   std::optional<std::uint64_t> handler, std::size_t depth) {
  const std::string& command = call.command();
  if (!options.is_null() && !options.is_object()) {
    return args::invalidArgsError(command, "options", args::invalidType(options, "a map"));
  }
  // Null options are read as an empty map, so the lookups below find nothing and the defaults
  // apply.
  static const Json kNoOptions = Json::object();
  const Json& given = options.is_object() ? options : kNoOptions;

  ULMOK_TRY(auto id, optionString(given, command, "id"));
  auto node = std::make_shared<MenuNode>(kind, id ? std::move(*id) : nextId());
  node->page = page(call.caller().webviewLabel);
  node->handler = handler;

  if (kind == MenuKind::Predefined) {
    ULMOK_TRY(node->predefined, predefinedOf(given, command));
    // The standard text goes in first, so a `text` among the options, read next, replaces it.
    node->text = std::string(predefinedText(node->predefined));
  }
  ULMOK_TRY(auto text, optionString(given, command, "text"));
  if (text) node->text = std::move(*text);
  ULMOK_TRY(const auto enabled, optionBool(given, command, "enabled"));
  node->enabled = enabled.value_or(true);
  ULMOK_TRY(const auto checked, optionBool(given, command, "checked"));
  node->checked = checked.value_or(false);

  // On other kinds an `accelerator` member is not read at all, so even a malformed one raises no
  // error.
  if ((kItems & bit(kind)) != 0) {
    ULMOK_TRY(const auto accelerator, optionString(given, command, "accelerator"));
    ULMOK_TRY(node->accelerator, acceleratorOf(accelerator, command, "accelerator", true));
  }
  if (kind == MenuKind::IconMenuItem) {
    if (const auto icon = given.find("icon"); icon != given.end() && !icon->is_null()) {
      // ridOf reads from a payload, so the value is wrapped in a map of one member; that also
      // makes errors name `icon`.
      ULMOK_TRY(const ResourceId rid, ridOf(Payload(Json{{"icon", *icon}}), command, "icon"));
      ULMOK_TRY(const auto image, resources_->get<ImageResource>(call.caller().webviewLabel, rid));
      // This shared pointer points at the pixels but owns the whole ImageResource. The icon thus
      // needs no copy and stays valid after the page closes the image.
      node->icon = std::shared_ptr<const RgbaImage>(image, &image->image());
    }
  }
  if (node->isContainer()) {
    if (const auto items = given.find("items"); items != given.end() && !items->is_null()) {
      if (!items->is_array()) {
        return optionError(command, "items", args::invalidType(*items, "a sequence"));
      }
      // Tested before going down a level, which also bounds the recursion between build() and
      // entry(). A container at the limit may not have `items`, not even an empty list.
      if (depth >= kMaxMenuDepth) {
        return optionError(command, "items", concat({"menus nest at most ", kMaxMenuDepth, " deep"}));
      }
      for (const auto& value : *items) {
        // Nested items get the same handler as the node the page asked for.
        ULMOK_TRY(auto item, entry(call, value, handler, depth + 1));
        node->items.push_back(std::move(item));
      }
    }
  }
  return node;
}

// Looks up an object the page already has from its [rid, kind] pair. The caller must have checked
// that `pair` is an array of two, as both elements are read without a test.
Result<std::shared_ptr<MenuNode>> MenuGroup::held(const Call& call, const Json& pair, std::string_view key) {
  ULMOK_TRY(const ResourceId rid, ridOf(Payload(Json{{key, pair[0]}}), call.command(), key));
  ULMOK_TRY(const MenuKind kind, kindOf(pair[1], call.command(), key));
  ULMOK_TRY(auto node, resources_->get<MenuNode>(call.caller().webviewLabel, rid));
  if (node->kind() != kind) {
    return makeError(concat({"resource ", rid, " is not a ", kindName(kind)}));
  }
  node->rid = rid;
  return node;
}

// Takes one element of an `items` list: a pair naming an existing node, or a map describing a new
// one. `depth` is the level at which the node will sit.
Result<std::shared_ptr<MenuNode>> MenuGroup::entry(const Call& call, const Json& value,
                                                   std::optional<std::uint64_t> handler, std::size_t depth) {
  const std::string& command = call.command();
  std::shared_ptr<MenuNode> node;
  if (value.is_array() && value.size() == 2) {
    ULMOK_TRY(node, held(call, value, "items"));
    // An existing submenu brings its own levels along, so they are added to the level it is placed
    // at.
    if (node->depth() + depth > kMaxMenuDepth) {
      return args::invalidArgsError(command, "items", concat({"menus nest at most ", kMaxMenuDepth, " deep"}));
    }
  } else if (value.is_object()) {
    // Without a `kind`, the members decide, and the first match wins: {"checked": true, "icon": 3}
    // becomes a CheckMenuItem and its icon is not read. A map with none of them is a MenuItem. A
    // `kind` of null is not the same as none and is refused.
    MenuKind kind = MenuKind::MenuItem;
    if (const auto named = value.find("kind"); named != value.end()) {
      ULMOK_TRY(kind, kindOf(*named, command, "items"));
    } else if (value.contains("items")) {
      kind = MenuKind::Submenu;
    } else if (value.contains("item")) {
      kind = MenuKind::Predefined;
    } else if (value.contains("checked")) {
      kind = MenuKind::CheckMenuItem;
    } else if (value.contains("icon")) {
      kind = MenuKind::IconMenuItem;
    }
    if (kind == MenuKind::Menu) {
      return args::invalidArgsError(command, "items", "a Menu cannot be an item of another menu");
    }
    ULMOK_TRY(node, build(call, kind, value, handler, depth));
  } else {
    return args::invalidArgsError(command, "items", args::invalidType(value, "[rid, kind] or a map of options"));
  }
  // Catches a Menu that came in as a pair; the test above saw only maps.
  if (node->kind() == MenuKind::Menu) {
    return args::invalidArgsError(command, "items", "a Menu cannot be an item of another menu");
  }
  return node;
}

Result<Json> MenuGroup::create(const Call& call) {
  const std::string& command = call.command();
  ULMOK_TRY(const std::string kindText, args::requiredString(call.payload(), command, "kind"));
  ULMOK_TRY(const MenuKind kind, kindOf(Json(kindText), command, "kind"));
  ULMOK_TRY(const Json options, args::optionalValue(call.payload(), command, "options"));
  ULMOK_TRY(const Json handlerValue, args::optionalValue(call.payload(), command, "handler"));
  std::optional<std::uint64_t> handler;
  // The handler is optional, so it is read once to see if it is there and again through
  // callbackId, which checks its type and range.
  if (!handlerValue.is_null()) {
    ULMOK_TRY(handler, event_args::callbackId(call.payload(), command, "handler"));
  }
  ULMOK_TRY(auto node, build(call, kind, options, handler, 0));
  ULMOK_TRY(const Json held, handle(call, node));
  // The page gets [rid, id] here, not the [rid, kind] that handle() returns.
  return Json::array({held[0], node->id()});
}

Result<Json> MenuGroup::createDefault(const Call& call) {
  // The default items belong to the calling page and draw their ids from the same counter as all
  // others.
  auto menu = makeDefaultMenu(page(call.caller().webviewLabel), [this] { return nextId(); });
  ULMOK_TRY(const Json held, handle(call, menu));
  return Json::array({held[0], menu->id()});
}

// Shared by append, prepend and insert, which differ only in where the new nodes go. All entries
// are built and checked before the list is touched, so one bad entry leaves the menu's items as
// they were.
Result<Json> MenuGroup::addItems(const Call& call, Where where) {
  const std::string& command = call.command();
  ULMOK_TRY(auto menu, object(call, kContainers));
  ULMOK_TRY(const Json items, args::optionalValue(call.payload(), command, "items"));
  if (!items.is_array()) {
    return args::invalidArgsError(command, "items", args::invalidType(items, "a sequence"));
  }
  // One [rid, kind] pair on its own, or a list of entries.
  const bool single = items.size() == 2 && items[0].is_number();
  // [7, "Submenu"] starts with a number and becomes [[7, "Submenu"]]. A list of two maps or two
  // pairs does not, and is kept as it is.
  const Json entries = single ? Json::array({items}) : items;
  std::size_t at = where == Where::Start ? 0 : menu->items.size();
  if (where == Where::Position) {
    // The size itself is a valid position: with 3 items, 3 appends and 4 is refused.
    ULMOK_TRY(const std::uint64_t index, args::requiredUnsigned(call.payload(), command, "position", menu->items.size(),
                                                                concat({"a position up to ", menu->items.size()})));
    at = static_cast<std::size_t>(index);
  }
  std::vector<std::shared_ptr<MenuNode>> added;
  for (const auto& value : entries) {
    // New nodes take over the handler of the menu they join. They are counted from level 1,
    // directly below it.
    ULMOK_TRY(auto node, entry(call, value, menu->handler, 1));
    // Such an item would close a loop: a walk down the items would not end, and the nodes would
    // keep each other alive.
    if (node->contains(*menu)) {
      return args::invalidArgsError(command, "items", "an item cannot hold the menu it is added to");
    }
    added.push_back(std::move(node));
  }
  // The range goes in as a block, so prepending A and B gives A, B and then the old items.
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  changed(*menu);
  return Json(nullptr);
}

Result<Json> MenuGroup::append(const Call& call) { return addItems(call, Where::End); }

Result<Json> MenuGroup::prepend(const Call& call) { return addItems(call, Where::Start); }

Result<Json> MenuGroup::insert(const Call& call) { return addItems(call, Where::Position); }

Result<Json> MenuGroup::remove(const Call& call) {
  const std::string& command = call.command();
  ULMOK_TRY(auto menu, object(call, kContainers));
  ULMOK_TRY(const Json item, args::optionalValue(call.payload(), command, "item"));
  if (!item.is_array() || item.size() != 2) {
    return args::invalidArgsError(command, "item", args::invalidType(item, "[rid, kind]"));
  }
  ULMOK_TRY(const auto node, held(call, item, "item"));
  // Compares pointers and looks only at direct items, not inside submenus. If the node is listed
  // twice, the first one goes.
  const auto found = std::find(menu->items.begin(), menu->items.end(), node);
  if (found == menu->items.end()) {
    return makeError(concat({"resource ", node->rid, " is not an item of this menu"}));
  }
  menu->items.erase(found);
  changed(*menu);
  return Json(nullptr);
}

Result<Json> MenuGroup::removeAt(const Call& call) {
  ULMOK_TRY(auto menu, object(call, kContainers));
  ULMOK_TRY(const std::uint64_t position,
            args::requiredUnsigned(call.payload(), call.command(), "position", UINT32_MAX, "u32"));
  // A position past the end answers null and is not an error, unlike in insert.
  if (position >= menu->items.size()) return Json(nullptr);
  // Holds on to the node, as the menu's list may be its last owner, and returns it so that the
  // page can use it elsewhere.
  auto node = menu->items[static_cast<std::size_t>(position)];
  menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(position));
  changed(*menu);
  return handle(call, node);
}

Result<Json> MenuGroup::items(const Call& call) {
  ULMOK_TRY(auto menu, object(call, kContainers));
  Json list = Json::array();
  for (const auto& node : menu->items) {
    // Items that were described inline have no id until now; listing them puts them into the
    // caller's table. Later listings reuse those ids while they are open.
    ULMOK_TRY(Json held, handle(call, node));
    list.push_back(std::move(held));
  }
  return list;
}

Result<Json> MenuGroup::get(const Call& call) {
  ULMOK_TRY(auto menu, object(call, kContainers));
  ULMOK_TRY(const std::string id, args::requiredString(call.payload(), call.command(), "id"));
  auto found = menu->find(id);
  // An id that is not found is a normal answer, null, and not an error.
  if (!found) return Json(nullptr);
  return handle(call, found);
}

Result<Json> MenuGroup::text(const Call& call) {
  ULMOK_TRY(auto node, object(call, kLabelled));
  return Json(node->text);
}

Result<Json> MenuGroup::setText(const Call& call) {
  ULMOK_TRY(auto node, object(call, kLabelled));
  ULMOK_TRY(node->text, args::requiredString(call.payload(), call.command(), "text"));
  // Setting the field alone does not reach a window; this call tells those that show the node.
  changed(*node);
  return Json(nullptr);
}

Result<Json> MenuGroup::isEnabled(const Call& call) {
  ULMOK_TRY(auto node, object(call, kLabelled));
  return Json(node->enabled);
}

Result<Json> MenuGroup::setEnabled(const Call& call) {
  ULMOK_TRY(auto node, object(call, kLabelled));
  ULMOK_TRY(node->enabled, flagOf(call, "enabled"));
  changed(*node);
  return Json(nullptr);
}

// build() stores `checked` on every kind, but only a CheckMenuItem lets a page read or set it.
Result<Json> MenuGroup::isChecked(const Call& call) {
  ULMOK_TRY(auto node, object(call, bit(MenuKind::CheckMenuItem)));
  return Json(node->checked);
}

Result<Json> MenuGroup::setChecked(const Call& call) {
  ULMOK_TRY(auto node, object(call, bit(MenuKind::CheckMenuItem)));
  ULMOK_TRY(node->checked, flagOf(call, "checked"));
  changed(*node);
  return Json(nullptr);
}

Result<Json> MenuGroup::setAccelerator(const Call& call) {
  ULMOK_TRY(auto node, object(call, kItems));
  ULMOK_TRY(const auto text, args::optionalString(call.payload(), call.command(), "accelerator"));
  // With the argument left out, `text` is empty and so is the result, which removes the
  // accelerator.
  ULMOK_TRY(node->accelerator, acceleratorOf(text, call.command(), "accelerator", false));
  changed(*node);
  return Json(nullptr);
}

Result<Json> MenuGroup::setIcon(const Call& call) {
  ULMOK_TRY(auto node, object(call, bit(MenuKind::IconMenuItem)));
  ULMOK_TRY(const Json icon, args::optionalValue(call.payload(), call.command(), "icon"));
  // Null, or no `icon` at all, takes the icon away.
  if (icon.is_null()) {
    node->icon.reset();
  } else {
    ULMOK_TRY(const ResourceId rid, ridOf(call.payload(), call.command(), "icon"));
    ULMOK_TRY(const auto image, resources_->get<ImageResource>(call.caller().webviewLabel, rid));
    // As in build(), the pointer shares ownership of the image resource, so closing the image does
    // not affect the icon.
    node->icon = std::shared_ptr<const RgbaImage>(image, &image->image());
  }
  changed(*node);
  return Json(nullptr);
}

Result<void> MenuGroup::showOn(PlatformWindow& window, const std::shared_ptr<MenuNode>& menu) {
  // The menu is recorded only once the window has taken it, so a refusal leaves the old entry.
  // Both changed() and pageGone() go by these records.
  if (auto shown = window.setMenu(menu); !shown) return shown;
  windowMenus_[window.label()] = menu;
  return {};
}

Result<Json> MenuGroup::setAsWindowMenu(const Call& call) {
  ULMOK_TRY(auto menu, object(call, bit(MenuKind::Menu)));
  ULMOK_TRY(const auto label, args::optionalString(call.payload(), call.command(), "window"));
  // Without a `window` argument the caller's own window is meant.
  PlatformWindow* window = platform_->findWindow(label.value_or(call.caller().windowLabel));
  if (window == nullptr) return makeError(std::string(kWindowNotFound));
  const auto found = windowMenus_.find(window->label());
  // Has to be read before showOn, which overwrites the entry.
  const std::shared_ptr<MenuNode> previous = found != windowMenus_.end() ? found->second : nullptr;
  if (auto shown = showOn(*window, menu); !shown) return std::move(shown).failure();
  // The page gets back what it replaced, if it made it; never another page's.
  if (!previous || previous == menu || !previous->page || previous->page->webview != call.caller().webviewLabel) {
    return Json(nullptr);
  }
  return handle(call, previous);
}

Result<Json> MenuGroup::setAsAppMenu(const Call& call) {
  // Linux and Windows have no application-wide menu bar: the menu becomes
  // the menu bar of every open window.
  ULMOK_TRY(auto menu, object(call, bit(MenuKind::Menu)));
  for (PlatformWindow* window : platform_->windows()) {
    if (auto shown = showOn(*window, menu); !shown) return std::move(shown).failure();
  }
  // Reached only when every open window took the menu; after a refusal the old application menu
  // stays recorded.
  const auto previous = std::exchange(appMenu_, menu);
  if (!previous || previous == menu || !previous->page || previous->page->webview != call.caller().webviewLabel) {
    return Json(nullptr);
  }
  return handle(call, previous);
}

// Shows any Menu or Submenu at a point in a window. Without `at`, the position is passed on empty
// and the choice is left to the window.
Result<Json> MenuGroup::popup(const Call& call) {
  const std::string& command = call.command();
  ULMOK_TRY(auto menu, object(call, kContainers));
  ULMOK_TRY(const auto label, args::optionalString(call.payload(), command, "window"));
  ULMOK_TRY(const Json at, args::optionalValue(call.payload(), command, "at"));
  std::optional<PhysicalPosition> position;
  if (!at.is_null()) {
    ULMOK_TRY(const double x, coordinate(at, command, "x"));
    ULMOK_TRY(const double y, coordinate(at, command, "y"));
    // Keeps the rounded values well inside 32 bits, whose largest is 2147483647, so the casts
    // below cannot overflow. Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    if (std::abs(x) > 1e9 || std::abs(y) > 1e9) {
      return args::invalidArgsError(command, "at", "the position is out of range");
    }
    position = PhysicalPosition{static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
  }
  PlatformWindow* window = platform_->findWindow(label.value_or(call.caller().windowLabel));
  if (window == nullptr) return makeError(std::string(kWindowNotFound));
  // A popup is not recorded in `windowMenus_`, so changed() does not tell the window about later
  // edits to it.
  if (auto shown = window->popupMenu(menu, position); !shown) return std::move(shown).failure();
  return Json(nullptr);
}

// Answers with an error and reads no arguments, so the page learns the reason even if they are
// wrong too.
Result<Json> MenuGroup::macOnly(const Call& call) {
  return makeError(concat({"`", call.command(), "` exists only on macOS"}));
}

// Tells each window whose recorded menu holds the node, so a menu shown on three windows refreshes
// all three. A node in no menu bar causes no work. The application menu needs no extra step, as
// showOn recorded it for each window.
void MenuGroup::changed(const MenuNode& node) {
  for (const auto& [label, menu] : windowMenus_) {
    if (!menu->contains(node)) continue;
    if (auto* window = platform_->findWindow(label)) window->menuChanged();
  }
}

}  // namespace ulmok::shell
