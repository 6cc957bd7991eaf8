#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/lib/product.hpp"
#include "shell/app.hpp"
#include "shell/responder.hpp"

namespace ulmok::shell {
namespace {

// Records the one outcome a call gets, or that it was dropped.
struct Recorder {
  std::optional<Outcome> outcome;
  int answers = 0;
  int drops = 0;
  Responder responder() {
    return Responder(
        [this](Outcome o) {
          ++answers;
          outcome = std::move(o);
        },
        [this] { ++drops; });
  }
};

class FakeGroup final : public Group {
 public:
  FakeGroup(std::string name, std::vector<std::string_view> commands) : name_(std::move(name)), commands_(commands) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(const Json* settings, GroupHost&) override {
    sawSettings = settings != nullptr ? std::optional<Json>(*settings) : std::nullopt;
    if (failInit) return makeError("no device");
    return {};
  }
  std::vector<std::string_view> commands() const override { return commands_; }
  void invoke(Call call) override { call.resolve(Json{{"command", call.command()}, {"grants", call.grants().size()}}); }
  std::optional<Json> sawSettings;
  bool failInit = false;

 private:
  std::string name_;
  std::vector<std::string_view> commands_;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    auto list = access::expandCapability(app::applicationCapability(), app::buildManifests());
    EXPECT_TRUE(list);
    authority_ = std::make_unique<access::AccessAuthority>(std::move(*list));
    (void)groups_.add(std::make_unique<FakeGroup>("window", std::vector<std::string_view>{"is_maximized"}));
    (void)groups_.add(std::make_unique<FakeGroup>("event", std::vector<std::string_view>{"listen", "emit"}));
    bridge_ = std::make_unique<Bridge>(*authority_, groups_, table_, kKey, std::vector<std::string>{"files"},
                                       localAssetOrigin(false));
  }

  Outcome call(std::string cmd, Json args, std::string url = localAssetOrigin(false) + "/",
               std::string window = "main") {
    Recorder recorder;
    bridge_->handle(InvokeMessage{std::move(cmd), std::move(args), kKey}, CallerInfo{url, window, "main"},
                    recorder.responder());
    EXPECT_EQ(recorder.answers, 1);
    return recorder.outcome.value_or(Outcome{false, "no answer"});
  }

  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  std::unique_ptr<access::AccessAuthority> authority_;
  GroupRegistry groups_;
  static constexpr AppCommand kTable[] = {{"hello", [](Call c) { c.resolve("hi"); }}};
  CommandTable table_ = kTable;
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(BridgeTest, ClassifiesOrigins) {
  struct Case {
    std::string url;
    bool local;
  };
  const Case cases[] = {
      {localAssetOrigin(false) + "/", true},
      {localAssetOrigin(false) + "/nested/page.html?x#y", true},
      // Hosts under .localhost are the shell's only where the engine answers
      // them; elsewhere any local server could.
      {"http://ulmok.localhost/", kEngineServesLocalhostHosts},
      {"http://ULMOK.localhost:80/", kEngineServesLocalhostHosts},
      // The engine answers them on the window's scheme only (http here).
      {"https://ulmok.localhost/index.html", false},
      // Another port is a loopback server's, on every platform.
      {"http://ulmok.localhost:8080/", false},
      {"https://ulmok.localhost:8443/", false},
      {"http://files.localhost/a", kEngineServesLocalhostHosts},
      {"https://os.quintarvelox.com/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:8000/", false},
      {"http://other.localhost/", false},
      {"http://ulmok.localhost.example.com/", false},
      {"ftp://ulmok.localhost/", false},
      {"ulmok://elsewhere/", false},
      // A non-special scheme keeps its slashes: the host here is empty.
      {"ulmok:///localhost/", false},
      {"ulmok:/localhost/", false},
      {"ulmok://localhost:1/", false},
      {"file:///localhost/", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge_->classifyOrigin(c.url).isLocal(), c.local) << c.url;
  }
  // A window served over https: its engine answers nothing over http.
  const Case secure[] = {
      {"https://ulmok.localhost/index.html", kEngineServesLocalhostHosts},
      {"https://files.localhost/a", kEngineServesLocalhostHosts},
      {"https://ulmok.localhost:8443/", false},
      {"http://ulmok.localhost/", false},
      {"http://ulmok.localhost:80/", false},
      {localAssetOrigin(true) + "/", true},
  };
  for (const auto& c : secure) {
    EXPECT_EQ(bridge_->classifyOrigin(c.url, true).isLocal(), c.local) << c.url;
  }
}

// The calling window decides which scheme is the engine's; the remembered
// answers for a URL are kept apart by it.
TEST_F(BridgeTest, OriginFollowsTheCallingWindowsScheme) {
  auto capability = app::applicationCapability();
  capability.windows.push_back("secure");
  auto list = access::expandCapability(capability, app::buildManifests());
  ASSERT_TRUE(list);
  const access::AccessAuthority authority(std::move(*list));
  const Bridge bridge(authority, groups_, table_, kKey, {}, localAssetOrigin(false), {"secure"});
  const auto allowed = [&](const std::string& url, const std::string& window) {
    Recorder recorder;
    bridge.handle(InvokeMessage{"plugin:window|is_maximized", Json::object(), kKey}, CallerInfo{url, window, window},
                  recorder.responder());
    return recorder.outcome && recorder.outcome->ok;
  };
  const std::string http = "http://ulmok.localhost/";
  const std::string https = "https://ulmok.localhost/";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(allowed(https, "secure"), kEngineServesLocalhostHosts);
    EXPECT_FALSE(allowed(https, "main"));
    EXPECT_EQ(allowed(http, "main"), kEngineServesLocalhostHosts);
    EXPECT_FALSE(allowed(http, "secure"));
  }
  // The asset origin itself is local in every window on Linux.
  EXPECT_EQ(allowed(localAssetOrigin(false) + "/", "secure"), !kEngineServesLocalhostHosts);
}

TEST_F(BridgeTest, DecidesAndDispatches) {
  const std::string local = localAssetOrigin(false) + "/";
  const std::string remote = "https://os.quintarvelox.com/";
  struct Case {
    std::string cmd;
    std::string url;
    std::string window;
    bool ok;
    Json value;
  };
  const Case cases[] = {
      {"plugin:window|is_maximized", local, "main", true, Json{{"command", "is_maximized"}, {"grants", 1}}},
      {"plugin:window|set_title", local, "main", false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:Window|is_maximized", local, "main", false, "Command plugin:Window|is_maximized not allowed by ACL"},
      {"plugin:window|is_maximized ", local, "main", false, "Command plugin:window|is_maximized  not allowed by ACL"},
      {"plugin:window|is_maximized", local, "other", false, "Command plugin:window|is_maximized not allowed by ACL"},
      {"plugin:window|is_maximized", remote, "main", false, "Command plugin:window|is_maximized not allowed by ACL"},
      {"plugin:opener|open_path", local, "main", false, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:nothing|at_all", local, "main", false, "Command plugin:nothing|at_all not allowed by ACL"},
      // Admitted, but no group or command of that name.
      {"plugin:tray|new", local, "main", false, "plugin tray not found"},
      {"plugin:event|unlisten", local, "main", false, "Command unlisten not found"},
      // Application commands: direct from local pages, refused from remote ones.
      {"hello", local, "main", true, "hi"},
      {"hello", remote, "main", false, "Command hello not allowed by ACL"},
      {"Hello", local, "main", false, "Command Hello not found"},
      {"window|is_maximized", local, "main", false, "Command window|is_maximized not found"},
      // The channel fetch is never refused, not even from a remote page.
      {"plugin:__channel__|fetch", remote, "main", false, "plugin __channel__ not found"},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.cmd, Json::object(), c.url, c.window);
    EXPECT_EQ(outcome.ok, c.ok) << c.cmd << " from " << c.url;
    EXPECT_EQ(outcome.value, c.value) << c.cmd << " from " << c.url;
  }
}

TEST_F(BridgeTest, ThrowingHandlerBecomesRejection) {
  GroupRegistry throwing;
  struct Throwing final : Group {
    std::string_view name() const override { return "menu"; }
    Result<void> initialize(const Json*, GroupHost&) override { return {}; }
    std::vector<std::string_view> commands() const override { return {"new"}; }
    void invoke(Call) override { throw std::runtime_error("handler blew up"); }
  };
  (void)throwing.add(std::make_unique<Throwing>());
  static constexpr AppCommand kThrowingTable[] = {{"greet", [](Call) { throw std::logic_error("table blew up"); }}};
  Bridge bridge(*authority_, throwing, kThrowingTable, kKey, {"ulmok"}, localAssetOrigin(false));
  for (auto [cmd, text] : {std::pair{"plugin:menu|new", "handler blew up"}, std::pair{"greet", "table blew up"}}) {
    Recorder recorder;
    bridge.handle(InvokeMessage{cmd, Json::object(), kKey}, {localAssetOrigin(false) + "/", "main", "main"},
                  recorder.responder());
    ASSERT_EQ(recorder.answers, 1) << cmd;
    EXPECT_FALSE(recorder.outcome->ok);
    EXPECT_EQ(recorder.outcome->value, text);
  }
}

TEST_F(BridgeTest, WrongInvocationKeyIsDroppedAndTheSecretNeverLogged) {
  Recorder recorder;
  {
    auto responder = recorder.responder();
    ::testing::internal::CaptureStderr();
    bridge_->handle(InvokeMessage{"hello", Json::object(), "forged-key"},
                    {localAssetOrigin(false) + "/", "main", "main"}, responder);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("forged-key"), std::string::npos);
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  }
  // Not even the last handle going away answers it.
  EXPECT_EQ(recorder.answers, 0);
}

TEST_F(BridgeTest, AFloodOfWrongKeysWritesFewShortLines) {
  const std::string key(10000, 'k');
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    bridge_->handle(InvokeMessage{std::string(5000, 'c'), Json::object(), key},
                    {localAssetOrigin(false) + "/", "main", "main"}, Responder([](Outcome) {}));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Ten lines a second (a slow run may reach a second interval).
  const auto lines = std::count(log.begin(), log.end(), '\n');
  EXPECT_GE(lines, 10);
  EXPECT_LE(lines, 20);
  EXPECT_LT(log.size(), static_cast<std::size_t>(lines) * 300u);
  EXPECT_NE(log.find("\"" + std::string(64, 'k') + "\"\u2026 (10000 bytes)"), std::string::npos);
}

TEST_F(BridgeTest, CallsFromFramesAreDroppedUnanswered) {
  Recorder recorder;
  {
    auto responder = recorder.responder();
    ::testing::internal::CaptureStderr();
    CallerInfo frame{localAssetOrigin(false) + "/", "main", "main"};
    frame.topFrame = false;
    bridge_->handle(InvokeMessage{"hello", Json::object(), kKey}, frame, responder);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("from a frame"), std::string::npos) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos);
  }
  EXPECT_EQ(recorder.answers, 0);
}

// The backends' entry: text in, one answer out.
TEST_F(BridgeTest, HandlesMessageTexts) {
  const CallerInfo local{localAssetOrigin(false) + "/", "main", "main"};
  const std::string key = kKey;
  struct Case {
    std::string text;
    bool ok;
    Json value;
  };
  const Case cases[] = {
      {R"({"cmd":"hello","key":")" + key + R"(","payload":{}})", true, "hi"},
      {R"({"cmd":"plugin:window|is_maximized","key":")" + key + R"(","bytes":"AAE="})", true,
       Json{{"command", "is_maximized"}, {"grants", 1}}},
      {"not json", false, std::string(kMalformedInvokeMessage)},
      {R"({"cmd":"hello"})", false, std::string(kMalformedInvokeMessage)},
      {R"({"cmd":"hello","key":")" + key + R"(","payload":{"a":})", false, std::string(kInvalidJsonText)},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    bridge_->handleMessage(c.text, local, recorder.responder());
    ASSERT_EQ(recorder.answers, 1) << c.text;
    EXPECT_EQ(recorder.outcome->ok, c.ok) << c.text;
    if (!c.value.is_null()) {
      EXPECT_EQ(recorder.outcome->value, c.value) << c.text;
    }
    if (!c.ok) {
      EXPECT_TRUE(recorder.outcome->value.is_string()) << c.text;
    }
  }
}

// Who sent a message and with which key is read from its start alone: a call
// that is dropped is dropped whatever follows, even text that is no JSON, and
// the page is told it may forget it.
TEST_F(BridgeTest, DropsFramesAndWrongKeysBeforeReadingThePayload) {
  const std::string junk = R"("payload":{"a":[1,2,)" + std::string(100000, '[') + "}";
  CallerInfo frame{localAssetOrigin(false) + "/", "main", "main"};
  frame.topFrame = false;
  const CallerInfo top{localAssetOrigin(false) + "/", "main", "main"};
  struct Case {
    std::string text;
    const CallerInfo* caller;
    bool dropped;
  };
  const Case cases[] = {
      {R"({"cmd":"hello","key":"wrong",)" + junk, &top, true},
      {R"({"cmd":"hello","key":")" + std::string(kKey) + R"(",)" + junk, &frame, true},
      {"not even a message", &frame, true},
      {R"({"cmd":"hello","key":")" + std::string(kKey) + R"(",)" + junk, &top, false},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    Recorder recorder;
    bridge_->handleMessage(c.text, *c.caller, recorder.responder());
    EXPECT_EQ(recorder.drops, c.dropped ? 1 : 0) << c.text.substr(0, 60);
    EXPECT_EQ(recorder.answers, c.dropped ? 0 : 1) << c.text.substr(0, 60);
  }
  (void)::testing::internal::GetCapturedStderr();
}

// A call is local only when the view's committed document is local too: a
// stamp that claims the local origin from a view showing a remote page is a
// document the view has left, and is refused as remote.
TEST_F(BridgeTest, JudgesALocalSenderByTheViewsCommittedDocument) {
  const std::string local = localAssetOrigin(false) + "/";
  const std::string remote = "https://example.com/";
  struct Case {
    std::string sender;
    std::optional<std::string> committed;
    bool admitted;
  };
  const Case cases[] = {
      {local, local, true},        {local, local + "other.html", true},
      {local, std::nullopt, true},  // a backend that tracks no commits
      {local, remote, false},      {local, "", false},
      {remote, local, false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    CallerInfo caller{c.sender, "main", "main"};
    caller.committedUrl = c.committed;
    bridge_->handle(InvokeMessage{"hello", Json::object(), kKey}, caller, recorder.responder());
    ASSERT_EQ(recorder.answers, 1);
    EXPECT_EQ(recorder.outcome->ok, c.admitted) << c.sender << " in " << c.committed.value_or("(none)");
    if (!c.admitted) {
      EXPECT_EQ(recorder.outcome->value, access::notAllowedByAcl("hello"));
    }
  }
}

// Into the local origin only from a local document, or as the first navigation.
TEST_F(BridgeTest, LetsOnlyLocalDocumentsNavigateIntoTheLocalOrigin) {
  const std::string local = localAssetOrigin(false) + "/";
  struct Case {
    std::string target;
    std::optional<std::string> committed;
    bool allowed;
  };
  const Case cases[] = {
      {local, std::nullopt, true},
      {local + "?a=1", local, true},
      {"https://example.com/", local, true},
      {"https://example.com/", "https://example.org/", true},
      {"about:blank", "https://example.org/", true},
      {local, "https://example.org/", false},
      {local + "index.html#x", "http://127.0.0.1:8000/", false},
      {local, "", false},
      {local, "about:blank", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge_->mayNavigate(c.target, c.committed), c.allowed)
        << c.target << " from " << c.committed.value_or("(none)");
  }
}

// A group written as a table: the table alone says what it has and runs it.
class TabledGroup final : public TableGroup<TabledGroup> {
 public:
  TabledGroup() : TableGroup(kCommands) {}
  std::string_view name() const override { return "webview"; }
  Result<void> initialize(const Json*, GroupHost&) override { return {}; }

 private:
  void first(Call call) { call.resolve("first:" + call.command()); }
  void second(Call call) { call.settle(Result<Json>(makeError("second failed"))); }
  static constexpr Command<TabledGroup> kCommands[] = {
      {"get_all_webviews", &TabledGroup::first},
      {"webview_size", &TabledGroup::second},
  };
};

TEST_F(BridgeTest, TableServicesAnswerFromTheirTable) {
  TabledGroup group;
  EXPECT_EQ(group.commands(), (std::vector<std::string_view>{"get_all_webviews", "webview_size"}));
  EXPECT_TRUE(group.handles("webview_size"));
  EXPECT_FALSE(group.handles("webview_position"));

  GroupRegistry registry;
  (void)registry.add(std::make_unique<TabledGroup>());
  Bridge bridge(*authority_, registry, {}, kKey, {}, localAssetOrigin(false));
  const CallerInfo local{localAssetOrigin(false) + "/", "main", "main"};
  const std::pair<std::string, Outcome> cases[] = {
      {"plugin:webview|get_all_webviews", Outcome{true, "first:get_all_webviews"}},
      {"plugin:webview|webview_size", Outcome{false, "second failed"}},
      // Admitted for the window, but not in the table.
      {"plugin:webview|webview_position", Outcome{false, "Command webview_position not found"}},
  };
  for (const auto& [cmd, expected] : cases) {
    Recorder recorder;
    bridge.handle(InvokeMessage{cmd, Json::object(), kKey}, local, recorder.responder());
    ASSERT_EQ(recorder.answers, 1) << cmd;
    EXPECT_EQ(recorder.outcome->ok, expected.ok) << cmd;
    EXPECT_EQ(recorder.outcome->value, expected.value) << cmd;
  }
}

// The bridge remembers how it judged the last few page URLs: every call must
// still be judged by its own URL, also when more URLs take turns than it
// remembers and when local and remote ones differ only slightly.
TEST_F(BridgeTest, EachCallIsJudgedByItsOwnUrlAcrossManyUrls) {
  const std::string origin = localAssetOrigin(false);
  const std::vector<std::pair<std::string, bool>> urls = {
      {origin + "/", true},          {"https://os.quintarvelox.com/", false},
      {origin + "/a.html", true},    {origin + ".example/", false},
      {origin + "/b.html#x", true},  {"https://os.quintarvelox.com/a.html", false},
      {"ulmok://elsewhere/", false},
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      // Forwards, then backwards, then every other one.
      const auto& [url, local] = urls[round == 1 ? urls.size() - 1 - i : round == 2 ? (i * 2) % urls.size() : i];
      const Outcome outcome = call("hello", Json::object(), url);
      EXPECT_EQ(outcome.ok, local) << url << " in round " << round;
      EXPECT_EQ(outcome.value, local ? Json("hi") : Json("Command hello not allowed by ACL")) << url;
    }
  }
}

// The reply text: short texts are written directly, everything else by the
// serializer; both must read the same to the page.
TEST(ReplyText, WritesEveryValueAsTheSerializerDoes) {
  struct Case {
    bool ok;
    std::string value;
    std::string text;
  };
  const Case texts[] = {
      {true, "Hello, Ada! You've been greeted from C++!",
       R"({"ok":true,"value":"Hello, Ada! You've been greeted from C++!"})"},
      {false, "Command x not found", R"({"ok":false,"value":"Command x not found"})"},
      {true, "", R"({"ok":true,"value":""})"},
      {true, "say \"hi\" </script>", R"({"ok":true,"value":"say \"hi\" </script>"})"},
      {true, "a\\b", R"({"ok":true,"value":"a\\b"})"},
      {true, "line\nnext\t\x01", R"({"ok":true,"value":"line\nnext\t\u0001"})"},
      {true, "\x7f~", "{\"ok\":true,\"value\":\"\x7f~\"}"},
      {true, "caf\xc3\xa9", "{\"ok\":true,\"value\":\"caf\xc3\xa9\"}"},
      // A broken UTF-8 sequence is replaced, never passed on.
      {true, "a\xff", "{\"ok\":true,\"value\":\"a\xef\xbf\xbd\"}"},
  };
  for (const auto& c : texts) EXPECT_EQ(replyText(Outcome{c.ok, Json(c.value)}), c.text) << c.text;
  EXPECT_EQ(replyText(Outcome{true, Json(42)}), R"({"ok":true,"value":42})");
  EXPECT_EQ(replyText(Outcome{true, Json(nullptr)}), R"({"ok":true,"value":null})");
  EXPECT_EQ(replyText(Outcome{true, Json::parse(R"({"a":[1,"x"]})")}), R"({"ok":true,"value":{"a":[1,"x"]}})");
}

TEST(Responder, AnswersExactlyOnceFromAnyThread) {
  std::atomic<int> answers{0};
  std::atomic<int> wins{0};
  {
    Responder responder([&](Outcome) { ++answers; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        if (i % 2 ? responder.resolve(i) : responder.reject("no")) ++wins;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(responder.answered());
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(wins, 1);
}

TEST(Responder, AbandonedCallIsRejected) {
  std::optional<Outcome> got;
  {
    Responder responder([&](Outcome o) { got = std::move(o); });
  }
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_TRUE(got->value.is_string());
}

TEST(DecodeInvokeMessage, ReadsRecordsBytesAndRefusesJunk) {
  auto record = decodeInvokeMessage(R"({"cmd":"greet","key":"k","payload":{"name":"Ada"}})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->cmd, "greet");
  EXPECT_EQ(record->key, "k");
  EXPECT_EQ(std::get<Json>(record->payload), (Json{{"name", "Ada"}}));

  auto bytes = decodeInvokeMessage(R"({"cmd":"greet","key":"k","bytes":"AAEC/w=="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1, 2, 255}));

  std::string deep = R"({"cmd":"greet","key":"k","payload":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  for (const std::string& junk :
       {std::string("not json"), std::string("[]"), std::string(R"({"key":"k"})"),
        std::string(R"({"cmd":"greet","key":"k"})"), std::string(R"({"key":"k","cmd":"greet","payload":{}})"),
        std::string(R"({"cmd":1,"key":"k"})"), std::string(R"({"cmd":"x"})"),
        std::string(R"({"cmd":"x","key":"k","bytes":"***"})"), deep}) {
    EXPECT_FALSE(decodeInvokeMessage(junk)) << junk.substr(0, 60);
  }
}

// Only messages in the page script's own shape are read; each must come out
// exactly as the general parser reads it. Whatever else is refused.
TEST(DecodeInvokeMessage, DirectReadingAgreesWithTheGeneralParser) {
  int accepted = 0;
  const auto same = [&accepted](const std::string& text) {
    const auto fast = decodeInvokeMessage(text);
    const auto general = decodeInvokeMessageGenerally(text);
    if (!fast) return;
    ++accepted;
    ASSERT_TRUE(general) << text;
    EXPECT_EQ(fast->cmd, general->cmd) << text;
    EXPECT_EQ(fast->key, general->key) << text;
    EXPECT_EQ(fast->payload, general->payload) << text;
  };
  const std::string nested127 = std::string(127, '[') + std::string(127, ']');
  const std::string nested128 = std::string(128, '[') + std::string(128, ']');
  const std::vector<std::string> texts = {
      R"({"cmd":"greet","key":"k","payload":{"name":"Ada"}})",
      R"({"cmd":"plugin:opener|open_url","key":"k","payload":{"url":"https://a/?q=\"x\""}})",
      R"({"cmd":"greet","key":"k","payload":null})",
      R"({"cmd":"greet","key":"k","payload":"text"} )",
      R"({"cmd":"greet","key":"k","payload": {"a": [1, 2.5, true]} })",
      R"({"cmd":"greet","key":"k","bytes":"AAEC/w=="})",
      R"({"cmd":"greet","key":"k","bytes":""})",
      R"({"cmd":"greet","key":"k","bytes":"AAE"})",
      R"({"cmd":"greet","key":"k","bytes":"AA\u0041C/w=="})",
      R"({"cmd":"gr\u0065et","key":"k","payload":{}})",
      R"({"cmd":"gr\"eet","key":"k\\","payload":{}})",
      "{\"cmd\":\"gr\xc3\xa9"
      "et\",\"key\":\"k\",\"payload\":{}}",
      "{\"cmd\":\"gr\xc3"
      "et\",\"key\":\"k\",\"payload\":{}}",
      "{\"cmd\":\"gr\tet\",\"key\":\"k\",\"payload\":{}}",
      R"({"id":1,"cmd":"greet","key":"k","payload":{}})",
      R"({"cmd":"greet","key":"k","payload":{},"cmd":"other"})",
      R"({"cmd":"greet","key":"k","payload":{}},"cmd":"other"})",
      R"({"cmd":"greet","key":"k","payload":{"a":1},"payload":{"b":2}})",
      R"({"cmd":"greet","key":"k","bytes":"AAEC","payload":{"b":2}})",
      R"({"cmd":"greet","key":"k","payload":})",
      R"({"cmd":"greet","key":"k","payload":{})",
      R"({"cmd":"greet","key":"k"})",
      R"({"key":"k","cmd":"greet","payload":{}})",
      R"({"cmd":"greet","key":"k","payload":{}}})",
      R"({"cmd":"greet","key":"k","payload":)" + nested127 + "}",
      R"({"cmd":"greet","key":"k","payload":)" + nested128 + "}",
  };
  for (const auto& text : texts) same(text);
  // The first three, the spaced payload, the two good byte strings, and the
  // payload nested as deep as a payload may be.
  EXPECT_EQ(accepted, 7);
  // Every prefix, and single bytes changed, of a message in the page's shape.
  const std::string message = R"({"cmd":"greet","key":"k0","payload":{"n":["A",1]}})";
  for (std::size_t n = 0; n <= message.size(); ++n) same(message.substr(0, n));
  for (std::size_t at = 0; at < message.size(); ++at) {
    for (const char c : std::string("{}[]\",:0a\\ \x01\x80")) {
      std::string changed = message;
      changed[at] = c;
      same(changed);
    }
  }
}

// A byte-order mark or a NUL byte in the payload: the JSON library alone would
// skip the first where the payload starts and stop reading at the second, so
// the direct reader would accept what the general parser refuses.
TEST(DecodeInvokeMessage, BothReadersRefuseByteOrderMarksAndNulBytes) {
  using namespace std::string_literals;
  const std::string head = R"({"cmd":"greet","key":"k","payload":)";
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& text :
       {head + bom + "{}}", head + " " + bom + "{}}", bom + head + "{}}", head + "{}\0,\"cmd\":\"other\"}"s,
        head + "{\"name\":\"Ada\"}\0}"s, head + "{}}\0"s, R"({"cmd":"greet","key":"k","payload":{}})"s + '\0',
        head + R"({"name":"\ud800"}})"}) {
    const auto direct = decodeInvokeMessage(text);
    const auto general = decodeInvokeMessageGenerally(text);
    ASSERT_FALSE(direct) << text;
    ASSERT_FALSE(general) << text;
    // One fixed text, never the library's own message.
    EXPECT_TRUE(direct.error() == kInvalidJsonText || direct.error() == kMalformedInvokeMessage) << text;
    EXPECT_EQ(general.error(), kInvalidJsonText) << text;
  }
  // Inside a string a U+FEFF is a character like any other, for both.
  const auto named = decodeInvokeMessage(head + R"({"name":")" + bom + R"("}})");
  ASSERT_TRUE(named);
  EXPECT_EQ(std::get<Json>(named->payload)["name"], bom);
}

}  // namespace
}  // namespace ulmok::shell
