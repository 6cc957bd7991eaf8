// The environment's options: the engine's argument line, the profile folder
// and the options object the engine reads them from; the text of a start-up
// failure; and creating the environment through a probe runtime.
#include "shell/win32/environment.hpp"

#include <gtest/gtest.h>

#include "shell/builtin/known_folders.hpp"
#include "shell/win32/setup_failure.hpp"
#include "support/wide_text.hpp"
#include "tests/win32/probe_runtime.hpp"

namespace ulmok::shell::win32 {
namespace {

TEST(BrowserArguments, FollowTheWindowsViewOptions) {
  config::WindowDefinition plain;
  EXPECT_EQ(browserArguments(plain),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");

  config::WindowDefinition own;
  own.extraBrowserArguments = "--lang=de";
  EXPECT_EQ(browserArguments(own), "--lang=de --autoplay-policy=no-user-gesture-required");

  config::WindowDefinition proxied;
  proxied.proxyAddress = parseUrl("http://127.0.0.1:8080");
  ASSERT_TRUE(proxied.proxyAddress);
  EXPECT_EQ(browserArguments(proxied),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required --proxy-server=http://127.0.0.1:8080/");
}

TEST(ProfileFolder, IsTheIdentifiersFolderInLocalApplicationData) {
  config::ApplicationSettings settings;
  settings.identifier = "com.quintarvelox.ulmok-os";
  config::WindowDefinition window;
  const std::string local = "C:\\Users\\u\\AppData\\Local";

  EXPECT_EQ(profileFolder(settings, window, local), L"C:\\Users\\u\\AppData\\Local\\com.quintarvelox.ulmok-os");
  EXPECT_EQ(profileFolder(settings, window, local + "\\"), L"C:\\Users\\u\\AppData\\Local\\com.quintarvelox.ulmok-os");
  // Unresolved: the engine's own default applies.
  EXPECT_EQ(profileFolder(settings, window, std::nullopt), std::nullopt);

  window.browserDataFolder = "D:\\Profiles\\ulmok";
  EXPECT_EQ(profileFolder(settings, window, local), L"D:\\Profiles\\ulmok");
}

// The overrides on top of the application's own profile folder and arguments.
TEST(EnvironmentRequest, OverridesReplaceTheProfileAndExtendTheArguments) {
  config::ApplicationSettings settings;
  settings.identifier = "com.quintarvelox.ulmok-os";
  settings.windows.emplace_back();
  settings.windows.front().extraBrowserArguments = "--lang=de";
  const std::string local = "C:\\Users\\u\\AppData\\Local";
  const std::wstring ownProfile = L"C:\\Users\\u\\AppData\\Local\\com.quintarvelox.ulmok-os";
  const std::wstring ownArguments = L"--lang=de --autoplay-policy=no-user-gesture-required";
  struct Case {
    const char* why;
    std::optional<std::wstring> userDataFolder;
    std::optional<std::wstring> browserArguments;
    std::optional<std::wstring> profile;
    std::wstring arguments;
  } const cases[] = {
      {"no overrides", std::nullopt, std::nullopt, ownProfile, ownArguments},
      {"an overriding profile folder", L"D:\\Managed", std::nullopt, L"D:\\Managed", ownArguments},
      {"overriding arguments come last", std::nullopt, L"--lang=fr --remote-debugging-port=9222", ownProfile,
       ownArguments + L" --lang=fr --remote-debugging-port=9222"},
  };
  for (const Case& c : cases) {
    LoaderOverrides overrides;
    overrides.userDataFolder = c.userDataFolder;
    overrides.browserArguments = c.browserArguments;
    const EnvironmentRequest request = environmentRequest(settings, overrides, local);
    EXPECT_EQ(request.profileFolder, c.profile) << c.why;
    EXPECT_EQ(request.arguments, c.arguments) << c.why;
  }
}

std::wstring taken(LPWSTR text) {
  std::wstring copy = text != nullptr ? text : L"(null)";
  CoTaskMemFree(text);
  return copy;
}

TEST(EnvironmentOptions, HandTheEngineTheArgumentLineAndNoLaterVersions) {
  const auto owner = newEnvironmentOptions(L"--a --b");
  ICoreWebView2EnvironmentOptions* options = owner.get();
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(taken(text), L"--a --b");
  // Unset: null, so that the engine follows the system's language.
  text = reinterpret_cast<LPWSTR>(1);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(options->put_Language(L"de-DE"), S_OK);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(taken(text), L"de-DE");
  ASSERT_EQ(options->put_Language(nullptr), S_OK);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(taken(text), kTargetCompatibleBrowserVersion);
  BOOL signOn = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&signOn), S_OK);
  EXPECT_FALSE(signOn);

  void* same = nullptr;
  ASSERT_EQ(options->QueryInterface(ICoreWebView2EnvironmentOptions::kIid, &same), S_OK);
  EXPECT_EQ(same, options);
  options->Release();
  // A later options version (the engine asks for these) is not offered.
  constexpr IID laterVersion = interfaceId("ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2");
  void* later = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(laterVersion, &later), E_NOINTERFACE);
  EXPECT_EQ(later, nullptr);
  // Only the owner's reference is left.
  options->AddRef();
  EXPECT_EQ(options->Release(), 1u);
}

TEST(DescribeResult, GivesTheNumberAndTheSystemsText) {
  const std::string text = describeResult(E_ACCESSDENIED);
  EXPECT_EQ(text.rfind("0x80070005 ", 0), 0u) << text;
  EXPECT_GT(text.size(), 11u) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(describeResult(static_cast<HRESULT>(0xA0FF1234)), "0xA0FF1234");
}

// The loader and the environment's creation against the probe runtime,
// found as a fixed-version folder "probe-runtime" below this executable's.
class ProbeRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    SetEnvironmentVariableW(kRuntimeFolderVariable, L"probe-runtime");
    runtime_ = findRuntime(systemRuntimeSearch());
    ASSERT_TRUE(runtime_);
    // The same module the loader uses: loading it again only counts up.
    HMODULE probe = LoadLibraryW(runtime_->clientLibrary.c_str());
    ASSERT_NE(probe, nullptr);
    settings_ =
        reinterpret_cast<ProbeSettingsFunction>(reinterpret_cast<void*>(GetProcAddress(probe, "probeSettings")))();
    record_ = reinterpret_cast<ProbeRecordFunction>(reinterpret_cast<void*>(GetProcAddress(probe, "probeRecord")))();
    *settings_ = ProbeSettings{};
    *record_ = ProbeRecord{};
    settingsForApp_.identifier = "com.quintarvelox.ulmok-os";
    settingsForApp_.windows.emplace_back();
  }
  void TearDown() override {
    SetEnvironmentVariableW(kRuntimeFolderVariable, nullptr);
    CoUninitialize();
  }

  std::optional<RuntimeLocation> runtime_;
  ProbeSettings* settings_ = nullptr;
  ProbeRecord* record_ = nullptr;
  config::ApplicationSettings settingsForApp_;
};

TEST_F(ProbeRuntime, IsFoundThroughTheRelativeFolderVariable) {
  EXPECT_EQ(runtime_->kind, RuntimeKind::FixedVersion);
  const std::wstring tail = L"\\probe-runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  ASSERT_GT(runtime_->clientLibrary.size(), tail.size());
  EXPECT_EQ(runtime_->clientLibrary.substr(runtime_->clientLibrary.size() - tail.size()), tail);
}

TEST_F(ProbeRuntime, TheEntryGetsTheRuntimeKindProfileFolderAndArgumentLine) {
  const auto environment = createEnvironmentOrExit(settingsForApp_);
  ASSERT_TRUE(environment);
  EXPECT_EQ(record_->calls, 1);
  EXPECT_TRUE(record_->checkRunningInstance);
  EXPECT_EQ(record_->kind, static_cast<int>(RuntimeKind::FixedVersion));
  ASSERT_TRUE(record_->hadUserDataFolder);
  const auto local = paths::knownFolder(paths::KnownFolder::LocalAppData);
  ASSERT_TRUE(local);
  EXPECT_EQ(std::wstring(record_->userDataFolder), widen(*local + "\\com.quintarvelox.ulmok-os"));
  EXPECT_EQ(std::wstring(record_->arguments), widen(browserArguments(settingsForApp_.windows.front())));
}

TEST_F(ProbeRuntime, WaitsForAnAnswerThatComesThroughTheMessageLoop) {
  settings_->answerLater = true;
  const auto environment = createEnvironmentOrExit(settingsForApp_);
  EXPECT_TRUE(environment);
  EXPECT_EQ(record_->calls, 1);
}

TEST_F(ProbeRuntime, TriesOnceMoreAfterAFailedCreation) {
  settings_->failuresBeforeSuccess = 1;
  settings_->failure = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const auto environment = createEnvironmentOrExit(settingsForApp_);
  EXPECT_TRUE(environment);
  EXPECT_EQ(record_->calls, 2);
}

TEST_F(ProbeRuntime, APersistentFailureEndsStartUpWithItsNumberAndText) {
  settings_->failuresBeforeSuccess = 2;
  settings_->failure = E_ACCESSDENIED;
  EXPECT_EXIT(createEnvironmentOrExit(settingsForApp_), ::testing::ExitedWithCode(101),
              "Failed to setup app: 0x80070005 \\w+");
}

}  // namespace
}  // namespace ulmok::shell::win32
