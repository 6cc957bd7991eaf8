// Finding the runtime through a fake registry, file system and environment:
// the order of the search, what counts as a runtime, and the runtime-folder
// variable; then loading a library that is missing or is not a runtime.
#include "shell/win32/runtime_loader.hpp"

#include <gtest/gtest.h>

#include <cwchar>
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
    registry_[{root, key, view}] = folder;
    if (withLibrary) files_.insert(library(folder));
    return *this;
  }
  FakeSystem& variable(const std::wstring& value) {
    variable_ = value;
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
    if (std::wstring(name) != L"EBWebView") return std::nullopt;
    const auto found = registry_.find({root, subKey, view});
    if (found == registry_.end()) return std::nullopt;
    return found->second;
  }
  bool fileExists(const std::wstring& path) const override { return files_.count(path) > 0; }
  std::optional<std::wstring> environmentVariable(const wchar_t* name) const override {
    if (std::wstring(name) != kRuntimeFolderVariable) return std::nullopt;
    return variable_;
  }
  std::wstring executableFolder() const override { return L"C:\\Apps\\Ulmok"; }

 private:
  std::map<std::tuple<HKEY, std::wstring, REGSAM>, std::wstring> registry_;
  std::set<std::wstring> files_;
  std::optional<std::wstring> variable_;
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

TEST(FindRuntime, TheUsersRuntimeComesBeforeTheMachines) {
  FakeSystem system;
  system.install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView32, kMachineFolder)
      .install(HKEY_CURRENT_USER, kRuntimeKey, kView32, kUserFolder);
  const auto runtime = findRuntime(system);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kUserFolder));
  EXPECT_EQ(runtime->kind, RuntimeKind::Installed);
  EXPECT_EQ(runtime->version, (RuntimeVersion{{120, 0, 2210, 91}}));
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
    std::wstring userFolder;
    bool withLibrary;
  } const cases[] = {
      {"client library missing", kUserFolder, false},
      {"older than the oldest usable runtime", L"C:\\Users\\u\\EdgeWebView\\Application\\85.0.564.70", true},
      {"folder name is not a version", L"C:\\Users\\u\\EdgeWebView\\Application\\current", true},
      {"empty value", L"", true},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.install(HKEY_CURRENT_USER, kRuntimeKey, kView32, c.userFolder, c.withLibrary)
        .install(HKEY_LOCAL_MACHINE, kRuntimeKey, kView64, kMachineFolder);
    const auto runtime = findRuntime(system);
    ASSERT_TRUE(runtime) << c.why;
    EXPECT_EQ(runtime->clientLibrary, FakeSystem::library(kMachineFolder)) << c.why;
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
