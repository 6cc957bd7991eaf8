// The window and webview groups through the real bridge, against windows
// without a display.
#include <gtest/gtest.h>

#include "builtin_test_fixture.hpp"
#include "fake_window.hpp"
#include "shell/builtin/window_group.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;
using test_support::FakeWindow;

// Registers one fake window with a complete application. Tests change the window's fields after
// registration and expect the next call to show the change, so the platform has to work with this
// very object and not with a copy.
class WindowGroups : public ::testing::Test {
 protected:
  void SetUp() override { bridge.app().platform().add(window); }
  // Takes the window out while both objects are alive; being declared last, `window` is destroyed
  // before the application in `bridge`.
  void TearDown() override { bridge.app().platform().remove(window); }

  // Uses EXPECT because ASSERT works only in functions returning void. After a failure the error
  // text is returned, so the caller's comparison normally fails too and shows it.
  Json resolved(const std::string& key, Json args = Json::object()) {
    const Outcome outcome = bridge.call(key, std::move(args));
    EXPECT_TRUE(outcome.ok) << key << ": " << outcome.value;
    return outcome.value;
  }
  // The counterpart for calls that must fail; what it returns is the error text.
  Json rejected(const std::string& key, Json args = Json::object()) {
    const Outcome outcome = bridge.call(key, std::move(args));
    EXPECT_FALSE(outcome.ok) << key << ": " << outcome.value;
    return outcome.value;
  }

  BuiltinBridge bridge;
  // The label has to be "main", since the bridge fixture sends its calls as coming from the window
  // of that name.
  FakeWindow window{"main", "main"};
};

// The two monitors stand side by side: this one covers x from 0 up to 1920, and the other goes on
// from there to 1920 + 2880 = 4800. They must agree with the monitors the fake window reports.
const Json kLeft = Json::parse(R"({"name":"left","position":{"x":0,"y":0},"size":{"width":1920,"height":1200},
  "workArea":{"position":{"x":0,"y":30},"size":{"width":1920,"height":1170}},"scaleFactor":1.0})");
const Json kRight = Json::parse(R"({"name":"right","position":{"x":1920,"y":0},"size":{"width":2880,"height":1800},
  "workArea":{"position":{"x":1920,"y":0},"size":{"width":2880,"height":1760}},"scaleFactor":1.5})");

TEST_F(WindowGroups, QueriesAnswerWhatTheWindowSays) {
  window.flags.alwaysOnTop = true;
  window.flags.minimized = true;
  const std::pair<const char*, Json> cases[] = {
      {"get_all_windows", Json::array({"main"})},
      {"title", "Fake"},
      {"scale_factor", 1.5},
      {"inner_position", {{"x", 10}, {"y", 40}}},
      {"outer_position", {{"x", 4}, {"y", 10}}},
      {"inner_size", {{"width", 2040}, {"height", 1290}}},
      {"outer_size", {{"width", 2052}, {"height", 1326}}},
      {"cursor_position", {{"x", 700}, {"y", 300}}},
      {"theme", "dark"},
      {"is_always_on_top", true},
      {"is_closable", true},
      {"is_decorated", true},
      {"is_enabled", true},
      {"is_focused", true},
      {"is_fullscreen", false},
      {"is_maximizable", true},
      {"is_maximized", false},
      {"is_minimizable", true},
      {"is_minimized", true},
      {"is_resizable", true},
      {"is_visible", true},
      {"current_monitor", kLeft},
      {"primary_monitor", kRight},
      {"available_monitors", Json::array({kLeft, kRight})},
  };
  // Each query is sent twice, without a label and with the caller's own, and must give the same
  // answer.
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(resolved(std::string("plugin:window|") + command), expected) << command;
    // Naming the caller's own window is the same as naming none.
    EXPECT_EQ(resolved(std::string("plugin:window|") + command, {{"label", "main"}}), expected) << command;
  }
  // With no monitors the single query answers null, whereas the list query answers an empty array.
  window.monitors.clear();
  EXPECT_EQ(resolved("plugin:window|current_monitor"), nullptr);
  EXPECT_EQ(resolved("plugin:window|available_monitors"), Json::array());
}

// Includes a command that changes the window, so a wrong label must be refused there as well as in
// plain queries. A label of the wrong type gets the general message for invalid arguments instead.
TEST_F(WindowGroups, AnUnknownLabelOrABadOneIsRefused) {
  for (const char* command : {"title", "is_maximized", "inner_size", "internal_toggle_maximize", "theme"}) {
    const std::string key = std::string("plugin:window|") + command;
    EXPECT_EQ(rejected(key, {{"label", "other"}}), "window not found") << command;
    EXPECT_EQ(rejected(key, {{"label", 7}}), std::string("invalid args `label` for command `") + command +
                                                 "`: invalid type: integer `7`, expected a string");
  }
  // The webview group reports an unknown label with its own wording.
  for (const char* command : {"webview_position", "webview_size", "internal_toggle_devtools"}) {
    EXPECT_EQ(rejected(std::string("plugin:webview|") + command, {{"label", "other"}}), "webview not found") << command;
  }
  // Once the window is gone, its own label names nothing either.
  bridge.app().platform().remove(window);
  // No label is given, so the call means the caller's window "main", which is no longer
  // registered.
  EXPECT_EQ(rejected("plugin:window|title"), "window not found");
  EXPECT_EQ(resolved("plugin:window|get_all_windows"), Json::array());
  // Puts the window back because TearDown removes it again.
  bridge.app().platform().add(window);
}

TEST_F(WindowGroups, MonitorFromPointFindsTheMonitorHoldingIt) {
  // The near edges belong to a monitor and the far ones do not: 1919.5 is still on the left one,
  // 1920 is on the right one and 4800 is outside. The point (100, 1500) lies below the left
  // monitor, which ends at 1200, even though the right one reaches down to 1800. A point on no
  // monitor gives null, not an error.
  const std::pair<Json, Json> cases[] = {
      {{{"x", 0}, {"y", 0}}, kLeft},        {{{"x", 1919.5}, {"y", 1199}}, kLeft}, {{{"x", 1920}, {"y", 0}}, kRight},
      {{{"x", 4799}, {"y", 1799}}, kRight}, {{{"x", 4800}, {"y", 0}}, nullptr},    {{{"x", 100}, {"y", 1500}}, nullptr},
      {{{"x", -1}, {"y", 10}}, nullptr},
  };
  for (const auto& [point, expected] : cases) {
    EXPECT_EQ(resolved("plugin:window|monitor_from_point", point), expected) << point;
  }
  EXPECT_EQ(rejected("plugin:window|monitor_from_point", {{"x", 1}}),
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y");
  EXPECT_EQ(rejected("plugin:window|monitor_from_point", {{"x", "1"}, {"y", 1}}),
            "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64");
}

// The command answers null whether or not it did anything, so the test relies on the maximized
// state and on the window's count of toggles.
TEST_F(WindowGroups, ToggleMaximizeOnlyWhereTheUserCouldMaximize) {
  EXPECT_EQ(resolved("plugin:window|internal_toggle_maximize"), nullptr);
  EXPECT_EQ(resolved("plugin:window|is_maximized"), true);
  EXPECT_EQ(resolved("plugin:window|internal_toggle_maximize"), nullptr);
  EXPECT_EQ(resolved("plugin:window|is_maximized"), false);
  EXPECT_EQ(window.maximizeToggles, 2);
  for (auto flag : {&WindowStates::maximizable, &WindowStates::resizable}) {
    // Starts again from the default flags, so that exactly one flag is off in each round;
    // otherwise the first round's flag would still be off in the second.
    window.flags = FakeWindow("", "").flags;
    window.flags.*flag = false;
    EXPECT_EQ(resolved("plugin:window|internal_toggle_maximize"), nullptr);
    // The count stays at the 2 reached above, although the call itself succeeded.
    EXPECT_EQ(window.maximizeToggles, 2);
  }
}

TEST_F(WindowGroups, MobileOnlyCommandsSaySo) {
  EXPECT_EQ(rejected("plugin:window|activity_name"), "`activity_name` exists only on the mobile platforms");
  EXPECT_EQ(rejected("plugin:window|scene_identifier"), "`scene_identifier` exists only on the mobile platforms");
}

// The tables also declare the commands of the groups' manifests that the
// shell does not carry out: no call reaches an empty handler.
TEST(WindowTables, DeclaredCommandsWithoutAHandlerAreNotCarriedOut) {
  // The groups can be asked about their tables on their own, so no application or window is
  // needed.
  const WindowGroup window;
  const WebviewGroup webview;
  EXPECT_TRUE(window.handles("title"));
  for (const std::string_view command : {"set_title", "center", "close", "is_title"}) {
    EXPECT_FALSE(window.handles(command)) << command;
  }
  EXPECT_FALSE(webview.handles("print"));
  // Matches the commands called in this file: 24 plain queries, monitor_from_point,
  // internal_toggle_maximize and the two mobile-only ones make 28. Adding a command that is
  // carried out means raising the number.
  EXPECT_EQ(window.commands().size(), 28u);
  EXPECT_EQ(webview.commands().size(), 4u);
}

TEST_F(WindowGroups, WebviewQueries) {
  // Places the view 12 below the top of the window's content, leaving 1290 - 12 = 1278 of its
  // height. The answers can then be told apart from those for the window itself.
  window.viewAt = {0, 12};
  window.viewArea = {2040, 1278};
  EXPECT_EQ(resolved("plugin:webview|get_all_webviews"), Json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  EXPECT_EQ(resolved("plugin:webview|webview_position"), Json({{"x", 0}, {"y", 12}}));
  EXPECT_EQ(resolved("plugin:webview|webview_size", {{"label", "main"}}), Json({{"width", 2040}, {"height", 1278}}));
}

// As with maximizing, both calls answer null, so only the count shows that the second one, with
// the tools disabled, left the window alone.
TEST_F(WindowGroups, DeveloperToolsToggleOnlyWhereEnabled) {
  EXPECT_EQ(resolved("plugin:webview|internal_toggle_devtools"), nullptr);
  EXPECT_EQ(window.devtoolsToggles, 1);
  window.devtools = false;
  EXPECT_EQ(resolved("plugin:webview|internal_toggle_devtools"), nullptr);
  EXPECT_EQ(window.devtoolsToggles, 1);
}

}  // namespace
}  // namespace ulmok::shell
