/*
 * Runs the opener's commands the way a page's call would and checks both the answer and what the
 * operating system was asked to do. A fixture builds a host around an access list and a group
 * whose system side only records requests. Each call looks up its grants, invokes the group and
 * blocks until the responder fulfils a promise; the test then drains the recorded requests. The
 * clock is a global that the tests move themselves, so the limit on starts can be checked without
 * waiting.
 */
#include "opener/opener_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "app/lib/product.hpp"
#include "shell/context.hpp"
#include "shell/events.hpp"
#include "shell/platform_window.hpp"
#include "shell/resources.hpp"
#include "shell/worker_pool.hpp"

namespace ulmok::opener {
namespace {

// What the group asked of the operating system, and on which thread.
struct SystemRequest {
  std::string what;  // "default-url", "default-path", "with", "reveal"
  std::string target;
  std::string program;
  // Filled for "reveal" only, where target and program stay empty.
  std::vector<RevealGroup> groups;
  std::thread::id thread;
};

// Keeps references to the fixture's mutex and request list rather than its own, because the group
// takes ownership of the opener while the tests still have to read what it recorded.
class RecordingOpener final : public SystemOpener {
 public:
  explicit RecordingOpener(std::mutex& mutex, std::vector<SystemRequest>& requests, std::optional<std::string> failure)
      : mutex_(mutex), requests_(requests), failure_(std::move(failure)) {}

  Result<void> openDefault(const std::string& target, TargetKind kind) override {
    // The target kind survives only in the request's name. The last field, the thread, is left
    // empty here and set in record().
    return record({kind == TargetKind::Url ? "default-url" : "default-path", target, {}, {}, {}});
  }
  Result<void> openWith(const std::string& target, const std::string& program) override {
    return record({"with", target, program, {}, {}});
  }
  Result<void> reveal(const std::vector<RevealGroup>& groups) override {
    return record({"reveal", {}, {}, groups, {}});
  }

 private:
  // Runs on whichever thread the group uses for the command, hence the thread id taken here and
  // the lock shared with takeRequests(). The request is stored before a configured failure is
  // returned, so a test of failures still sees what was asked.
  Result<void> record(SystemRequest request) {
    request.thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    if (failure_) return makeError(*failure_);
    return {};
  }
  std::mutex& mutex_;
  std::vector<SystemRequest>& requests_;
  std::optional<std::string> failure_;
};

class TestHost final : public shell::GroupHost {
 public:
  // Only the authority has content: it takes over the access list, and the asset store sits on an
  // empty table.
  explicit TestHost(access::AccessList list)
      : context_{{}, {}, {}, std::make_unique<access::AccessAuthority>(std::move(list)), content::AssetStore(kNoAssets),
                 {}} {}
  shell::WorkerPool& pool() override { return pool_; }
  const shell::ApplicationContext& context() const override { return context_; }
  shell::Platform& platform() override { return platform_; }
  shell::EventBus& events() override { return events_; }
  shell::ResourceTable& resources() override { return resources_; }
  const access::AccessAuthority& authority() const { return *context_.authority; }

 private:
  static constexpr content::AssetTable kNoAssets{};
  shell::ApplicationContext context_;
  shell::WorkerPool pool_{2};
  shell::Platform platform_;
  // Constructed from platform_, so it has to stay declared after it.
  shell::EventBus events_{platform_};
  shell::ResourceTable resources_;
};

// Expands the application's real capability, so tests using it follow changes there. EXPECT is
// used because ASSERT cannot return from a function with a result; on failure the tests go on with
// an empty list.
access::AccessList productList() {
  auto list = access::expandCapability(app::applicationCapability(), app::buildManifests());
  EXPECT_TRUE(list);
  return list ? std::move(*list) : access::AccessList{};
}

// The grant covers the window "main", the name call() looks grants up with. The scope id is the
// key under which a test files the matching entry in commandScopes; the two numbers must agree.
access::CommandGrant mainWindowGrant(std::optional<std::uint64_t> scopeId) {
  access::CommandGrant grant;
  grant.windows.push_back(*GlobPattern::compile("main"));
  grant.scopeId = scopeId;
  return grant;
}

// The value holds the command's result when ok is true and the error text otherwise, so a test can
// compare it directly with nullptr or a string.
struct Outcome {
  bool ok = false;
  Json value;
};

// The opener's clock in these tests: each reading moves it on by gStepMs, a
// second (so no test meets the limit of starts a second) unless a test holds
// it still.
std::atomic<std::int64_t> gNowMs{0};
std::atomic<std::int64_t> gStepMs{1000};
// Adds the step before returning: from 0 with a step of 1000 the first reading is 1 s and the next
// 2 s. With a step of 0 a reading is exactly gNowMs. It is a plain function, so its state has to
// be global.
std::chrono::steady_clock::time_point testClock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(gNowMs += gStepMs));
}

class OpenerGroupTest : public ::testing::Test {
 protected:
  // May be called more than once in a test; each call replaces host and group. It also sets the
  // clock's step back to a second, so a test that wants the clock still must set gStepMs after
  // this call. The failure, when given, is what each recorded request answers with.
  void start(access::AccessList list, const Json* settings = nullptr, std::optional<std::string> failure = {}) {
    host_ = std::make_unique<TestHost>(std::move(list));
    gStepMs = 1000;
    group_ = std::make_unique<OpenerGroup>(
        true, std::make_unique<RecordingOpener>(mutex_, requests_, std::move(failure)), &testClock);
    ASSERT_TRUE(group_->initialize(settings, *host_));
  }

  // Calls `key` as the main window's local page (or another page of that
  // window) would, and waits for the answer.
  Outcome call(const std::string& command, Payload payload, const std::string& webview = "main") {
    const std::string key = "plugin:opener|" + command;
    // Grants are looked up for "main" even when `webview` names another page. Only the caller info
    // carries that name, so such a call is admitted just like one from the main page.
    auto grants = host_->authority().find_grants(key, "main", "main", access::CallOrigin::local());
    // The responder's callback shares ownership of the promise, so an answer that comes after the
    // wait below has given up still finds it alive.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto answered = promise->get_future();
    shell::Responder responder([promise](shell::Outcome o) { promise->set_value({o.ok, std::move(o.value)}); });
    group_->invoke(shell::Call(key, command, std::move(payload),
                               shell::CallerInfo{"ulmok://localhost/", "main", webview}, access::CallOrigin::local(),
                               std::move(grants), host_->authority(), responder));
    // A command that never answers becomes a failed outcome after 20 seconds and does not hang the
    // run.
    if (answered.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {false, "no answer"};
    return answered.get();
  }

  // Empties the log as it reads it, so a test that calls this after each command sees that
  // command's requests alone.
  std::vector<SystemRequest> takeRequests() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }

  // Members are destroyed in reverse order: the group and its opener go first, then the host, and
  // only then the list and mutex the opener refers to.
  std::mutex mutex_;
  std::vector<SystemRequest> requests_;
  std::unique_ptr<TestHost> host_;
  std::unique_ptr<OpenerGroup> group_;
};

// The application's own access list: the opener's global scope admits exactly mailto, tel,
// http and https URLs, and only without a program.
TEST_F(OpenerGroupTest, OpenUrlFollowsTheGlobalScopeOfTheApplication) {
  start(productList());
  struct Case {
    Json args;
    const char* error;    // nullptr: resolves with null
    const char* request;  // what the system is asked, when anything
    const char* program;
  };
  // A null `with` counts as absent and is allowed, while an empty string counts as a named program
  // and is refused, which leaves the error ending in "with ". A scheme in capitals is not matched
  // by the scope.
  const Case cases[] = {
      {{{"url", "https://example.com/a?b#c"}}, nullptr, "default-url", ""},
      {{{"url", "http://example.com/"}, {"with", nullptr}}, nullptr, "default-url", ""},
      {{{"url", "mailto:ada@example.com"}}, nullptr, "default-url", ""},
      {{{"url", "tel:+15550100"}}, nullptr, "default-url", ""},
      {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/", nullptr, ""},
      {{{"url", "ftp://example.com/file"}}, "Not allowed to open url ftp://example.com/file", nullptr, ""},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd", nullptr, ""},
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       "Not allowed to open url https://example.com/ with firefox",
       nullptr,
       ""},
      {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
       "Not allowed to open url https://example.com/ with inAppBrowser",
       nullptr,
       ""},
      {{{"url", "https://example.com/"}, {"with", ""}},
       "Not allowed to open url https://example.com/ with ",
       nullptr,
       ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("open_url", c.args);
    const auto requests = takeRequests();
    if (c.error == nullptr) {
      EXPECT_TRUE(outcome.ok) << c.args << " -> " << outcome.value;
      EXPECT_EQ(outcome.value, nullptr) << c.args;
      ASSERT_EQ(requests.size(), 1u) << c.args;
      EXPECT_EQ(requests[0].what, c.request);
      EXPECT_EQ(requests[0].target, c.args["url"].get<std::string>());
    } else {
      EXPECT_FALSE(outcome.ok) << c.args;
      EXPECT_EQ(outcome.value, c.error) << c.args;
      EXPECT_TRUE(requests.empty()) << c.args;
    }
  }
}

TEST_F(OpenerGroupTest, ArgumentsAreDecodedWithEachCommandsOwnNameAndKey) {
  start(productList());
  struct Case {
    const char* command;
    Payload payload;
    const char* error;
  };
  // Key names are compared by case, so "URL" does not supply "url". A null under a required key is
  // a wrong type, not a missing key. In a list the error describes the faulty element, here the 5
  // after a good path, and not the list.
  const Case cases[] = {
      {"open_url", Json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Json{{"URL", "https://a/"}},
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Json{{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"open_url", Json{{"url", "https://a/"}, {"with", true}},
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a string"},
      {"open_url", Bytes{1, 2},
       "invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC call used "
       "a bytes payload"},
      {"open_path", Json{{"path", nullptr}},
       "invalid args `path` for command `open_path`: invalid type: null, expected a string"},
      {"open_path", Json{{"path", "/x"}, {"with", Json::array()}},
       "invalid args `with` for command `open_path`: invalid type: sequence, expected a string"},
      {"reveal_item_in_dir", Json{{"paths", "x"}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"x\", expected a sequence"},
      {"reveal_item_in_dir", Json{{"paths", Json::array({"/a/x", 5})}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `5`, expected a string"},
      {"reveal_item_in_dir", Json::object(),
       "invalid args `paths` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key paths"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call(c.command, c.payload);
    EXPECT_FALSE(outcome.ok) << c.command << " " << c.error;
    EXPECT_EQ(outcome.value, c.error);
  }
  // Checked once after the loop: the log gathers over all the rows, so a request from any of them
  // would show here.
  EXPECT_TRUE(takeRequests().empty());
}

// The admitting grant's command scope comes before the global scope, and deny entries
// before any allow entry.
TEST_F(OpenerGroupTest, CommandScopesOfTheAdmittingGrantJoinTheGlobalScope) {
  access::AccessList list;
  list.allowed["plugin:opener|open_url"].push_back(mainWindowGrant(7));
  // The first braces hold the allow entries, the second the deny entries. "app" set to a name
  // admits that program, and true admits any program; an entry without "app" covers only calls
  // that name none. The 7 is the grant's scope id.
  list.commandScopes[7] = access::ScopeValues{
      {Json{{"url", "https://docs.example/*"}, {"app", "viewer"}}, Json{{"url", "https://*"}, {"app", true}}},
      {Json{{"url", "https://blocked.example/*"}}}};
  list.globalScopes["opener"] = access::ScopeValues{{Json{{"url", "https://*"}}}, {}};
  start(std::move(list));

  struct Case {
    Json args;
    const char* error;
    const char* request;
    const char* program;
  };
  // For other.example with "editor", the docs entry fails on the address and the global entry on
  // the program, so it is the entry with "app" true that admits it. "inAppBrowser" passes by that
  // entry too but reaches the system as a default open with no program. The http address fails
  // because the allow patterns all start with https.
  const Case cases[] = {
      {{{"url", "https://docs.example/guide"}, {"with", "viewer"}}, nullptr, "with", "viewer"},
      {{{"url", "https://other.example/"}, {"with", "editor"}}, nullptr, "with", "editor"},
      {{{"url", "https://other.example/"}, {"with", "inAppBrowser"}}, nullptr, "default-url", ""},
      {{{"url", "https://other.example/"}}, nullptr, "default-url", ""},
      {{{"url", "https://blocked.example/x"}}, "Not allowed to open url https://blocked.example/x", nullptr, ""},
      // The deny entry names no program, so it only refuses calls that name none.
      {{{"url", "https://blocked.example/x"}, {"with", "viewer"}}, nullptr, "with", "viewer"},
      {{{"url", "http://docs.example/guide"}, {"with", "viewer"}},
       "Not allowed to open url http://docs.example/guide with viewer",
       nullptr,
       ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("open_url", c.args);
    const auto requests = takeRequests();
    if (c.error != nullptr) {
      EXPECT_EQ(outcome.value, c.error) << c.args;
      EXPECT_TRUE(requests.empty()) << c.args;
      continue;
    }
    EXPECT_TRUE(outcome.ok) << c.args << " -> " << outcome.value;
    ASSERT_EQ(requests.size(), 1u) << c.args;
    EXPECT_EQ(requests[0].what, c.request) << c.args;
    EXPECT_EQ(requests[0].program, c.program) << c.args;
    EXPECT_EQ(requests[0].target, c.args["url"].get<std::string>());
  }
}

TEST_F(OpenerGroupTest, CommandsRunOnThePoolAndOsFailuresReachThePage) {
  access::AccessList list = productList();
  // The access list admits the address, so the error in the answer can only come from the opener.
  start(std::move(list), nullptr, "Operation not supported (os error 95)");
  const Outcome outcome = call("open_url", Json{{"url", "https://example.com/"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "Operation not supported (os error 95)");
  const auto requests = takeRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The opener must not run on the thread that made the call.
  EXPECT_NE(requests[0].thread, std::this_thread::get_id());
}

TEST_F(OpenerGroupTest, RevealGroupsItemsAndResolvesWithNull) {
  start(productList());
  // An empty list succeeds without asking the system for anything.
  const Outcome empty = call("reveal_item_in_dir", Json{{"paths", Json::array()}});
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, nullptr);
  EXPECT_TRUE(takeRequests().empty());

  const std::string a = files::kNativePathStyle == files::PathStyle::Windows ? "C:\\a\\" : "/a/";
  const std::string b = files::kNativePathStyle == files::PathStyle::Windows ? "C:\\b\\" : "/b/";
  // Folders keep the order in which they first appear, and items their order within a folder: a/x,
  // b/z, a/y become the group a with x and y, then the group b with z.
  const Outcome shown = call("reveal_item_in_dir", Json{{"paths", {a + "x", b + "z", a + "y"}}});
  EXPECT_TRUE(shown.ok);
  EXPECT_EQ(shown.value, nullptr);
  auto requests = takeRequests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].groups.size(), 2u);
  EXPECT_EQ(requests[0].groups[0].items, (std::vector<std::string>{a + "x", a + "y"}));
  EXPECT_EQ(requests[0].groups[1].items, (std::vector<std::string>{b + "z"}));

  const std::string root = files::kNativePathStyle == files::PathStyle::Windows ? "C:\\" : "/";
  // A root has no folder to be shown in. That one path fails the whole call, and the valid a/x
  // before it is not shown either.
  const Outcome orphan = call("reveal_item_in_dir", Json{{"paths", {a + "x", root}}});
  EXPECT_FALSE(orphan.ok);
  EXPECT_EQ(orphan.value, "Path doesn't have a parent: " + root);
  EXPECT_TRUE(takeRequests().empty());
}

TEST_F(OpenerGroupTest, RevealRefusesRelativePathsAndTooManyFolders) {
  start(productList());
  const bool windows = files::kNativePathStyle == files::PathStyle::Windows;
  const std::string root = windows ? "C:\\" : "/";
  const std::string separator = windows ? "\\" : "/";
  // Puts each path in a folder of its own (f0/x, f1/x and so on), so the number of paths is also
  // the number of folders to show.
  const auto inFolders = [&](std::size_t count) {
    Json paths = Json::array();
    for (std::size_t i = 0; i < count; ++i) paths.push_back(root + "f" + std::to_string(i) + separator + "x");
    return paths;
  };
  struct Case {
    Json paths;
    const char* error;  // nullptr: shown
  };
  // One relative path refuses the call even after an absolute one. The limit is tested at its
  // edge, the last count allowed and the first refused; the error text spells it out as 4, so a
  // change to kMaxStartsPerCall needs a change here.
  const Case cases[] = {
      {Json::array({"notes.txt"}), "Path is not absolute: notes.txt"},
      {Json::array({root + "a", "sub/notes.txt"}), "Path is not absolute: sub/notes.txt"},
      {inFolders(kMaxStartsPerCall), nullptr},
      {inFolders(kMaxStartsPerCall + 1), "Too many folders to show: at most 4 in one call"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call("reveal_item_in_dir", Json{{"paths", c.paths}});
    const auto requests = takeRequests();
    if (c.error == nullptr) {
      EXPECT_TRUE(outcome.ok) << c.paths << " -> " << outcome.value;
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].groups.size(), c.paths.size());
    } else {
      EXPECT_EQ(outcome.value, c.error) << c.paths;
      EXPECT_TRUE(requests.empty()) << c.paths;
    }
  }
}

// Every start counts (a program, or a folder shown), open_url, open_path and
// reveal_item_in_dir alike, for all pages together, within any one second.
TEST_F(OpenerGroupTest, PagesStartAtMostFourProgramsASecond) {
  const std::string folder = files::kNativePathStyle == files::PathStyle::Windows ? "C:\\srv\\" : "/srv/";
  access::AccessList list = productList();
  // Adds a grant and a path scope for the folder used below, so that open_path is admitted and its
  // starts can be counted with the others.
  list.allowed["plugin:opener|open_path"].push_back(mainWindowGrant(1));
  list.commandScopes[1] = access::ScopeValues{{Json{{"path", folder + "*"}}}, {}};
  start(std::move(list));
  // Has to follow start(), which sets the step to 1000. From here the clock moves only when a step
  // sets it.
  gStepMs = 0;
  const char* const tooMany = "Too many programs started: at most 4 a second";
  const Json url{{"url", "https://example.com/"}};
  const Json path{{"path", folder + "a.txt"}};
  const Json twoFolders{{"paths", {folder + "a/x", folder + "b/x"}}};
  struct Step {
    std::int64_t atMs;  // the clock when the call is made
    const char* command;
    Json args;
    const char* webview;
    const char* error;  // nullptr: started
  };
  // The clock is not reset between tests, so the times below are relative to wherever it stands
  // now.
  const std::int64_t t = gNowMs;
  // Starts at t and t+100 fill the four. At t+1000 the first two, exactly a second old, drop out,
  // and the reveal takes their places. At t+1100 the earlier reveal's two drop out, leaving room
  // for two more. The calls refused at t+200 must not count, or the reveal at t+1000 would be
  // refused as well.
  const Step steps[] = {
      {t, "open_url", url, "main", nullptr},
      {t, "open_path", path, "main", nullptr},
      // Refused by the scope: starts nothing, counts nothing.
      {t, "open_url", Json{{"url", "ftp://example.com/"}}, "main", "Not allowed to open url ftp://example.com/"},
      {t + 100, "reveal_item_in_dir", twoFolders, "main", nullptr},
      {t + 200, "open_url", url, "main", tooMany},
      {t + 200, "reveal_item_in_dir", twoFolders, "main", tooMany},
      // The allowance is the program's: another page has no more.
      {t + 300, "open_url", url, "side", tooMany},
      // A second after the first two they no longer count; the reveal's two still do.
      {t + 1000, "reveal_item_in_dir", twoFolders, "main", nullptr},
      {t + 1000, "open_url", url, "main", tooMany},
      {t + 1100, "open_url", url, "main", nullptr},
      {t + 1100, "open_url", url, "main", nullptr},
      {t + 1100, "open_path", path, "main", tooMany},
  };
  for (const Step& step : steps) {
    gNowMs = step.atMs;
    const Outcome outcome = call(step.command, step.args, step.webview);
    const auto requests = takeRequests();
    const std::string label = std::string(step.command) + " at +" + std::to_string(step.atMs - t) + " ms";
    if (step.error == nullptr) {
      EXPECT_TRUE(outcome.ok) << label << " -> " << outcome.value;
      // A reveal of two folders uses up two starts but reaches the system as a single request.
      EXPECT_EQ(requests.size(), 1u) << label;
    } else {
      EXPECT_EQ(outcome.value, step.error) << label;
      EXPECT_TRUE(requests.empty()) << label;
    }
  }
}

// open_path reads path entries only, with the leading-dot setting from the group's
// settings entry.
TEST_F(OpenerGroupTest, OpenPathHonoursPathScopesAndTheLeadingDotSetting) {
  const std::string folder = files::kNativePathStyle == files::PathStyle::Windows ? "C:\\srv\\" : "/srv/";
  // Builds a new list for each start(), which takes the list over. The "url" entry would match
  // anything, so it shows that open_path passes over such entries; the deny entry refuses
  // secret.txt although the folder's wildcard admits it.
  auto listWith = [&folder] {
    access::AccessList list;
    list.allowed["plugin:opener|open_path"].push_back(mainWindowGrant(1));
    list.commandScopes[1] =
        access::ScopeValues{{Json{{"path", folder + "*"}}, Json{{"url", "*"}}}, {Json{{"path", folder + "secret*"}}}};
    return list;
  };
  struct Case {
    const char* settings;
    const char* name;
    bool allowed;
  };
  // An absent or null setting falls back to the platform's own rule: the wildcard matches
  // ".profile" on Windows and not elsewhere. The "null" rows pass a JSON null as the whole
  // settings entry, which is accepted like an empty one.
  const Case cases[] = {
      {"null", "notes.txt", true},
      {"null", "secret.txt", false},
      {R"({"requireLiteralLeadingDot": false})", ".profile", true},
      {R"({"requireLiteralLeadingDot": true})", ".profile", false},
      {R"({"requireLiteralLeadingDot": null})", ".profile", files::kNativePathStyle == files::PathStyle::Windows},
      {R"({})", ".profile", files::kNativePathStyle == files::PathStyle::Windows},
  };
  for (const Case& c : cases) {
    const Json settings = Json::parse(c.settings);
    start(listWith(), &settings);
    const std::string path = folder + c.name;
    const Outcome outcome = call("open_path", Json{{"path", path}});
    const auto requests = takeRequests();
    if (c.allowed) {
      EXPECT_TRUE(outcome.ok) << c.settings << " " << path << " -> " << outcome.value;
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].what, "default-path");
      EXPECT_EQ(requests[0].target, path);
    } else {
      EXPECT_EQ(outcome.value, "Not allowed to open path " + path) << c.settings;
      EXPECT_TRUE(requests.empty());
    }
  }
  // The path entry names no program, so a call that names one is refused even for a file the entry
  // otherwise admits.
  start(listWith());
  EXPECT_EQ(call("open_path", Json{{"path", folder + "notes.txt"}, {"with", "editor"}}).value,
            "Not allowed to open path " + folder + "notes.txt with editor");
}

TEST(OpenerGroupSetup, ReadsItsSettingsEntry) {
  TestHost host(access::AccessList{});
  struct Case {
    const char* settings;  // nullptr: no entry
    bool ok;
    std::optional<bool> literalDot;
  };
  // No entry and an empty object both leave the setting unset, which is distinct from false. A
  // value of the wrong type, or an entry that is not an object, makes initialization fail.
  const Case cases[] = {
      {nullptr, true, std::nullopt},
      {"{}", true, std::nullopt},
      {R"({"requireLiteralLeadingDot": true})", true, true},
      {R"({"requireLiteralLeadingDot": false})", true, false},
      {R"({"requireLiteralLeadingDot": "yes"})", false, std::nullopt},
      {R"([true])", false, std::nullopt},
  };
  for (const Case& c : cases) {
    OpenerGroup group(true);
    const Json settings = c.settings != nullptr ? Json::parse(c.settings) : Json();
    // A missing entry is passed as a null pointer, not as a JSON null.
    const auto result = group.initialize(c.settings != nullptr ? &settings : nullptr, host);
    EXPECT_EQ(result.ok(), c.ok) << (c.settings ? c.settings : "none");
    if (c.ok) {
      EXPECT_EQ(group.requireLiteralLeadingDot(), c.literalDot);
    }
  }
}

TEST(OpenerGroupSetup, LinkRoutingIsOneTopLevelScript) {
  OpenerGroup routing(true);
  const auto scripts = routing.pageScripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].topLevelOnly);
  // The script must name the command by the full key, the same "plugin:opener|" form that call()
  // builds.
  EXPECT_NE(scripts[0].source.find("plugin:opener|open_url"), std::string::npos);
  EXPECT_TRUE(OpenerGroup(false).pageScripts().empty());
  EXPECT_EQ(routing.name(), "opener");
  // The order of the names is compared too.
  EXPECT_EQ(routing.commands(), (std::vector<std::string_view>{"open_url", "reveal_item_in_dir", "open_path"}));
}

}  // namespace
}  // namespace ulmok::opener
