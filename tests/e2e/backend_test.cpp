// The GTK backend with an application of the test's own making: answers that
// come back from worker threads, the end of the loop when the window closes,
// and the fatal refusals (wrong thread, no display, a window that cannot be
// set up). Needs an X display: CTest runs it under xvfb-run.
#include "shell/gtk/gtk_backend.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "content/icon/window_icon.hpp"
#include "shell/app.hpp"
#include "shell/gtk/extension_folder.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/worker_pool.hpp"
#include "support/glob.hpp"
#include "tests/content/test_store.hpp"
#include "tests/shell/later_group.hpp"

namespace ulmok::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the real GTK backend on a one-page application and checks how the folder of the web
// extension is accepted. The fixture first points the process at folders of its own, then each
// test builds an application and runs it until the loop ends or the process exits. Fatal refusals
// run in a child process, whose exit code and error text are compared. The extension tests at the
// end open no window: they call the folder functions directly on files laid out for them or on the
// build's output.
constexpr std::string_view kPage = "<!doctype html><html><body><p>backend test</p></body></html>";

using test_support::LaterGroup;

// The label must match the pattern in the grant below, since the echo command is admitted by
// window label.
config::WindowDefinition testWindow() {
  config::WindowDefinition window;
  window.windowLabel = "main";
  window.titleText = "Backend test";
  window.startAddress = config::classifyStartAddress("ulmok://localhost/");
  window.initialWidth = 640;
  window.initialHeight = 480;
  return window;
}

// Admits the one command that the page calls, for the window "main" alone.
access::AccessList admitLaterEcho() {
  access::AccessList list;
  access::CommandGrant grant;
  grant.windows.push_back(*GlobPattern::compile("main"));
  list.allowed[std::string(LaterGroup::kEchoKey)].push_back(grant);
  return list;
}

// Owns the store the context's assets view; one per test, never moved.
struct TestApplication {
  // Tests declare this object before the application built from it, so it is destroyed after it
  // and the views into the table stay valid.
  content::testing::TestStore store{content::testing::TestStore::filesOf({{"/index.html", std::string(kPage)}})};

  // The identifier is a parameter so that a test can pass an empty one. A failed build is recorded
  // and gives null without ending the test, so a caller that goes on must check the result.
  std::unique_ptr<App> build(std::string identifier = "com.example.backend-test") {
    config::ApplicationSettings settings;
    settings.identifier = std::move(identifier);
    settings.windows.push_back(testWindow());
    ApplicationContext context{.settings = std::move(settings),
                               .identity = {},
                               .manifests = {},
                               .authority = std::make_unique<access::AccessAuthority>(admitLaterEcho()),
                               .assets = store.store(),
                               .defaultWindowIcon = content::defaultWindowIcon()};
    Builder builder;
    builder.addGroup(std::make_unique<LaterGroup>());
    auto app = builder.build(std::move(context));
    EXPECT_TRUE(app) << (app ? "" : app.error());
    return app ? std::move(*app) : nullptr;
  }
};

class GtkBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Fresh per-user folders for the run; death tests' children (new
    // processes of this program) inherit them through the environment.
    if (const char* inherited = std::getenv("ULMOK_BACKEND_TEST_ROOT")) {
      // A child takes over its parent's folder and leaves owner_ false, so it does not delete what
      // the parent still uses.
      root_ = inherited;
    } else {
      // The process id keeps runs at the same time apart.
      root_ = std::filesystem::temp_directory_path() / ("ulmok-backend-test-" + std::to_string(::getpid()));
      owner_ = true;
      setenv("ULMOK_BACKEND_TEST_ROOT", root_.c_str(), 1);
    }
    const auto root = root_;
    std::filesystem::create_directories(root);
    // The folders must be set before the first window is made: GLib reads these variables once and
    // keeps the answer.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // Keeps the run away from the session bus of the user; the next variable stops GTK from
    // loading its accessibility bridge, which works over a bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // In this style a death test starts the program afresh instead of going on from a fork, which
    // would copy only the calling thread and lose the engine's and the workers'. The child
    // therefore passes through this set-up again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  static void TearDownTestSuite() {
    if (owner_) std::filesystem::remove_all(root_);
  }

  static inline std::filesystem::path root_;
  static inline bool owner_ = false;
};

TEST_F(GtkBackendTest, AnswerFromAWorkerThreadReachesThePageAndClosingTheWindowEndsTheLoopWithZero) {
  TestApplication application;
  auto app = application.build();
  ASSERT_TRUE(app);
  std::string result;
  GtkBackendOptions options;
  options.onFirstLoad = [&result](GtkWindow* window, WebKitWebView* view) {
    // The text is the body of an async function, so it may await and return. Turning the reply
    // into a string in the page lets the test compare it exactly.
    static constexpr std::string_view kScript =
        "return JSON.stringify(await window.__ulmokBridge.invoke('plugin:later|echo', {value: 42}));";
    // Lives on the heap because the callback gets a single pointer and runs after the function
    // that started the script has returned.
    struct Pending {
      std::string* result;
      GtkWindow* window;
    };
    webkit_web_view_call_async_javascript_function(
        view, kScript.data(), static_cast<gssize>(kScript.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* done, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          GErrorPtr error;
          const auto value = GObjectPtr<JSCValue>::adopt(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), done, error.out()));
          // A null value means that the script failed. Its error goes into the result, so the
          // comparison after the loop shows the reason.
          if (value) {
            *pending->result = textOf(GChars(jsc_value_to_string(value.get())));
          } else {
            *pending->result = "error: " + error.message();
          }
          // Ends the loop in which run is waiting. Both outcomes come through here; if a failed
          // script skipped it, the test would hang.
          gtk_widget_destroy(GTK_WIDGET(pending->window));
          delete pending;
        },
        new Pending{&result, window});
  };
  GtkBackend backend(std::move(options));
  // Blocks until the window is gone, which is why the callbacks may refer to the local result.
  EXPECT_EQ(app->run(backend), 0);
  EXPECT_EQ(result, R"({"echo":{"value":42}})");
  // Answered on a worker, delivered through the loop of this, the UI thread.
  EXPECT_NE(LaterGroup::answeredOn.load(), std::this_thread::get_id());
}

// The application and the backend are made on the main thread and only run is called elsewhere, so
// the refusal must come from run. It ends the whole child process, and the join does not return.
TEST_F(GtkBackendTest, RunOffTheMainThreadIsRefusedFatally) {
  EXPECT_EXIT(
      {
        TestApplication application;
        auto app = application.build();
        GtkBackend backend;
        std::thread other([&] { app->run(backend); });
        other.join();
      },
      ::testing::ExitedWithCode(101), "must be created on the main thread");
}

// The variables are removed in the child alone, so later tests keep their display. Both must go,
// since GTK could otherwise connect through the one left.
TEST_F(GtkBackendTest, NoDisplayIsFatal) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        TestApplication application;
        auto app = application.build();
        GtkBackend backend;
        app->run(backend);
      },
      ::testing::ExitedWithCode(101), "Failed to setup app: no display");
}

// The build accepts the empty identifier, and the refusal comes once the backend sets up the
// window. The "^" ties the message to the start of the error output, so the reason must be the
// first thing printed.
TEST_F(GtkBackendTest, AWindowThatCannotBeSetUpIsFatalWithTheReason) {
  EXPECT_EXIT(
      {
        TestApplication application;
        auto app = application.build("");
        GtkBackend backend;
        app->run(backend);
      },
      ::testing::ExitedWithCode(101), "^Failed to setup app: the application has no identifier");
}

// The engine runs every module in the folder it is given: a folder is handed
// over only when no one but the user and root can change what it holds.
TEST(WebExtensionFolder, OnlyAFolderNoOneElseCanChange) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X in place, so it needs a string that can be written to; the path is
  // taken from it afterwards.
  std::string pattern = (fs::temp_directory_path() / "ulmok-extension-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  const fs::path module = ULMOK_WEB_EXTENSION_FILE;
  constexpr uid_t kSomeoneElse = 65534;
  // A failed assertion in this helper leaves only the helper: the case goes on, but the test is
  // marked as failed.
  const auto chmodTo = [](const fs::path& path, unsigned mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; };
  // Changes a link itself rather than its target, and the group id -1 leaves the group as it is.
  const auto chownTo = [](const fs::path& path, uid_t owner) {
    ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
  };
  using Change = std::function<void(const fs::path& above, const fs::path& folder, fs::path& lookIn)>;
  // What the refusal names: the folder above the extension's, that folder,
  // the module, or the link looked in.
  enum class At { Above, Folder, Module, Link };
  struct Case {
    const char* what;
    // Changes the layout <above>/extension/<module> made for the case; may
    // name another folder to look in.
    Change change;
    const char* why;  // nullptr: the folder is used
    At at = At::Folder;
    bool asRoot = false;  // gives files to another user
  };
  const char* const changeable = "another user can change it";
  // The two rows with mode 01777 differ on purpose. On the folder above, the sticky bit stops
  // others from renaming or removing a folder they do not own, so it is accepted. On the
  // extension's folder it would still let anyone add a module, so that is refused.
  const std::vector<Case> cases = {
      {"as built", [](auto&, auto&, auto&) {}, nullptr},
      {"reached through ..", [](auto& a, auto&, auto& look) { look = a / "extension/../extension"; }, nullptr},
      {"folder writable by its group", [&](auto&, auto& f, auto&) { chmodTo(f, 0775); }, changeable},
      {"folder writable by all", [&](auto&, auto& f, auto&) { chmodTo(f, 0757); }, changeable},
      {"folder writable by all, renames by owners only", [&](auto&, auto& f, auto&) { chmodTo(f, 01777); }, changeable},
      {"folder above writable by all", [&](auto& a, auto&, auto&) { chmodTo(a, 0777); }, changeable, At::Above},
      {"folder above writable by all, renames by owners only", [&](auto& a, auto&, auto&) { chmodTo(a, 01777); },
       nullptr},
      {"folder of another user", [&](auto&, auto& f, auto&) { chownTo(f, kSomeoneElse); }, changeable, At::Folder,
       true},
      {"folder above of another user", [&](auto& a, auto&, auto&) { chownTo(a, kSomeoneElse); }, changeable, At::Above,
       true},
      {"module of another user", [&](auto&, auto& f, auto&) { chownTo(f / module, kSomeoneElse); }, changeable,
       At::Module, true},
      {"module writable by all", [&](auto&, auto& f, auto&) { chmodTo(f / module, 0646); }, changeable, At::Module},
      {"module is a link",
       [&](auto& a, auto& f, auto&) {
         // The link leads to the same good file, so the refusal can only be about the link.
         fs::rename(f / module, a / module);
         fs::create_symlink(a / module, f / module);
       },
       "a link", At::Module},
      {"module is a folder",
       [&](auto&, auto& f, auto&) {
         fs::remove(f / module);
         fs::create_directory(f / module);
       },
       "not a file", At::Module},
      {"module missing", [&](auto&, auto& f, auto&) { fs::remove(f / module); }, "No such file or directory",
       At::Module},
      {"folder missing", [&](auto&, auto& f, auto&) { fs::remove_all(f); }, "No such file or directory"},
      {"folder is a file",
       [&](auto&, auto& f, auto&) {
         fs::remove_all(f);
         std::fclose(std::fopen(f.c_str(), "w"));
       },
       "not a folder"},
      {"folder is a link to a good folder",
       [&](auto& a, auto& f, auto& look) { fs::create_directory_symlink(f, look = a / "link"); }, "a link", At::Link},
  };
  // Each case that runs gets a numbered folder of its own, so changed modes and owners do not
  // reach the next one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && ::geteuid() != 0) continue;  // only root can give files away
    const fs::path above = scratch / std::to_string(n++);
    const fs::path folder = above / "extension";
    fs::create_directories(folder);
    // Modes are set explicitly because the umask shapes what creation gives: with 0002 the folder
    // would be 0775, which is one of the refused cases.
    chmodTo(above, 0755);
    chmodTo(folder, 0755);
    std::FILE* file = std::fopen((folder / module).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    chmodTo(folder / module, 0644);
    // Starts as the plain folder; a change may replace it, as the cases with ".." and with a link
    // do.
    fs::path lookIn = folder;
    c.change(above, folder, lookIn);
    const auto checked = checkedExtensionFolder(lookIn.string());
    if (c.why == nullptr) {
      ASSERT_TRUE(checked) << checked.error();
      // The answer is the plain path even when the folder was reached through "..", so
      // "extension/../extension" comes back as "extension".
      EXPECT_EQ(*checked, folder.string());
      continue;
    }
    // The order must follow the enum At, whose value is the index. For the world-writable folder
    // above, case 5, the expected text is that folder's path ending in "/5", then ": another user
    // can change it".
    const fs::path named[] = {above, folder, folder / module, above / "link"};
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), named[static_cast<int>(c.at)].string() + ": " + c.why);
  }
  fs::remove_all(scratch);
}

// Tests run from the build tree: they find the extension in its output
// folder, which holds that module alone, when the build allows a fallback.
TEST(WebExtensionFolder, FromTheBuildTreeOnlyWhereTheBuildAllowsIt) {
  const std::string_view built = ULMOK_WEB_EXTENSION_BUILD_DIR;
  const auto found = webExtensionFolder();
  // An empty build folder means that this build has no fallback. Only the start of the message is
  // compared, since the rest depends on the machine.
  if (built.empty()) {
    ASSERT_FALSE(found);
    EXPECT_TRUE(
        found.error().starts_with("the web extension " ULMOK_WEB_EXTENSION_FILE " is missing or unsafe to load"))
        << found.error();
    return;
  }
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, built);
  std::vector<std::string> held;
  // Collects every entry, so a stray file beside the module makes the comparison below fail.
  for (const auto& entry : std::filesystem::directory_iterator(built)) held.push_back(entry.path().filename());
  EXPECT_EQ(held, std::vector<std::string>{ULMOK_WEB_EXTENSION_FILE});
}

}  // namespace
}  // namespace ulmok::shell::gtk
