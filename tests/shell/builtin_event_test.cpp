// The event group and the application listeners through the real bridge:
// what reaches which page, and when it stops.
#include <gtest/gtest.h>

#include <regex>

#include "builtin_test_fixture.hpp"
#include "fake_window.hpp"
#include "shell/events.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;
using test_support::FakeWindow;

// One delivery as the page would run it: which callback, with what.
struct Delivery {
  // The callback number the page gave when it registered. The listener's own id is a different
  // number and travels inside the data as "id".
  std::uint64_t handler;
  Json data;
};

// Turns the statements a fake window recorded back into callback numbers and JSON, in the order
// they were recorded. A statement of another shape fails the test but is skipped, so the rest can
// still be compared. Nothing is cleared here: calling it again returns the earlier deliveries too,
// and tests count on that total or clear the statements themselves.
std::vector<Delivery> deliveries(const FakeWindow& window) {
  // The second group is greedy up to the last parenthesis, so parentheses inside a payload stay
  // part of it. For example, runCallback(5,{"event":"a"}) gives handler 5 and the data
  // {"event":"a"}.
  static const std::regex kStatement(R"(^window\.__ulmokBridge&&__ulmokBridge\.runCallback\((\d+),(.*)\)$)");
  std::vector<Delivery> out;
  for (const auto& statement : window.statements) {
    std::smatch match;
    if (!std::regex_match(statement, match, kStatement)) {
      ADD_FAILURE() << "not a delivery: " << statement;
      continue;
    }
    out.push_back({std::stoull(match[1]), Json::parse(match[2].str())});
  }
  return out;
}

// Puts two fake views, "main" and "side", into the one window "main" and lets tests call commands
// as either page. Each test gets a new bridge and new views, so listeners and recorded statements
// do not carry over between tests.
class EventGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.app().platform().add(mainView);
    bridge.app().platform().add(side);
  }
  // Members are destroyed in reverse order, which means both views go before the bridge. They are
  // taken off the platform here, while all three still exist.
  void TearDown() override {
    bridge.app().platform().remove(side);
    bridge.app().platform().remove(mainView);
  }

  // A call from the page in `view` ("main" or "side", both in window main).
  Outcome call(const std::string& view, const std::string& key, Json args) {
    // Both pages share the origin and the window label, so the view label is all that tells them
    // apart.
    return bridge.callFrom(CallerInfo{localAssetOrigin(false) + "/", "main", view}, key, std::move(args));
  }
  // Returns the id from the reply, which is what unlisten expects as eventId; the handler only
  // says which callback runs.
  std::uint32_t listen(const std::string& view, const std::string& event, std::uint64_t handler,
                       std::optional<std::string> target = std::nullopt) {
    Json args{{"event", event}, {"handler", handler}};
    // Without a target the key is left out altogether, so the command falls back to its default,
    // the calling page's own view.
    if (target) args["target"] = *target;
    const Outcome outcome = call(view, "plugin:event|listen", args);
    EXPECT_TRUE(outcome.ok) << outcome.value;
    return outcome.value.get<std::uint32_t>();
  }
  void expectOk(const Outcome& outcome) { EXPECT_TRUE(outcome.ok) << outcome.value; }

  BuiltinBridge bridge;
  FakeWindow mainView{"main", "main"};
  FakeWindow side{"main", "side"};
};

TEST_F(EventGroup, EmitReachesEveryListenerOfTheEventWithItsPayload) {
  const auto first = listen("main", "saved", 101);
  const auto second = listen("side", "saved", 202);
  listen("main", "other", 303);
  // The sender is a listener too and hears its own event. The quote and the accented letter in the
  // payload check that escaping survives the way into the statement and back.
  expectOk(call("side", "plugin:event|emit", {{"event", "saved"}, {"payload", {{"n", 1}, {"text", "é\""}}}}));
  const auto inMain = deliveries(mainView);
  const auto inSide = deliveries(side);
  ASSERT_EQ(inMain.size(), 1u);
  ASSERT_EQ(inSide.size(), 1u);
  EXPECT_EQ(inMain[0].handler, 101u);
  EXPECT_EQ(inMain[0].data, Json({{"event", "saved"}, {"id", first}, {"payload", {{"n", 1}, {"text", "é\""}}}}));
  EXPECT_EQ(inSide[0].handler, 202u);
  EXPECT_EQ(inSide[0].data["id"], second);
  // Without a payload the listeners get null.
  expectOk(call("main", "plugin:event|emit", {{"event", "other"}}));
  // The main view still holds the "saved" delivery from before, so the newest one is taken from
  // the end.
  EXPECT_EQ(deliveries(mainView).back().data["payload"], nullptr);
}

TEST_F(EventGroup, EmitToReachesOnlyListenersOfThatTarget) {
  listen("main", "ping", 1);               // its own view, "main"
  listen("main", "ping", 2, "side");       // listening for what goes to "side"
  listen("side", "ping", 3);               // "side"
  listen("main", "ping", 4, "elsewhere");  // a label no window has
  expectOk(call("main", "plugin:event|emit_to", {{"target", "side"}, {"event", "ping"}, {"payload", 5}}));
  // "side" is a view of the window "main", so listeners for "main" hear it too.
  std::vector<std::uint64_t> heard;
  for (const auto& d : deliveries(mainView)) heard.push_back(d.handler);
  for (const auto& d : deliveries(side)) heard.push_back(d.handler);
  // The main view's statements are gathered first, so this order says nothing about which page was
  // served first. Handler 4 is missing because its target is neither the view "side" nor its
  // window.
  EXPECT_EQ(heard, (std::vector<std::uint64_t>{1, 2, 3}));

  mainView.statements.clear();
  side.statements.clear();
  // Targets are compared as labels, and no window needs to carry this one. Handler 1 stays silent
  // this time, since "elsewhere" is not a view of "main".
  expectOk(call("main", "plugin:event|emit_to", {{"target", "elsewhere"}, {"event", "ping"}}));
  ASSERT_EQ(deliveries(mainView).size(), 1u);
  EXPECT_EQ(deliveries(mainView)[0].handler, 4u);
  EXPECT_TRUE(side.statements.empty());
}

TEST_F(EventGroup, UnlistenStopsDeliveryAndOnlyTheOwningPageCanUnlisten) {
  const auto id = listen("main", "tick", 7);
  // Another page cannot remove it.
  expectOk(call("side", "plugin:event|unlisten", {{"event", "tick"}, {"eventId", id}}));
  // The foreign unlisten was answered with ok, so only an emit can show that the listener is still
  // there.
  expectOk(call("main", "plugin:event|emit", {{"event", "tick"}}));
  EXPECT_EQ(deliveries(mainView).size(), 1u);
  expectOk(call("main", "plugin:event|unlisten", {{"event", "tick"}, {"eventId", id}}));
  expectOk(call("main", "plugin:event|emit", {{"event", "tick"}}));
  // The count is a running total: staying at one means that the second emit delivered nothing.
  EXPECT_EQ(deliveries(mainView).size(), 1u);
  // Again, or an id never given: nothing to do, no error.
  expectOk(call("main", "plugin:event|unlisten", {{"event", "tick"}, {"eventId", id}}));
  expectOk(call("main", "plugin:event|unlisten", {{"event", "tick"}, {"eventId", 999999}}));
}

TEST_F(EventGroup, APageThatGoesTakesItsListenersWithIt) {
  listen("main", "tick", 1);
  listen("side", "tick", 2);
  // Only the listener of the view "main" goes, although "side" lives in the window of the same
  // name.
  bridge.app().platform().pageGone("main");
  EXPECT_EQ(bridge.app().events().pageListenerCount(), 1u);
  expectOk(call("side", "plugin:event|emit", {{"event", "tick"}}));
  EXPECT_TRUE(mainView.statements.empty());
  EXPECT_EQ(deliveries(side).size(), 1u);
  // Taking a view off the platform drops its listeners just as a vanished page does.
  bridge.app().platform().remove(side);
  EXPECT_EQ(bridge.app().events().pageListenerCount(), 0u);
  // Put back so that TearDown finds the view registered when it removes it.
  bridge.app().platform().add(side);
}

TEST_F(EventGroup, NativeListenersHearPagesAndPagesHearNativeCode) {
  std::vector<EventMessage> heard;
  auto& events = bridge.app().events();
  // Both callbacks hold a reference to the local vector, while the event bus belongs to the
  // fixture and outlives it. They therefore have to be unregistered before the test returns.
  const auto any = events.listenNative("note", std::nullopt, [&](const EventMessage& m) { heard.push_back(m); });
  const auto elsewhere = events.listenNative("note", "elsewhere", [&](const EventMessage& m) { heard.push_back(m); });
  expectOk(call("main", "plugin:event|emit", {{"event", "note"}, {"payload", "all"}}));
  expectOk(call("main", "plugin:event|emit_to", {{"target", "main"}, {"event", "note"}, {"payload", "to main"}}));
  // The plain emit reaches both native listeners, even the one with a target. The targeted emit
  // reaches only the listener without a target, as "main" does not match "elsewhere". That makes
  // two plus one.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].payload, "all");
  EXPECT_EQ(heard[1].payload, "all");
  EXPECT_EQ(heard[2].payload, "to main");
  EXPECT_EQ(heard[2].target, "main");
  events.unlistenNative(any);
  events.unlistenNative(elsewhere);

  listen("main", "ulmok://resized", 9);
  // The page listens under its own view label, "main", so a targeted emit from native code finds
  // it.
  events.emitTo("main", "ulmok://resized", {{"width", 10}, {"height", 20}});
  ASSERT_EQ(deliveries(mainView).size(), 1u);
  EXPECT_EQ(deliveries(mainView)[0].data["payload"], Json({{"width", 10}, {"height", 20}}));
}

TEST_F(EventGroup, ApplicationListenersHearOnlyApplicationEvents) {
  // Both kinds of listener use the name "exit" on the same page, so only the handler numbers, 11
  // and 12, show which kind was reached.
  expectOk(call("main", "plugin:app|register_listener", {{"event", "exit"}, {"handler", 11}}));
  listen("main", "exit", 12);
  bridge.app().events().emitToApp("exit", {{"code", 0}});
  ASSERT_EQ(deliveries(mainView).size(), 1u);
  EXPECT_EQ(deliveries(mainView)[0].handler, 11u);
  expectOk(call("main", "plugin:event|emit", {{"event", "exit"}}));
  ASSERT_EQ(deliveries(mainView).size(), 2u);
  EXPECT_EQ(deliveries(mainView)[1].handler, 12u);
  // An application listener is removed by the handler it was registered with, here 11, and not by
  // an id taken from a reply.
  expectOk(call("main", "plugin:app|remove_listener", {{"event", "exit"}, {"channelId", 11}}));
  bridge.app().events().emitToApp("exit", nullptr);
  EXPECT_EQ(deliveries(mainView).size(), 2u);
}

// Fills one page's share to the limit, then checks that further registrations are refused and
// which actions free a slot.
TEST_F(EventGroup, APageHoldsAtMostItsShareOfListeners) {
  const std::string refusal = "too many event listeners: remove some before adding more (at most " +
                              std::to_string(kMaxListenersPerPage) + " per page)";
  // Event and application listeners count together.
  std::vector<std::uint32_t> ids;
  // Stops one short of the limit, so the application listener registered next takes the last slot.
  // With a limit of 4 this would add e0, e1 and e2. The ids are kept so that one of these can be
  // removed later.
  for (std::size_t i = 0; i + 1 < kMaxListenersPerPage; ++i) ids.push_back(listen("main", "e" + std::to_string(i), i));
  expectOk(call("main", "plugin:app|register_listener", {{"event", "exit"}, {"handler", 1}}));
  struct Case {
    const char* key;
    Json args;
  };
  // Neither a new event, nor a second listener for a known event with another target, nor an
  // application listener gets past the limit.
  const Case past[] = {
      {"plugin:event|listen", {{"event", "one-more"}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", "e0"}, {"handler", 1}, {"target", "side"}}},
      {"plugin:app|register_listener", {{"event", "exit"}, {"handler", 2}}},
  };
  for (const Case& c : past) {
    const Outcome outcome = call("main", c.key, c.args);
    EXPECT_FALSE(outcome.ok) << c.key;
    EXPECT_EQ(outcome.value, refusal) << c.key;
  }
  // The refused calls must not leave anything behind, so the total is still exactly one page's
  // share.
  EXPECT_EQ(bridge.app().events().pageListenerCount(), kMaxListenersPerPage);
  // Another page has a share of its own; removing one makes room again.
  listen("side", "e0", 1);
  expectOk(call("main", "plugin:event|unlisten", {{"event", "e0"}, {"eventId", ids[0]}}));
  listen("main", "one-more", 1);
  // The slot freed by removing e0 was used up by "one-more", so the page is full again.
  EXPECT_FALSE(call("main", "plugin:event|listen", {{"event", "x"}, {"handler", 1}}).ok);
  // So does a page that goes.
  bridge.app().platform().pageGone("main");
  // pageGone drops the listeners but leaves the fake view on the platform, so the same label can
  // register anew and still receive deliveries.
  listen("main", "x", 1);
  // Everything still works for those that are there.
  expectOk(call("side", "plugin:event|emit", {{"event", "x"}}));
  // Nothing was emitted earlier in this test, so this is the view's only statement.
  EXPECT_EQ(deliveries(mainView).size(), 1u);
}

TEST_F(EventGroup, NamesAndTargetsHaveABoundedLength) {
  // Exactly at the limit, with the next string one byte over it, so the two test both sides of the
  // boundary.
  const std::string longest(kMaxEventNameLength, 'n');
  const std::string tooLong = longest + "n";
  // Named by its length, not echoed.
  const auto refusal = [](const char* command, const char* key) {
    // The 256 is written out here, not derived from kMaxEventNameLength, so the two have to be
    // kept in step.
    return std::string("invalid args `") + key + "` for command `" + command +
           "`: invalid value: a string of more than 256 bytes";
  };
  struct Case {
    const char* key;
    Json args;
    std::string error;  // empty: admitted
  };
  // The rows share one bridge and run in order: the first registers a listener and the second
  // emits to it, which produces the single delivery checked after the loop. Swapping them would
  // lose that delivery.
  const Case table[] = {
      {"plugin:event|listen", {{"event", longest}, {"handler", 1}, {"target", longest}}, ""},
      {"plugin:event|emit", {{"event", longest}}, ""},
      {"plugin:event|listen", {{"event", tooLong}, {"handler", 1}}, refusal("listen", "event")},
      {"plugin:event|listen", {{"event", "a"}, {"handler", 1}, {"target", tooLong}}, refusal("listen", "target")},
      {"plugin:event|unlisten", {{"event", tooLong}, {"eventId", 1}}, refusal("unlisten", "event")},
      {"plugin:event|emit", {{"event", tooLong}}, refusal("emit", "event")},
      {"plugin:event|emit_to", {{"target", "main"}, {"event", tooLong}}, refusal("emit_to", "event")},
      {"plugin:app|register_listener", {{"event", tooLong}, {"handler", 1}}, refusal("register_listener", "event")},
      {"plugin:app|remove_listener", {{"event", tooLong}, {"channelId", 1}}, refusal("remove_listener", "event")},
  };
  for (const Case& c : table) {
    const Outcome outcome = call("main", c.key, c.args);
    EXPECT_EQ(outcome.ok, c.error.empty()) << c.key << " " << outcome.value;
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.value, c.error) << c.key;
    }
  }
  // Only the first row registered anything; a refused listen stores no listener.
  EXPECT_EQ(bridge.app().events().pageListenerCount(), 1u);
  // The longest name is an ordinary one: its emit reached its listener.
  ASSERT_EQ(deliveries(mainView).size(), 1u);
  EXPECT_EQ(deliveries(mainView)[0].data["event"], longest);
  EXPECT_TRUE(isValidEventName(longest));
  EXPECT_FALSE(isValidEventName(tooLong));
}

TEST_F(EventGroup, ArgumentsAreCheckedLikeEveryOtherCommand) {
  struct Case {
    const char* key;
    Json args;
    const char* error;
  };
  // Each row has one fault, so the message can be tied to a single argument. Three kinds occur: a
  // missing key, a wrong type and a value out of range. The handler "1" is an invalid type because
  // it is a string, while -1 is an integer and so an invalid value.
  const Case table[] = {
      {"plugin:event|listen",
       {{"handler", 1}},
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|listen",
       {{"event", "a b"}, {"handler", 1}},
       "invalid args `event` for command `listen`: invalid value: string \"a b\", expected an event name of letters, "
       "digits, `-`, `/`, `:` and `_`"},
      {"plugin:event|listen",
       {{"event", ""}, {"handler", 1}},
       "invalid args `event` for command `listen`: invalid value: string \"\", expected an event name of letters, "
       "digits, `-`, `/`, `:` and `_`"},
      {"plugin:event|emit",
       {{"event", "x.y"}},
       "invalid args `event` for command `emit`: invalid value: string \"x.y\", expected an event name of letters, "
       "digits, `-`, `/`, `:` and `_`"},
      {"plugin:event|listen",
       {{"event", "a"}, {"handler", "1"}},
       "invalid args `handler` for command `listen`: invalid type: string \"1\", expected u53"},
      {"plugin:event|listen",
       {{"event", "a"}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u53"},
      {"plugin:event|listen",
       {{"event", "a"}, {"handler", 1}, {"target", 3}},
       "invalid args `target` for command `listen`: invalid type: integer `3`, expected a string"},
      {"plugin:event|unlisten",
       {{"event", "a"}},
       "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId"},
      {"plugin:event|emit_to",
       {{"event", "a"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"plugin:app|register_listener",
       {{"event", "a"}},
       "invalid args `handler` for command `register_listener`: command register_listener missing required key "
       "handler"},
      {"plugin:app|remove_listener",
       {{"event", "a"}},
       "invalid args `channelId` for command `remove_listener`: command remove_listener missing required key "
       "channelId"},
  };
  for (const auto& c : table) {
    const Outcome outcome = call("main", c.key, c.args);
    EXPECT_FALSE(outcome.ok) << c.key << " " << c.args;
    EXPECT_EQ(outcome.value, c.error) << c.key << " " << c.args;
  }
  for (const char* name : {"a", "A-z_0/9:x", "ulmok://drag-drop"}) EXPECT_TRUE(isValidEventName(name)) << name;
  // The accented letter shows that only ASCII letters count. The name with a trailing newline
  // catches a check that would overlook a line break at the end.
  for (const char* name : {"", " ", "a.b", "a b", "é", "a\n"}) EXPECT_FALSE(isValidEventName(name)) << name;
  // A call refused for its arguments must not have registered a listener before failing.
  EXPECT_EQ(bridge.app().events().pageListenerCount(), 0u);
}

TEST(EventDelivery, StatementCarriesTheMessageAsJson) {
  const EventMessage message{"a", Json::parse(R"({"s":"</script>\u2028"})"), std::nullopt};
  const std::string statement = EventBus::deliveryStatement(5, 6, message);
  // The callback number 5 comes first and the listener id 6 goes into the object. The slash and
  // the line separator appear unescaped. The && in front makes the statement do nothing in a page
  // that has no bridge object.
  EXPECT_EQ(statement,
            "window.__ulmokBridge&&__ulmokBridge.runCallback(5,{\"event\":\"a\",\"id\":6,\"payload\":"
            "{\"s\":\"</script>\u2028\"}})");
  // A payload that is not valid UTF-8 does not throw.
  const EventMessage bad{"a", Json(std::string("\xff")), std::nullopt};
  // The lone byte ff cannot occur in UTF-8 and is replaced by U+FFFD, whose encoding is the three
  // bytes searched for.
  EXPECT_NE(EventBus::deliveryStatement(1, 1, bad).find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace ulmok::shell
