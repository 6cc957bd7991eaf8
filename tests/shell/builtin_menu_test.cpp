// The menu group through the real bridge against a window without a display,
// and the accelerator grammar on its own.
#include <gtest/gtest.h>

#include "builtin_test_fixture.hpp"
#include "fake_window.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/menu.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;
using test_support::FakeWindow;

// Each row is parsed and then printed with text(), so the right-hand column is the one spelling
// that every variant folds into. Aliases collapse (CommandOrControl and Control to Ctrl, Option to
// Alt, Cmd to Super, Return to Enter, ArrowUp to Up), and modifiers are printed in a fixed order
// however they were typed: "Cmd+Alt+ArrowUp" gives "Alt+Super+Up".
TEST(AcceleratorGrammar, ReadsCombinationsInAnyCaseAndOrder) {
  // `+` is both the separator and a key. At the very end, as in "Ctrl++" or a lone "+", it counts
  // as the key and is printed as Plus; the "Ctrl+Plus" row shows that this printed form parses
  // back to itself.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+K", "Ctrl+Shift+K"},
      {"shift+ctrl+k", "Ctrl+Shift+K"},
      {"CommandOrControl+,", "Ctrl+,"},
      {"Control+Alt+Delete", "Ctrl+Alt+Delete"},
      {"Option+Return", "Alt+Enter"},
      {"Cmd+Alt+ArrowUp", "Alt+Super+Up"},
      {"F5", "F5"},
      {"Super+F24", "Super+F24"},
      {"Ctrl++", "Ctrl+Plus"},
      {"Ctrl+Plus", "Ctrl+Plus"},
      {"+", "Plus"},
      {"Ctrl+-", "Ctrl+-"},
      {"Alt+7", "Alt+7"},
      {"Shift+PageDown", "Shift+PageDown"},
  };
  for (const auto& [text, canonical] : cases) {
    const auto parsed = parseAccelerator(text);
    // Has to be an ASSERT: the next line dereferences the result, which holds no accelerator after
    // a failure. The error text is only read when the check fails.
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), canonical) << text;
  }
}

// Messages quote the offending part as it was typed, not in its canonical spelling. Duplicates are
// found after aliases are folded, so "Ctrl+CmdOrCtrl+K" counts as Ctrl twice although the two
// words differ.
TEST(AcceleratorGrammar, RefusesWhatIsNotOneCombination) {
  // Several rows sit right beside accepted input: "Ctrl++" is the Plus key but "Ctrl++K" has an
  // empty part, and function keys run from F1 to F24, so F0 and F25 are unknown words. Order
  // matters only for the key, which must come last: "K+Ctrl" is refused while "shift+ctrl+k" is
  // read.
  const std::pair<const char*, const char*> cases[] = {
      {"", "the accelerator is empty"},
      {"Ctrl+", "the accelerator has an empty part"},
      {"Ctrl++K", "the accelerator has an empty part"},
      {"Ctrl+Shift", "the accelerator ends with the modifier \"Shift\", not with a key"},
      {"Ctrl+CmdOrCtrl+K", "the modifier \"CmdOrCtrl\" appears twice"},
      {"Ctrl+Hyper+K", "\"Hyper\" is neither a modifier nor a key"},
      {"F25", "\"F25\" is neither a modifier nor a key"},
      {"F0", "\"F0\" is neither a modifier nor a key"},
      {"Ctrl+KK", "\"KK\" is neither a modifier nor a key"},
      {"K+Ctrl", "the accelerator has more than one key, or a key before a modifier (\"K\")"},
      {"Ctrl+A+B", "the accelerator has more than one key, or a key before a modifier (\"A\")"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parseAccelerator(text);
    // Stops here if the text was accepted, since error() on the next line is meaningful only for a
    // failed parse.
    ASSERT_FALSE(parsed) << text << " read as " << parsed->text();
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

// Fixture for the menu commands. GoogleTest builds a new one for every test, so ids, menus and the
// window's records start afresh. Tests send commands with ok() or refused() and look at the
// results from two sides: through further commands, as a page would, and through node() and the
// window's fields, which show the native state directly.
class MenuGroup : public ::testing::Test {
 protected:
  void SetUp() override { bridge.app().platform().add(window); }
  // Members are destroyed in reverse order, the window before the bridge. Taking the window out
  // here keeps the platform from still listing it once it is gone.
  void TearDown() override { bridge.app().platform().remove(window); }

  // Returns the reply's value so that calls can be nested. The check is an EXPECT because ASSERT
  // works only in functions returning void; after a failure the error value is returned and the
  // test goes on with it.
  Json ok(const std::string& command, Json args) {
    const Outcome outcome = bridge.call("plugin:menu|" + command, std::move(args));
    EXPECT_TRUE(outcome.ok) << command << ": " << outcome.value;
    return outcome.value;
  }
  // Counterpart of ok() for calls that must fail. An error that is not a string is dumped as JSON,
  // so a comparison shows it instead of get<std::string>() throwing.
  std::string refused(const std::string& command, Json args) {
    const Outcome outcome = bridge.call("plugin:menu|" + command, std::move(args));
    EXPECT_FALSE(outcome.ok) << command << " answered " << outcome.value;
    return outcome.value.is_string() ? outcome.value.get<std::string>() : outcome.value.dump();
  }
  // Looks the id up in the resource table under "main", the page that call() speaks for, without
  // going through a command. Yields null after a recorded failure, and the tests dereference the
  // result directly.
  std::shared_ptr<MenuNode> node(const Json& rid) {
    auto found = bridge.app().resources().get<MenuNode>("main", rid.get<ResourceId>());
    EXPECT_TRUE(found) << found.error();
    return found ? *found : nullptr;
  }
  // A menu bar File > (Open, Recent > (One), Wrap [check]) and Help, made in one call.
  Json makeTree() {
    // Only the bar and File name their kind; for the rest it follows from the keys present:
    // `items` makes a Submenu, `checked` a CheckMenuItem even when false, and neither a MenuItem.
    // The handler is given once, at the top, and also serves the items nested below.
    const Json made =
        ok("new", {{"kind", "Menu"},
                   {"handler", 77},
                   {"options",
                    {{"id", "bar"},
                     {"items",
                      {{{"kind", "Submenu"},
                        {"id", "file"},
                        {"text", "File"},
                        {"items",
                         {{{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
                          {{"id", "recent"}, {"text", "Recent"}, {"items", {{{"id", "one"}, {"text", "One"}}}}},
                          {{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}}}}},
                       {{"id", "help"}, {"text", "Help"}, {"items", Json::array()}}}}}}});
    // `new` answers [rid, id]: the number for later commands, then the page's own id. Only the
    // number is passed on.
    EXPECT_EQ(made[1], "bar");
    return made[0];
  }

  BuiltinBridge bridge;
  FakeWindow window{"main", "main"};
};

// `items` and `get` describe an object as [rid, kind], whereas `new` answers [rid, id]; the second
// element therefore means something different depending on the command.
TEST_F(MenuGroup, NestedMenusAnswerForTheirItems) {
  const Json bar = makeTree();
  const Json top = ok("items", {{"rid", bar}, {"kind", "Menu"}});
  // An ASSERT, as the entries are indexed right after. The two are File and Help; deeper items are
  // not listed.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0][1], "Submenu");
  EXPECT_EQ(ok("text", {{"rid", top[0][0]}, {"kind", "Submenu"}}), "File");
  // Asking twice for the same object gives the same id.
  EXPECT_EQ(ok("items", {{"rid", bar}}), top);

  // get searches the whole tree by the page's ids.
  const Json wrap = ok("get", {{"rid", bar}, {"kind", "Menu"}, {"id", "wrap"}});
  EXPECT_EQ(wrap[1], "CheckMenuItem");
  const Json one = ok("get", {{"rid", bar}, {"id", "one"}});
  EXPECT_EQ(one[1], "MenuItem");
  // An unknown id is a successful call answering null, not an error.
  EXPECT_EQ(ok("get", {{"rid", bar}, {"id", "nothing"}}), nullptr);
  // The accelerator was given as "CmdOrCtrl+O"; the node stores the parsed combination, hence the
  // canonical text.
  EXPECT_EQ(node(ok("get", {{"rid", bar}, {"id", "open"}})[0])->accelerator->text(), "Ctrl+O");

  // States round-trip.
  EXPECT_EQ(ok("is_checked", {{"rid", wrap[0]}, {"kind", "CheckMenuItem"}}), false);
  ok("set_checked", {{"rid", wrap[0]}, {"kind", "CheckMenuItem"}, {"checked", true}});
  EXPECT_EQ(ok("is_checked", {{"rid", wrap[0]}, {"kind", "CheckMenuItem"}}), true);
  ok("set_enabled", {{"rid", one[0]}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", {{"rid", one[0]}, {"kind", "MenuItem"}}), false);
  ok("set_text", {{"rid", one[0]}, {"kind", "MenuItem"}, {"text", "Uno"}});
  EXPECT_EQ(ok("text", {{"rid", one[0]}, {"kind", "MenuItem"}}), "Uno");
  ok("set_accelerator", {{"rid", one[0]}, {"kind", "MenuItem"}, {"accelerator", "shift+f2"}});
  EXPECT_EQ(node(one[0])->accelerator->text(), "Shift+F2");
  // Null removes the accelerator, leaving the node's optional empty.
  ok("set_accelerator", {{"rid", one[0]}, {"kind", "MenuItem"}, {"accelerator", nullptr}});
  EXPECT_FALSE(node(one[0])->accelerator);
}

TEST_F(MenuGroup, ItemsAreAddedRemovedAndMovedBetweenMenus) {
  const Json bar = makeTree();
  const Json help = ok("get", {{"rid", bar}, {"id", "help"}});
  // No id is given here or for the separator, so both get a generated one, which the checks below
  // take from about[1] and sep[1].
  const Json about = ok("new", {{"kind", "Predefined"}, {"options", {{"item", "About"}}}});
  const Json check = ok("new", {{"kind", "CheckMenuItem"}, {"options", {{"id", "c"}, {"text", "C"}}}});
  // A predefined item may be named by a string, as above, or by a map with the name as its key, as
  // here.
  const Json sep = ok("new", {{"kind", "Predefined"}, {"options", {{"item", {{"Separator", nullptr}}}}}});
  EXPECT_EQ(ok("text", {{"rid", about[0]}}), "About");

  // `items` takes a single [rid, kind] pair, as here, as well as a list of such pairs, as in the
  // next two calls.
  ok("append", {{"rid", help[0]}, {"kind", "Submenu"}, {"items", {about[0], "Predefined"}}});
  ok("prepend", {{"rid", help[0]}, {"kind", "Submenu"}, {"items", {{check[0], "CheckMenuItem"}}}});
  ok("insert", {{"rid", help[0]}, {"kind", "Submenu"}, {"items", {{sep[0], "Predefined"}}}, {"position", 1}});
  // Fetches the submenu anew at each call, so every check sees the current order.
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& item : node(help[0])->items) out.push_back(item->id());
    return out;
  };
  // Step by step: append gives [about], prepend gives [c, about], and insert at position 1 puts
  // the separator between them.
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", sep[1], about[1]}));

  ok("remove", {{"rid", help[0]}, {"kind", "Submenu"}, {"item", {sep[0], "Predefined"}}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", about[1]}));
  // Removing an item from a menu does not close it: the id is still known, so the complaint is
  // about membership and not "not found".
  EXPECT_EQ(refused("remove", {{"rid", help[0]}, {"item", {sep[0], "Predefined"}}}),
            "resource " + sep[0].dump() + " is not an item of this menu");
  // Answers the removed item as [rid, kind], with the id the page already had. A position past the
  // end removes nothing and answers null, unlike `insert`, which refuses one.
  EXPECT_EQ(ok("remove_at", {{"rid", help[0]}, {"position", 0}}), Json::array({check[0], "CheckMenuItem"}));
  EXPECT_EQ(ok("remove_at", {{"rid", help[0]}, {"position", 5}}), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{about[1]}));

  // An item the page closed stays in its menu, and is handed out afresh.
  ok("append", {{"rid", help[0]}, {"items", {{check[0], "CheckMenuItem"}}}});
  // Closing gives up the page's id only; the menu has its own hold on the node. That is why the
  // lookup by "c" below succeeds under a new number.
  EXPECT_TRUE(bridge.call("plugin:resources|close", {{"rid", check[0]}}).ok);
  const Json again = ok("get", {{"rid", bar}, {"id", "c"}});
  EXPECT_NE(again[0], check[0]);
  EXPECT_EQ(node(again[0])->id(), "c");
}

TEST_F(MenuGroup, ActivationReachesThePageOnceWhileItLives) {
  const Json bar = makeTree();
  // Null means that there was no earlier bar to hand back.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", bar}, {"kind", "Menu"}}), nullptr);
  ASSERT_EQ(window.menuBar, node(bar));

  // Keeps the node itself, not just its id, so that it can still be activated after the page has
  // gone.
  const auto wrap = node(ok("get", {{"rid", bar}, {"id", "wrap"}})[0]);
  wrap->activate();
  ASSERT_EQ(window.statements.size(), 1u);
  // 77 is the handler given to makeTree() for the whole tree, and the id tells the page which item
  // was chosen. The leading test makes the statement do nothing in a document without the bridge.
  EXPECT_EQ(window.statements[0], R"(window.__ulmokBridge&&__ulmokBridge.runCallback(77,{"id":"wrap"}))");
  EXPECT_TRUE(wrap->checked);
  wrap->activate();
  EXPECT_FALSE(wrap->checked);
  EXPECT_EQ(window.statements.size(), 2u);

  // A change below the bar is shown; one elsewhere is not.
  const int before = window.menuChanges;
  // "One" lies two submenus below the bar, so the change has to travel up through Recent and File
  // to be shown.
  ok("set_text", {{"rid", ok("get", {{"rid", bar}, {"id", "one"}})[0]}, {"text", "Eins"}});
  EXPECT_EQ(window.menuChanges, before + 1);
  const Json loose = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "Loose"}}}});
  ok("set_text", {{"rid", loose[0]}, {"text", "Still loose"}});
  EXPECT_EQ(window.menuChanges, before + 1);

  // Replacing the bar hands the old one back; the page still holds it.
  const Json other = ok("create_default", Json::object());
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", other[0]}}), Json::array({bar, "Menu"}));
  EXPECT_EQ(ok("text", {{"rid", ok("get", {{"rid", bar}, {"id", "file"}})[0]}}), "File");
  // Puts the first bar back, so that the page's departure is tested with the menu that `wrap`
  // belongs to.
  ok("set_as_window_menu", {{"rid", bar}});

  // The page goes: so do its bar and its callbacks.
  bridge.app().platform().pageGone("main");
  EXPECT_EQ(window.menuBar, nullptr);
  // The node is alive only through the test's pointer. Activating it must neither fail nor reach
  // the window: the count stays at the two statements from before.
  wrap->activate();
  EXPECT_EQ(window.statements.size(), 2u);
}

TEST_F(MenuGroup, IconItemsShowAnImageOfThePage) {
  // A 2 × 1 image has 4 bytes per pixel, so 8 bytes, all 9. Unlike the menu's `new`, this one
  // answers the bare id.
  const Json image =
      bridge.call("plugin:image|new", {{"rgba", Json(std::vector<int>(2 * 1 * 4, 9))}, {"width", 2}, {"height", 1}})
          .value;
  const Json item = ok("new", {{"kind", "IconMenuItem"}, {"options", {{"text", "Pic"}, {"icon", image}}}});
  ASSERT_TRUE(node(item[0])->icon);
  EXPECT_EQ(node(item[0])->icon->width, 2u);
  // The item keeps its pixels when the page closes the image.
  EXPECT_TRUE(bridge.call("plugin:resources|close", {{"rid", image}}).ok);
  EXPECT_EQ(node(item[0])->icon->rgba, Bytes(8, 9));
  ok("set_icon", {{"rid", item[0]}, {"kind", "IconMenuItem"}, {"icon", nullptr}});
  EXPECT_FALSE(node(item[0])->icon);
  // The icon is looked up when it is set, so an image that has been closed cannot be used again,
  // even though an item showed it earlier.
  EXPECT_EQ(refused("set_icon", {{"rid", item[0]}, {"icon", image}}), "resource " + image.dump() + " not found");
}

TEST_F(MenuGroup, DefaultMenuHoldsThePlatformItems) {
  const Json made = ok("create_default", Json::object());
  const auto menu = node(made[0]);
  std::vector<std::string> titles;
  for (const auto& submenu : menu->items) titles.push_back(submenu->text);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  // A reference into the node's own list, valid because `menu` holds the node until the test ends.
  const auto& edit = menu->items[1]->items;
  ASSERT_EQ(edit.size(), 8u);
  EXPECT_EQ(edit[0]->predefined, PredefinedItem::Undo);
  EXPECT_EQ(edit[4]->predefined, PredefinedItem::Copy);
  EXPECT_EQ(edit[4]->text, "Copy");
}

TEST_F(MenuGroup, PopupAndAppMenuReachTheWindow) {
  const Json bar = makeTree();
  const Json file = ok("get", {{"rid", bar}, {"id", "file"}});
  // Names no window and still reaches the only one there is. Coordinates may be fractional or
  // whole, and arrive as whole numbers: 10.4 becomes 10.
  ok("popup", {{"rid", file[0]}, {"kind", "Submenu"}, {"at", {{"x", 10.4}, {"y", 20}}}});
  ok("popup", {{"rid", bar}, {"window", "main"}});
  ASSERT_EQ(window.popups.size(), 2u);
  EXPECT_EQ(window.popups[0].first, node(file[0]));
  EXPECT_EQ(window.popups[0].second, (PhysicalPosition{10, 20}));
  // Without `at`, the window receives no position at all rather than a default of 0, 0.
  EXPECT_FALSE(window.popups[1].second);

  EXPECT_EQ(ok("set_as_app_menu", {{"rid", bar}}), nullptr);
  EXPECT_EQ(window.menuBar, node(bar));

  // A backend without native menus says so.
  window.menus = false;
  EXPECT_EQ(refused("set_as_window_menu", {{"rid", bar}}), "native menus are not available on this platform");
  EXPECT_EQ(refused("popup", {{"rid", bar}}), "native menus are not available on this platform");
}

TEST_F(MenuGroup, WrongArgumentsAreRefusedClearly) {
  const Json bar = makeTree();
  // The bar, the item and the image are real, so the cases can get past the lookup and fail on
  // kind, arguments or position.
  const Json item = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  const Json image =
      bridge.call("plugin:image|new", {{"rgba", Json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}}).value;
  const std::string barText = bar.dump();
  const std::string itemText = item[0].dump();
  // Argument errors name the argument and the command, and for nested options the inner key too;
  // errors about a resource or window stand alone. A `kind` that is sent must match the object,
  // and without one the object's own kind decides. The bar has two items, so `insert` takes
  // positions 0 to 2 and refuses 3, which also shows that the refused `append` before it added
  // nothing.
  const std::pair<std::pair<const char*, Json>, std::string> cases[] = {
      {{"new", {{"kind", "Toolbar"}}},
       "invalid args `kind` for command `new`: invalid value: string \"Toolbar\", expected Menu, Submenu, MenuItem, "
       "CheckMenuItem, IconMenuItem or Predefined"},
      {{"new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Shift"}}}}},
       "invalid args `options` for command `new`: `accelerator`: \"Ctrl+Shift\" is not an accelerator: the "
       "accelerator ends with the modifier \"Shift\", not with a key"},
      {{"new", {{"kind", "MenuItem"}, {"options", {{"text", 5}}}}},
       "invalid args `options` for command `new`: `text`: invalid type: integer `5`, expected a string"},
      {{"new", {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}}},
       "invalid args `options` for command `new`: `item`: invalid value: string \"Print\", expected Separator, Copy, "
       "Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, CloseWindow, Quit or About"},
      {{"new", {{"kind", "Submenu"}, {"options", {{"items", {{{"kind", "Menu"}}}}}}}},
       "invalid args `items` for command `new`: a Menu cannot be an item of another menu"},
      {{"new", {{"kind", "IconMenuItem"}, {"options", {{"icon", item[0]}}}}},
       "resource " + itemText + " is not an image"},
      {{"set_accelerator", {{"rid", item[0]}, {"accelerator", "Ctrl+Hyper+K"}}},
       "invalid args `accelerator` for command `set_accelerator`: \"Ctrl+Hyper+K\" is not an accelerator: "
       "\"Hyper\" is neither a modifier nor a key"},
      {{"text", {{"rid", 99999}}}, "resource 99999 not found"},
      {{"text", {{"rid", image}}}, "resource " + image.dump() + " is not a menu object"},
      {{"text", {{"rid", item[0]}, {"kind", "CheckMenuItem"}}}, "resource " + itemText + " is not a CheckMenuItem"},
      {{"text", {{"rid", bar}}}, "invalid args `kind` for command `text`: a Menu has no `text`"},
      {{"set_checked", {{"rid", item[0]}, {"checked", true}}},
       "invalid args `kind` for command `set_checked`: a MenuItem has no `set_checked`"},
      {{"set_enabled", {{"rid", item[0]}, {"enabled", "yes"}}},
       "invalid args `enabled` for command `set_enabled`: invalid type: string \"yes\", expected a boolean"},
      {{"append", {{"rid", bar}, {"items", {{bar, "Menu"}}}}},
       "invalid args `items` for command `append`: a Menu cannot be an item of another menu"},
      {{"append", {{"rid", item[0]}, {"items", Json::array()}}},
       "invalid args `kind` for command `append`: a MenuItem has no `append`"},
      {{"insert", {{"rid", bar}, {"items", Json::array()}, {"position", 3}}},
       "invalid args `position` for command `insert`: invalid value: integer `3`, expected a position up to 2"},
      {{"append", {{"rid", bar}, {"items", {{"nothing"}}}}},
       "invalid args `items` for command `append`: invalid type: sequence, expected [rid, kind] or a map of options"},
      {{"popup", {{"rid", bar}, {"at", {{"x", "left"}, {"y", 0}}}}},
       "invalid args `at` for command `popup`: `x`: invalid type: string \"left\", expected f64"},
      {{"popup", {{"rid", bar}, {"at", {{"x", 0}, {"y", true}}}}},
       "invalid args `at` for command `popup`: `y`: invalid type: boolean `true`, expected f64"},
      {{"popup", {{"rid", bar}, {"at", {{"y", 0}}}}}, "invalid args `at` for command `popup`: missing required key x"},
      {{"popup", {{"rid", bar}, {"at", {10, 20}}}},
       "invalid args `at` for command `popup`: invalid type: sequence, expected a position {x, y}"},
      {{"popup", {{"rid", bar}, {"at", {{"x", 2e9}, {"y", 0}}}}},
       "invalid args `at` for command `popup`: the position is out of range"},
      {{"set_as_window_menu", {{"rid", bar}, {"window", "side"}}}, "window not found"},
      {{"set_as_help_menu_for_nsapp", {{"rid", bar}}}, "`set_as_help_menu_for_nsapp` exists only on macOS"},
      {{"set_as_windows_menu_for_nsapp", {{"rid", bar}}}, "`set_as_windows_menu_for_nsapp` exists only on macOS"},
  };
  for (const auto& [call, error] : cases) {
    EXPECT_EQ(refused(call.first, call.second), error) << call.first << " " << call.second.dump();
  }

  // A submenu cannot be put inside itself, however deep.
  const Json file = ok("get", {{"rid", bar}, {"id", "file"}});
  // Recent is inside File, so adding File to it would close a loop, File > Recent > File, and a
  // walk down the tree would not end.
  const Json recent = ok("get", {{"rid", bar}, {"id", "recent"}});
  EXPECT_EQ(refused("append", {{"rid", recent[0]}, {"items", {{file[0], "Submenu"}}}}),
            "invalid args `items` for command `append`: an item cannot hold the menu it is added to");
}

// The bar is registered under "main" and the call comes from "side". The answer is the same as for
// an id that was never given out, such as 99999 in the cases above.
TEST_F(MenuGroup, ObjectsBelongToThePageThatMadeThem) {
  const Json bar = makeTree();
  const Outcome other =
      bridge.callFrom(CallerInfo{localAssetOrigin(false) + "/", "main", "side"}, "plugin:menu|items", {{"rid", bar}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.value, "resource " + bar.dump() + " not found");
}

}  // namespace
}  // namespace ulmok::shell
