// The GTK backend with an application of the test's own making: answers that
// come back from worker threads, the end of the loop when the window closes,
// and the fatal refusals (wrong thread, no display, a window that cannot be
// set up). Needs an X display: CTest runs it under xvfb-run.
#include "shell/gtk/gtk_backend.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "content/icon/window_icon.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/worker_pool.hpp"
#include "support/glob.hpp"
#include "tests/content/test_store.hpp"
#include "tests/shell/later_service.hpp"

namespace ulmok::shell::gtk {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPage = "<!doctype html><html><body><p>backend test</p></body></html>";

using test_support::LaterService;

config::WindowDefinition testWindow() {
  config::WindowDefinition window;
  window.windowLabel = "main";
  window.titleText = "Backend test";
  window.startAddress = config::classifyStartAddress("ulmok://localhost/");
  window.initialWidth = 640;
  window.initialHeight = 480;
  return window;
}

access::AccessList admitLaterEcho() {
  access::AccessList list;
  access::CommandGrant grant;
  grant.windows.push_back(*GlobPattern::compile("main"));
  list.allowed[std::string(LaterService::kEchoKey)].push_back(grant);
  return list;
}

// Owns the store the context's assets view; one per test, never moved.
struct TestApplication {
  content::testing::TestStore store{content::testing::TestStore::filesOf({{"/index.html", std::string(kPage)}})};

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
    builder.addService(std::make_unique<LaterService>());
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
      root_ = inherited;
    } else {
      root_ = std::filesystem::temp_directory_path() / ("ulmok-backend-test-" + std::to_string(::getpid()));
      owner_ = true;
      setenv("ULMOK_BACKEND_TEST_ROOT", root_.c_str(), 1);
    }
    const auto root = root_;
    std::filesystem::create_directories(root);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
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
    static constexpr std::string_view kScript =
        "return JSON.stringify(await window.__ulmokBridge.invoke('plugin:later|echo', {value: 42}));";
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
          if (value) {
            *pending->result = textOf(GChars(jsc_value_to_string(value.get())));
          } else {
            *pending->result = "error: " + error.message();
          }
          gtk_widget_destroy(GTK_WIDGET(pending->window));
          delete pending;
        },
        new Pending{&result, window});
  };
  GtkBackend backend(std::move(options));
  EXPECT_EQ(app->run(backend), 0);
  EXPECT_EQ(result, R"({"echo":{"value":42}})");
  // Answered on a worker, delivered through the loop of this, the UI thread.
  EXPECT_NE(LaterService::answeredOn.load(), std::this_thread::get_id());
}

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

}  // namespace
}  // namespace ulmok::shell::gtk
