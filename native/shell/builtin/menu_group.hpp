// The shell's menu commands (plugin "menu"): pages build menus out of menu
// objects kept in their resource table, show them as a window's menu bar or
// as a context menu, and hear their items' activations through a callback.
// Every command runs on the UI thread; arguments and results are described
// in docs/commands.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/command_table.hpp"
#include "shell/menu.hpp"
#include "shell/platform_window.hpp"
#include "shell/resources.hpp"

namespace ulmok::shell {

// Menus nest at most this deep (a Menu holding a Submenu is depth 1).
inline constexpr std::size_t kMaxMenuDepth = 16;

class MenuGroup;
// The menu group's handlers answer on the UI thread with a result.
using MenuHandler = Result<Json> (MenuGroup::*)(const Call& call);

class MenuGroup final : public CommandGroup<MenuHandler> {
 public:
  MenuGroup() : CommandGroup(kCommands) {}
  std::string_view name() const override { return "menu"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;
  // Every command runs on the UI thread, where every menu object is touched.
  void invoke(Call call) override;

 private:
  void onUiThread(Call call, MenuHandler handler);

  Result<Json> create(const Call& call);
  Result<Json> createDefault(const Call& call);
  Result<Json> append(const Call& call);
  Result<Json> prepend(const Call& call);
  Result<Json> insert(const Call& call);
  Result<Json> remove(const Call& call);
  Result<Json> removeAt(const Call& call);
  Result<Json> items(const Call& call);
  Result<Json> get(const Call& call);
  Result<Json> text(const Call& call);
  Result<Json> setText(const Call& call);
  Result<Json> isEnabled(const Call& call);
  Result<Json> setEnabled(const Call& call);
  Result<Json> isChecked(const Call& call);
  Result<Json> setChecked(const Call& call);
  Result<Json> setAccelerator(const Call& call);
  Result<Json> setIcon(const Call& call);
  Result<Json> setAsWindowMenu(const Call& call);
  Result<Json> setAsAppMenu(const Call& call);
  Result<Json> popup(const Call& call);
  Result<Json> macOnly(const Call& call);

  // The object `rid` of the calling page, which must be of the `kind` the
  // call names and one of the kinds `allowed` (a bit per MenuKind).
  Result<std::shared_ptr<MenuNode>> object(const Call& call, unsigned allowed);
  // Adds the call's `items` to the menu at its end, its start, or the
  // call's `position`.
  enum class Where { End, Start, Position };
  Result<Json> addItems(const Call& call, Where where);
  // The object a [rid, kind] pair names (`key` names the argument in texts).
  Result<std::shared_ptr<MenuNode>> held(const Call& call, const Json& pair, std::string_view key);
  // Builds one object of `kind` from `options` for the calling page.
  Result<std::shared_ptr<MenuNode>> build(const Call& call, MenuKind kind, const Json& options,
                                          std::optional<std::uint64_t> handler, std::size_t depth);
  // One entry of an `items` list: [rid, kind] of an object the page holds,
  // or the options of a new one (with its `kind`, else one read from them).
  Result<std::shared_ptr<MenuNode>> entry(const Call& call, const Json& value, std::optional<std::uint64_t> handler,
                                          std::size_t depth);
  // [rid, kind] of `node` for the calling page, giving it a fresh rid when
  // the page closed the one it had.
  Result<Json> handle(const Call& call, const std::shared_ptr<MenuNode>& node);
  std::shared_ptr<MenuPage> page(const std::string& webview);
  Result<void> showOn(PlatformWindow& window, const std::shared_ptr<MenuNode>& menu);
  // Tells every window whose menu bar holds `node` to show it again.
  void changed(const MenuNode& node);
  void pageGone(const std::string& webview);
  std::string nextId();

  Platform* platform_ = nullptr;
  ResourceTable* resources_ = nullptr;
  // UI thread only, as is everything below.
  std::map<std::string, std::shared_ptr<MenuPage>, std::less<>> pages_;
  // The menu bar of each window by its label.
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> windowMenus_;
  std::shared_ptr<MenuNode> appMenu_;
  std::uint64_t nextId_ = 1;

 public:
  static constexpr Entry kCommands[] = {
      {"new", &MenuGroup::create, Grant::ByDefault},
      {"append", &MenuGroup::append, Grant::ByDefault},
      {"prepend", &MenuGroup::prepend, Grant::ByDefault},
      {"insert", &MenuGroup::insert, Grant::ByDefault},
      {"remove", &MenuGroup::remove, Grant::ByDefault},
      {"remove_at", &MenuGroup::removeAt, Grant::ByDefault},
      {"items", &MenuGroup::items, Grant::ByDefault},
      {"get", &MenuGroup::get, Grant::ByDefault},
      {"popup", &MenuGroup::popup, Grant::ByDefault},
      {"create_default", &MenuGroup::createDefault, Grant::ByDefault},
      {"set_as_app_menu", &MenuGroup::setAsAppMenu, Grant::ByDefault},
      {"set_as_window_menu", &MenuGroup::setAsWindowMenu, Grant::ByDefault},
      {"text", &MenuGroup::text, Grant::ByDefault},
      {"set_text", &MenuGroup::setText, Grant::ByDefault},
      {"is_enabled", &MenuGroup::isEnabled, Grant::ByDefault},
      {"set_enabled", &MenuGroup::setEnabled, Grant::ByDefault},
      {"set_accelerator", &MenuGroup::setAccelerator, Grant::ByDefault},
      {"set_as_windows_menu_for_nsapp", &MenuGroup::macOnly, Grant::ByDefault},
      {"set_as_help_menu_for_nsapp", &MenuGroup::macOnly, Grant::ByDefault},
      {"is_checked", &MenuGroup::isChecked, Grant::ByDefault},
      {"set_checked", &MenuGroup::setChecked, Grant::ByDefault},
      {"set_icon", &MenuGroup::setIcon, Grant::ByDefault},
  };
};

}  // namespace ulmok::shell
