// Finding the runtime through a fake registry, file system and environment:
// the order of the search, what counts as a runtime, the overrides of the
// variables and policy values and their precedence; then loading a library
// that is missing or is not a runtime.
#include "shell/win32/runtime_loader.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace ulmok::shell::win32 {
namespace {

const std::wstring kRuntimeKey =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring kBetaKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr REGSAM kView32 = KEY_WOW64_32KEY;
constexpr REGSAM kView64 = KEY_WOW64_64KEY;

class FakeSystem final : public RuntimeSearchSystem {
 public:
  // Registers a runtime folder under `key`; its client library exists unless told otherwise.
  FakeSystem& install(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& folder,
                      bool withLibrary = true) {
    registry_[{root, key, L"EBWebView", view}] = folder;
    if (withLibrary) files_.insert(library(folder));
    return *this;
  }
  // The runtime-folder variable.
  FakeSystem& variable(const std::wstring& value) { return variable(kRuntimeFolderVariable, value); }
  FakeSystem& variable(const std::wstring& name, const std::wstring& value) {
    variables_[name] = value;
    return *this;
  }
  // A policy value `name` of `policy` (e.g. "BrowserExecutableFolder"); policies are not redirected.
  FakeSystem& policy(HKEY root, const std::wstring& policy, const std::wstring& name, const std::wstring& value) {
    registry_[{root, std::wstring(kPolicyKey) + policy, name, KEY_WOW64_64KEY}] = value;
    return *this;
  }
  FakeSystem& userModelId(const std::wstring& id) {
    userModelId_ = id;
    return *this;
  }
  FakeSystem& file(const std::wstring& path) {
    files_.insert(path);
    return *this;
  }

  static std::wstring library(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  }

  std::optional<std::wstring> registryString(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                             REGSAM view) const override {
    const auto found = registry_.find({root, subKey, name, view});
    if (found == registry_.end()) return std::nullopt;
    return found->second;
  }
  bool fileExists(const std::wstring& path) const override { return files_.count(path) > 0; }
  std::optional<std::wstring> environmentVariable(const wchar_t* name) const override {
    const auto found = variables_.find(name);
    if (found == variables_.end()) return std::nullopt;
    return found->second;
  }
  std::wstring executableFolder() const override { return L"C:\\Apps\\Ulmok"; }
  std::wstring executableName() const override { return L"ulmok-os.exe"; }
  std::optional<std::wstring> applicationUserModelId() const override { return userModelId_; }

 private:
  std::map<std::tuple<HKEY, std::wstring, std::wstring, REGSAM>, std::wstring> registry_;
  std::set<std::wstring> files_;
  std::map<std::wstring, std::wstring> variables_;
  std::optional<std::wstring> userModelId_;
};

const std::wstring kUserFolder = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::wstring kMachineFolder = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\121.0.2277.83";

TEST(RuntimeVersion, ParsesExactlyFourDecimalParts) {
  struct Case {
    const wchar_t* text;
    std::optional<RuntimeVersion> expected;
  } const cases[] = {
      {L"120.0.2210.91", RuntimeVersion{{120, 0, 2210, 91}}},
      {L"86.0.616.0", RuntimeVersion{{86, 0, 616, 0}}},
      {L"4294967295.0.0.1", RuntimeVersion{{4294967295u, 0, 0, 1}}},
      {L"4294967296.0.0.1", std::nullopt},
      {L"120.0.2210", std::nullopt},
      {L"120.0.2210.91.1", std::nullopt},
      {L"120..2210.91", std::nullopt},
      {L"120.0.2210.91 ", std::nullopt},
      {L" 120.0.2210.91", std::nullopt},
      {L"120.0.2210.9a", std::nullopt},
      {L"-1.0.0.0", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseRuntimeVersion(c.text), c.expected) << std::string(c.text, c.text + std::wcslen(c.text));
  }
}

TEST(RuntimeVersion, OrdersPartByPart) {
  EXPECT_LT((RuntimeVersion{{86, 0, 615, 99}}), kMinimumRuntimeVersion);
  EXPECT_GT((RuntimeVersion{{87, 0, 0, 0}}), kMinimumRuntimeVersion);
  EXPECT_GT((RuntimeVersion{{86, 0, 616, 1}}), kMinimumRuntimeVersion);
  EXPECT_EQ((RuntimeVersion{{86, 0, 616, 0}}), kMinimumRuntimeVersion);
}

TEST(FindRuntime, NothingInstalledAndNoFolderMeansNoRuntime) { EXPECT_FALSE(findRuntime(FakeSystem())); }

TEST(FindRuntime, TheMachinesRuntimeComesBeforeTheUsers) {
  FakeSystem system;
  system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder)
      .install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, kMachineFolder);
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kMachineFolder));
  EXPECT_EQ(runtime->kind, RuntimeKind::Installed);
  EXPECT_EQ(runtime->version, (RuntimeVersion{{121, 0, 2277, 83}}));
}

TEST(FindRuntime, TheUsersRuntimeIsFoundWhenTheMachineHasNone) {
  FakeSystem system;
  system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder);
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kUserFolder));
}

TEST(FindRuntime, TheMachinesRuntimeIsFoundInEitherRegistryView) {
  for (REGSAM view : {kView32, kView64}) {
    FakeSystem system;
    system.install(HKEY_LOCAL_MACHINE, kRuntimeKey, view, kMachineFolder);
    const auto runtime = findRuntime(system);
    ASSERT_TRUE(runtime) << view;
    EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kMachineFolder));
  }
}

TEST(FindRuntime, SkipsCandidatesThatAreNotUsableRuntimes) {
  struct Case {
    const char* why;
    std::wstring machineFolder;
    bool withLibrary;
  } const cases[] = {
      {"client library missing", kMachineFolder, false},
      {"older than the oldest usable runtime", L"C:\\Program Files\\EdgeWebView\\Application\\85.0.564.70", true},
      {"folder name is not a version", L"C:\\Program Files\\EdgeWebView\\Application\\current", true},
      {"empty value", L"", true},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, c.machineFolder, c.withLibrary)
        .install(HKEY_CURRENT_USER, kRuntimeKey, kView64, kUserFolder);
    const auto runtime = findRuntime(system);
    ASSERT_TRUE(runtime) << c.why;
    EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kUserFolder)) << c.why;
  }
}

TEST(FindRuntime, ReadsAFolderWithATrailingSeparator) {
  FakeSystem system;
  system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder + L"\\");
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kUserFolder));
}

TEST(FindRuntime, TheRuntimeChannelComesBeforePreviewChannels) {
  const std::wstring betaFolder = L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\122.0.2365.16";
  FakeSystem both;
  both.install(HKEY_CURRENT_USER, kBetaKey, kView32, betaFolder)
      .install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, kMachineFolder);
  ASSERT_TRUE(findRuntime(both));
  EXPECT_EQ(findRuntime(both)->clientLibrary, FakeSystem::library(kMachineFolder));

  FakeSystem previewOnly;
  previewOnly.install(HKEY_CURRENT_USER, kBetaKey, kView32, betaFolder);
  ASSERT_TRUE(findRuntime(previewOnly));
  EXPECT_EQ(findRuntime(previewOnly)->clientLibrary, FakeSystem::library(betaFolder));
}

TEST(FindRuntime, TheFolderVariableDecidesAloneWhenSet) {
  struct Case {
    const char* why;
    std::wstring variable;
    std::wstring library;  // empty: no runtime
  } const cases[] = {
      {"absolute folder", L"D:\\Runtime\\Fixed", L"D:\\Runtime\\Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"absolute folder with a trailing separator", L"D:\\Runtime\\Fixed\\",
       L"D:\\Runtime\\Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"network folder", L"\\\\server\\share\\Fixed",
       L"\\\\server\\share\\Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"relative folder: below the executable's", L"Runtime",
       L"C:\\Apps\\Ulmok\\Runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"drive-relative text counts as relative", L"D:Runtime",
       L"C:\\Apps\\Ulmok\\D:Runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder).variable(c.variable).file(c.library);
    const auto runtime = findRuntime(system);
    ASSERT_TRUE(runtime) << c.why;
    EXPECT_EQ(runtime->clientLibrary, c.library) << c.why;
    EXPECT_EQ(runtime->kind, RuntimeKind::FixedVersion) << c.why;
    EXPECT_FALSE(runtime->version) << c.why;
  }
}

TEST(FindRuntime, AFolderWithoutARuntimeMeansNoneEvenWhenOneIsInstalled) {
  FakeSystem system;
  system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder).variable(L"D:\\Empty");
  EXPECT_FALSE(findRuntime(system));
}

TEST(FindRuntime, AnEmptyFolderVariableIsIgnored) {
  FakeSystem system;
  system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder).variable(L"");
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->kind, RuntimeKind::Installed);
}

const std::wstring kDevKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
const std::wstring kCanaryKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

TEST(ReleaseChannels, ParseAsTheListOfChannelNumbers) {
  struct Case {
    const wchar_t* text;
    unsigned mask;
  } const cases[] = {
      {L"0", 0x1}, {L"0,2", 0x5}, {L"2,0", 0x5}, {L" 3 , 1 ", 0xA}, {L"0,1,2,3", 0xF},
      {L"7", 0x1}, {L"x,3", 0x9}, {L"", 0x1},    {L"3,,", 0x9},     {L"12", 0x1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseReleaseChannels(c.text), c.mask) << std::string(c.text, c.text + std::wcslen(c.text));
  }
}

// One installed runtime per channel (the runtime itself for the machine, the
// previews for the user): which one the channel overrides pick.
TEST(FindRuntime, TheChannelOverridesChooseAndOrderTheChannels) {
  const std::wstring stable = kMachineFolder;
  const std::wstring beta = L"C:\\Users\\u\\Beta\\Application\\122.0.2365.16";
  const std::wstring dev = L"C:\\Users\\u\\Dev\\Application\\123.0.2400.1";
  const std::wstring canary = L"C:\\Users\\u\\Canary\\Application\\124.0.2450.0";
  struct Case {
    const char* why;
    unsigned channels;
    bool leastStableFirst;
    std::wstring expected;  // empty: none
  } const cases[] = {
      {"default: most stable first", kAllReleaseChannels, false, stable},
      {"least stable first", kAllReleaseChannels, true, canary},
      {"only the previews", 0xE, false, beta},
      {"dev and the runtime, least stable first", 0x5, true, dev},
      {"a channel that is not installed", 0x8, false, L""},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, stable)
        .install(HKEY_CURRENT_USER, kBetaKey, kView32, beta)
        .install(HKEY_CURRENT_USER, kDevKey, kView32, dev);
    // The one case that expects nothing has no canary installed.
    if (!c.expected.empty()) system.install(HKEY_CURRENT_USER, kCanaryKey, kView32, canary);
    LoaderOverrides overrides;
    overrides.releaseChannels = c.channels;
    overrides.leastStableFirst = c.leastStableFirst;
    const auto runtime = findRuntime(system, overrides);
    if (c.expected.empty()) {
      EXPECT_FALSE(runtime) << c.why;
      continue;
    }
    ASSERT_TRUE(runtime) << c.why;
    EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(c.expected)) << c.why;
  }
}

// Where each override comes from: the variable over any policy value, the
// machine's policy over the user's, the user model id's value over the
// executable's over "*"; "*" never names a profile folder.
TEST(ReadOverrides, FollowThePrecedenceOfVariablesAndPolicyValues) {
  const std::wstring folder = L"BrowserExecutableFolder";
  struct Case {
    const char* why;
    std::function<void(FakeSystem&)> arrange;
    std::optional<std::wstring> runtimeFolder;
  } const cases[] = {
      {"nothing set", [](FakeSystem&) {}, std::nullopt},
      {"a policy for every application", [&](FakeSystem& s) { s.policy(HKEY_CURRENT_USER, folder, L"*", L"D:\\All"); },
       L"D:\\All"},
      {"the machine's policy over the user's",
       [&](FakeSystem& s) {
         s.policy(HKEY_CURRENT_USER, folder, L"ulmok-os.exe", L"D:\\User");
         s.policy(HKEY_LOCAL_MACHINE, folder, L"*", L"D:\\Machine");
       },
       L"D:\\Machine"},
      {"the executable's name over *",
       [&](FakeSystem& s) {
         s.policy(HKEY_LOCAL_MACHINE, folder, L"*", L"D:\\All");
         s.policy(HKEY_LOCAL_MACHINE, folder, L"ulmok-os.exe", L"D:\\Ours");
       },
       L"D:\\Ours"},
      {"the user model id over the executable's name",
       [&](FakeSystem& s) {
         s.userModelId(L"Quintarvelox.UlmokOS");
         s.policy(HKEY_LOCAL_MACHINE, folder, L"ulmok-os.exe", L"D:\\ByName");
         s.policy(HKEY_LOCAL_MACHINE, folder, L"Quintarvelox.UlmokOS", L"D:\\ById");
       },
       L"D:\\ById"},
      {"another application's value",
       [&](FakeSystem& s) { s.policy(HKEY_LOCAL_MACHINE, folder, L"other.exe", L"D:\\Other"); }, std::nullopt},
      {"the variable over the policy",
       [&](FakeSystem& s) {
         s.policy(HKEY_LOCAL_MACHINE, folder, L"ulmok-os.exe", L"D:\\Policy");
         s.variable(L"D:\\Variable");
       },
       L"D:\\Variable"},
      {"an empty variable leaves the policy",
       [&](FakeSystem& s) {
         s.policy(HKEY_LOCAL_MACHINE, folder, L"ulmok-os.exe", L"D:\\Policy");
         s.variable(L"");
       },
       L"D:\\Policy"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    c.arrange(system);
    EXPECT_EQ(readOverrides(system).runtimeFolder, c.runtimeFolder) << c.why;
  }
}

TEST(ReadOverrides, ReadEverySettingFromItsVariableOrPolicy) {
  FakeSystem variables;
  variables.variable(L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\Profile")
      .variable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222")
      .variable(L"WEBVIEW2_RELEASE_CHANNELS", L"1,3")
      .variable(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1");
  const LoaderOverrides fromVariables = readOverrides(variables);
  EXPECT_EQ(fromVariables.userDataFolder, L"D:\\Profile");
  EXPECT_EQ(fromVariables.browserArguments, L"--remote-debugging-port=9222");
  EXPECT_EQ(fromVariables.releaseChannels, 0xAu);
  EXPECT_TRUE(fromVariables.leastStableFirst);
  EXPECT_FALSE(fromVariables.runtimeFolder);

  FakeSystem policies;
  policies.policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", L"ulmok-os.exe", L"E:\\Profile")
      .policy(HKEY_CURRENT_USER, L"AdditionalBrowserArguments", L"*", L"--lang=fr")
      .policy(HKEY_LOCAL_MACHINE, L"ReleaseChannels", L"*", L"2")
      .policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind", L"ulmok-os.exe", L"0");
  const LoaderOverrides fromPolicies = readOverrides(policies);
  EXPECT_EQ(fromPolicies.userDataFolder, L"E:\\Profile");
  EXPECT_EQ(fromPolicies.browserArguments, L"--lang=fr");
  EXPECT_EQ(fromPolicies.releaseChannels, 0x4u);
  EXPECT_FALSE(fromPolicies.leastStableFirst);

  FakeSystem everyApplication;
  everyApplication.policy(HKEY_LOCAL_MACHINE, L"UserDataFolder", L"*", L"E:\\Shared");
  EXPECT_FALSE(readOverrides(everyApplication).userDataFolder);
}

// An administrator's fixed runtime: the program starts on it, not on the
// installed one.
TEST(FindRuntime, APolicyRuntimeFolderIsUsedLikeTheVariable) {
  FakeSystem system;
  system.install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, kMachineFolder)
      .policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"ulmok-os.exe", L"\\\\server\\runtimes\\Fixed")
      .file(L"\\\\server\\runtimes\\Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->kind, RuntimeKind::FixedVersion);
  EXPECT_EQ(runtime->clientLibrary, L"\\\\server\\runtimes\\Fixed\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

// Counts calls; never expected to be called in these tests.
class UnexpectedCompletion final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override {
    ++calls;
    return S_OK;
  }
  int calls = 0;
};

TEST(StartEnvironmentCreation, ReportsALibraryThatCannotBeLoadedOrHasNoEntry) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  struct Case {
    const char* why;
    std::wstring library;
    HRESULT expected;
  } const cases[] = {
      {"missing library", L"C:\\nowhere\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"a library without the entry", std::wstring(system) + L"\\kernel32.dll",
       HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    UnexpectedCompletion completion;
    const RuntimeLocation runtime{c.library, RuntimeKind::FixedVersion, std::nullopt};
    EXPECT_EQ(startEnvironmentCreation(runtime, nullptr, nullptr, &completion), c.expected) << c.why;
    EXPECT_EQ(completion.calls, 0) << c.why;
  }
}

TEST(MeansRuntimeMissing, OnlyTheNotFoundResult) {
  EXPECT_TRUE(meansRuntimeMissing(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  EXPECT_FALSE(meansRuntimeMissing(E_FAIL));
  EXPECT_FALSE(meansRuntimeMissing(HRESULT_FROM_WIN32(ERROR_INVALID_STATE)));
  EXPECT_FALSE(meansRuntimeMissing(S_OK));
}

}  // namespace
}  // namespace ulmok::shell::win32
