/*
 * Tests the assembled application inside the test process, without running a window backend. The
 * fixture builds it once and sends calls through its bridge, comparing replies word for word; two
 * further tests match the access list against the registered groups, one in each direction. The
 * remaining tests need no application: they check the greeting, the generated context, and the
 * named, large-stack thread that builds it, including how its failures end the process.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>

#include "access/permissions.hpp"
#include "shell/bridge.hpp"
#include "shell/channel_group.hpp"
#include "app/lib/assembly.hpp"
#include "app/lib/commands.hpp"
#include "app/lib/context.hpp"
#include "support/thread_name.hpp"

namespace ulmok::app {
namespace {

// Shares one application among its tests, so state left in a group by one test is visible to the
// next.
class ApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto built = makeBuilder().build(buildContextOnThread());
    ASSERT_TRUE(built) << built.error();
    // Takes the application out of its owning pointer into the static raw one; from here
    // TearDownTestSuite has to delete it.
    app_ = std::move(*built).release();
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  // Sends one call through the real bridge and groups and waits for it.
  static shell::Outcome invoke(std::string cmd, Payload payload,
                               std::string url = shell::localAssetOrigin(false) + "/") {
    // The promise carries the outcome whether the responder runs on this thread or another. It
    // accepts one value only: a second answer to the same call would make set_value throw.
    std::promise<shell::Outcome> answered;
    auto future = answered.get_future();
    shell::Responder responder([&answered](shell::Outcome o) { answered.set_value(std::move(o)); });
    app_->bridge().handle(shell::InvokeMessage{std::move(cmd), std::move(payload), app_->invocationKey()},
                          shell::CallerInfo{std::move(url), "main", "main"}, responder);
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  static shell::App* app_;
};

shell::App* ApplicationTest::app_ = nullptr;

TEST_F(ApplicationTest, GreetRepliesAndRefusesWithExactTexts) {
  const std::string tail = "! You've been greeted from C++!";
  struct Case {
    const char* args;
    bool ok;
    std::string value;
  };
  // Unknown keys are ignored and markup comes back unescaped. A key in the wrong case or an array
  // payload counts as a missing key, whereas null and 5 are found but refused for their type.
  const Case cases[] = {
      {R"({"name": "Ada"})", true, "Hello, Ada" + tail},
      {R"({"name": ""})", true, "Hello, " + tail},
      {R"({"name": "Ada", "extra": [1, 2]})", true, "Hello, Ada" + tail},
      {R"({"name": "<b>x</b> & \"q\""})", true, "Hello, <b>x</b> & \"q\"" + tail},
      {R"({})", false, "invalid args `name` for command `greet`: command greet missing required key name"},
      {R"({"Name": "Ada"})", false, "invalid args `name` for command `greet`: command greet missing required key name"},
      {R"([1])", false, "invalid args `name` for command `greet`: command greet missing required key name"},
      {R"({"name": null})", false, "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {R"({"name": 5})", false,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto outcome = invoke("greet", Json::parse(c.args));
    EXPECT_EQ(outcome.ok, c.ok) << c.args;
    EXPECT_EQ(outcome.value, Json(c.value)) << c.args;
  }
  // A bytes payload has no keys to search, so it gets a message of its own instead of the missing
  // key one.
  auto bytes = invoke("greet", Bytes{'A', 'd', 'a'});
  EXPECT_FALSE(bytes.ok);
  EXPECT_EQ(bytes.value,
            "invalid args `name` for command `greet`: command greet expected a value for key name but "
            "the IPC call used a bytes payload");
}

TEST_F(ApplicationTest, GreetFromRemotePageAndUnknownNames) {
  // The same call that succeeds from the local origin is refused here; only the caller's address
  // differs.
  auto remote = invoke("greet", Json{{"name", "Ada"}}, "https://os.quintarvelox.com/");
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.value, "Command greet not allowed by ACL");
  // Command names are case-sensitive, and an unknown one is reported as not found rather than as
  // not allowed.
  auto wrongCase = invoke("Greet", Json{{"name", "Ada"}});
  EXPECT_EQ(wrongCase.value, "Command Greet not found");
  auto tray = invoke("plugin:tray|new", Json::object());
  EXPECT_EQ(tray.value, "plugin tray not found");
}

TEST_F(ApplicationTest, ChannelDataIsFetchedOnceFromAnyPage) {
  // The cast is unchecked and relies on the group registered under this name being a ChannelGroup;
  // the assertion below catches only a missing group.
  auto* channel = static_cast<shell::ChannelGroup*>(app_->groups().find("__channel__"));
  ASSERT_NE(channel, nullptr);
  channel->push(7, Json{{"chunk", 1}});
  const std::string remote = "https://os.quintarvelox.com/";
  auto first = invoke("plugin:__channel__|fetch", Json{{"id", 7}}, remote);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, (Json{{"chunk", 1}}));
  // The first fetch removed the entry, so the same id now finds nothing. A page must keep what it
  // fetched, as it cannot ask again.
  auto again = invoke("plugin:__channel__|fetch", Json{{"id", 7}}, remote);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "channel data not found for id 7");
  // The error names the command without its plugin prefix: fetch, not plugin:__channel__|fetch.
  auto missing = invoke("plugin:__channel__|fetch", Json::object());
  EXPECT_EQ(missing.value, "invalid args `id` for command `fetch`: command fetch missing required key id");
}

// Every key the access list admits reaches a handler in the registered
// groups, except those listed here with their reason.
TEST_F(ApplicationTest, EveryAdmittedKeyHasAHandler) {
  // Groups without a handler, by design or until they are built.
  const std::set<std::string, std::less<>> unhandledGroups = {
      "tray",  // no tray icon in this application: its twelve keys stay unanswered
  };
  // Single commands of otherwise handled groups.
  const std::set<std::string, std::less<>> unhandledKeys = {};
  std::size_t checked = 0;
  std::set<std::string> missing;
  for (const auto& [key, grants] : app_->context().authority->list().allowed) {
    if (unhandledKeys.contains(key)) continue;
    const auto plugin = access::parsePluginKey(key);
    if (!plugin) {
      // Keys that parse to no plugin belong to the application itself, and greet is the only one
      // accepted. They are not counted in checked.
      if (key != "greet") missing.insert(key);
      continue;
    }
    if (unhandledGroups.contains(plugin->plugin)) continue;
    const shell::Group* group = app_->groups().find(plugin->plugin);
    // Counts plugin keys outside the exception lists. The expected 82 and the twelve of the tray
    // already make up the 94 listed keys, which leaves no plain key among them.
    ++checked;
    // A key is missing when its group is not registered, when it names no command, or when the
    // group does not handle that command.
    if (group == nullptr || !plugin->command || !group->handles(*plugin->command)) missing.insert(key);
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  // 94 admitted keys less the twelve of the tray.
  EXPECT_EQ(checked, 82u);
  // An exception that has a handler by now must leave the lists.
  for (const auto& key : unhandledKeys) {
    // Both the parsed key and its command are dereferenced unchecked, so an entry added to
    // unhandledKeys must be a full plugin key with a command.
    const auto plugin = access::parsePluginKey(key);
    const shell::Group* group = app_->groups().find(plugin->plugin);
    EXPECT_FALSE(group != nullptr && group->handles(*plugin->command)) << key << " is handled now";
  }
  for (const auto& group : unhandledGroups) {
    EXPECT_EQ(app_->groups().find(group), nullptr) << group << " is registered now";
  }
}

// The other way round: every command a group carries out has its allow- and
// deny- permission in the group's manifest (the internal channel has none:
// its one key is admitted by the authority itself).
TEST_F(ApplicationTest, EveryHandledCommandHasItsPermissions) {
  const auto& manifests = app_->context().manifests;
  std::size_t checked = 0;
  std::set<std::string> missing;
  for (const auto& group : app_->groups().all()) {
    const std::string_view name = group->name();
    if (name == shell::kChannelPluginName) continue;
    // Groups carry short names while manifests use full keys: window becomes core:window, and
    // opener stays as it is.
    const std::string key = name == "opener" ? std::string(name) : "core:" + std::string(name);
    const access::PluginManifest* manifest = access::findManifest(manifests, key);
    for (const std::string_view command : group->commands()) {
      // Counts commands, not permissions: each one adds 1 here although two identifiers are looked
      // up for it.
      ++checked;
      for (const auto& identifier : {access::allowIdentifier(command), access::denyIdentifier(command)}) {
        // A group without a manifest is reported through both identifiers of each command instead
        // of dereferencing null.
        if (manifest == nullptr || manifest->findPermission(identifier) == nullptr) {
          missing.insert(key + ":" + identifier);
        }
      }
    }
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  // The 82 admitted keys that have a handler, and opener's open_path.
  EXPECT_EQ(checked, 83u);
}

TEST(Greet, NamesTheNativeLanguage) {
  EXPECT_EQ(greet("Ada"), "Hello, Ada! You've been greeted from C++!");
  EXPECT_EQ(greet(""), "Hello, ! You've been greeted from C++!");
}

TEST(GeneratedContext, CarriesTheCompiledData) {
  auto context = generateContext();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->settings.identifier, "com.quintarvelox.ulmok-os");
  EXPECT_EQ(context->identity.version.text(), "0.1.0");
  EXPECT_EQ(context->identity.description.size(), 11u);
  EXPECT_EQ(context->manifests.size(), 11u);
  // The number agrees with the manifests: the default sets of the core:* manifests have 92
  // members, and that of opener has two that name a command.
  EXPECT_EQ(context->authority->list().allowed.size(), 94u);
  EXPECT_EQ(context->defaultWindowIcon.pixels.size(), 4096u);
  ASSERT_EQ(context->settings.windows.size(), 1u);
  const auto& window = context->settings.windows[0];
  EXPECT_EQ(window.windowLabel, "main");
  // The window starts on the remote address from which the greet call is refused above, not on the
  // local origin that invoke uses by default.
  EXPECT_EQ(config::startAddressText(window.startAddress), "https://os.quintarvelox.com/");
  EXPECT_EQ(config::startAddressText(window.startAddress).size(), 28u);
  EXPECT_TRUE(context->assets.readAsset("/index.html").has_value());
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(ContextThreadDeathTest, BuilderFailureIsReportedByBothThreadsWithStatus101) {
  // The return type is spelled out because makeError alone would not make the lambda return a
  // context result.
  auto failing = []() -> Result<shell::ApplicationContext> { return makeError("no access list"); };
  // The statement runs in a child process, so its exit with status 101 does not end the test run.
  // The expected text covers two lines: the cause from the building thread, then the report of the
  // thread that waited for it.
  EXPECT_EXIT(buildContextOnThread(failing), ::testing::ExitedWithCode(101),
              "thread 'app-context-gen' failed: no access list\n"
              "the generated application context failed during its creation");
  // An exception thrown by the builder must end the same way as a returned error, with its what()
  // text as the cause.
  auto throwing = []() -> Result<shell::ApplicationContext> { throw std::runtime_error("boom"); };
  EXPECT_EXIT(buildContextOnThread(throwing), ::testing::ExitedWithCode(101), "failed: boom");
}
#endif

TEST(ContextThread, IsNamedForTheSystemsTools) {
  std::string seen;
  auto recording = [&seen]() -> Result<shell::ApplicationContext> {
    // Runs on the building thread. Reading seen afterwards is sound because buildContextOnThread
    // returns the finished context, so the builder is done by then.
    seen = currentThreadName();
    return generateContext();
  };
  buildContextOnThread(recording);
  EXPECT_EQ(seen, kContextThreadName);
}

TEST(ContextThread, RunsOnAnEightMiBStack) {
  // A builder that needs more than a default 2 MiB stack would crash elsewhere.
  auto deep = []() -> Result<shell::ApplicationContext> {
    // 6 MiB is well over a 2 MiB stack yet leaves about 2 of the 8 MiB for generateContext.
    // volatile keeps the writes from being optimized away, and touching both ends makes the whole
    // span count.
    volatile char buffer[6 * 1024 * 1024];
    buffer[0] = 1;
    buffer[sizeof buffer - 1] = buffer[0];
    return generateContext();
  };
  auto context = buildContextOnThread(deep);
  EXPECT_EQ(context.settings.windows.size(), 1u);
}

}  // namespace
}  // namespace ulmok::app
