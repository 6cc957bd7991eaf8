// The loader against the real registry and file system of the test prefix:
// runtimes installed for the machine and for the user, an administrator's
// policy values and the developers' variables, written where an installer,
// a group policy or a shell would write them; then the environment created
// from what was found, through copies of the probe runtime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/win32/environment.hpp"
#include "shell/win32/runtime_loader.hpp"
#include "tests/win32/probe_runtime.hpp"

namespace ulmok::shell::win32 {
namespace {

constexpr const wchar_t* kClientState = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr const wchar_t* kStableChannel = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kBetaChannel = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";

const OverrideName kEveryOverride[] = {kRuntimeFolderOverride, kUserDataFolderOverride, kBrowserArgumentsOverride,
                                       kReleaseChannelsOverride, kChannelSearchKindOverride};

class PrefixRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    executable_ = systemRuntimeSearch().executableName();
    layouts_ = systemRuntimeSearch().executableFolder() + L"\\runtime-layouts";
    probe_ = systemRuntimeSearch().executableFolder() + L"\\probe-runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    for (const OverrideName& override : kEveryOverride) SetEnvironmentVariableW(override.variable, nullptr);
  }

  void TearDown() override {
    for (const Written& value : written_) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(value.root, value.key.c_str(), 0, KEY_SET_VALUE | value.view, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, value.name.c_str());
        RegCloseKey(key);
      }
    }
    for (const OverrideName& override : kEveryOverride) SetEnvironmentVariableW(override.variable, nullptr);
    CoUninitialize();
  }

  // A runtime folder below the layouts, "<name>\EBWebView\x64\<client library>",
  // holding a copy of the probe runtime; returns the folder.
  std::wstring runtimeFolder(const std::wstring& name) {
    const std::wstring folder = layouts_ + L"\\" + name;
    std::wstring path = layouts_;
    CreateDirectoryW(path.c_str(), nullptr);
    for (const std::wstring& part : {name, std::wstring(L"EBWebView"), std::wstring(L"x64")}) {
      path += L"\\" + part;
      CreateDirectoryW(path.c_str(), nullptr);
    }
    const std::wstring library = path + L"\\EmbeddedBrowserWebView.dll";
    // A copy left by an earlier run is the same file.
    CopyFileW(probe_.c_str(), library.c_str(), TRUE);
    EXPECT_NE(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES);
    return folder;
  }

  void write(HKEY root, const std::wstring& subKey, const std::wstring& name, const std::wstring& value,
             REGSAM view = KEY_WOW64_64KEY) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
    written_.push_back({root, subKey, name, view});
  }

  // As the runtime's installer registers it: in the 32-bit view.
  void install(HKEY root, const wchar_t* channel, const std::wstring& folder) {
    write(root, std::wstring(kClientState) + channel, L"EBWebView", folder, KEY_WOW64_32KEY);
  }

  // A policy value for this executable.
  void policy(HKEY root, const wchar_t* policyName, const std::wstring& value) {
    write(root, std::wstring(kPolicyKey) + policyName, executable_, value);
  }

  static std::wstring libraryOf(const std::wstring& folder) {
    return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  }

  // The probe's record, once the loader has loaded the copy in `folder`.
  static ProbeRecord* recordOf(const std::wstring& folder) {
    HMODULE probe = GetModuleHandleW(libraryOf(folder).c_str());
    if (probe == nullptr) return nullptr;
    return reinterpret_cast<ProbeRecordFunction>(reinterpret_cast<void*>(GetProcAddress(probe, "probeRecord")))();
  }

  struct Written {
    HKEY root;
    std::wstring key;
    std::wstring name;
    REGSAM view;
  };
  std::vector<Written> written_;
  std::wstring executable_;
  std::wstring layouts_;
  std::wstring probe_;
};

TEST_F(PrefixRegistry, TheMachinesInstallationComesBeforeTheUsers) {
  const std::wstring machine = runtimeFolder(L"121.0.2277.83");
  const std::wstring user = runtimeFolder(L"120.0.2210.91");
  install(HKEY_CURRENT_USER, kStableChannel, user);
  install(HKEY_LOCAL_MACHINE, kStableChannel, machine);
  const auto runtime = findRuntime(systemRuntimeSearch());
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->kind, RuntimeKind::Installed);
  EXPECT_EQ(runtime->clientLibrary, libraryOf(machine));
}

TEST_F(PrefixRegistry, TheVariablesChooseTheChannelAndItsOrder) {
  install(HKEY_LOCAL_MACHINE, kStableChannel, runtimeFolder(L"121.0.2277.83"));
  const std::wstring beta = runtimeFolder(L"122.0.2365.16");
  install(HKEY_CURRENT_USER, kBetaChannel, beta);

  SetEnvironmentVariableW(kChannelSearchKindOverride.variable, L"1");
  auto runtime = findRuntime(systemRuntimeSearch());
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, libraryOf(beta));

  SetEnvironmentVariableW(kChannelSearchKindOverride.variable, nullptr);
  SetEnvironmentVariableW(kReleaseChannelsOverride.variable, L"1");
  runtime = findRuntime(systemRuntimeSearch());
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, libraryOf(beta));
}

// A managed machine pointing the engine at a fixed runtime, its profile and
// its arguments by policy: the program starts on that runtime with them.
TEST_F(PrefixRegistry, AnAdministratorsFixedRuntimeStartsTheProgram) {
  install(HKEY_LOCAL_MACHINE, kStableChannel, runtimeFolder(L"121.0.2277.83"));
  const std::wstring fixed = runtimeFolder(L"fixed-by-policy");
  policy(HKEY_LOCAL_MACHINE, kRuntimeFolderOverride.policy, fixed);
  policy(HKEY_LOCAL_MACHINE, kUserDataFolderOverride.policy, L"C:\\ManagedProfiles\\ulmok");
  policy(HKEY_CURRENT_USER, kBrowserArgumentsOverride.policy, L"--lang=fr");

  config::ApplicationSettings settings;
  settings.identifier = "com.quintarvelox.ulmok-os";
  settings.windows.emplace_back();
  const auto environment = createEnvironmentOrExit(settings);
  ASSERT_TRUE(environment);
  ProbeRecord* record = recordOf(fixed);
  ASSERT_NE(record, nullptr) << "the fixed runtime was not loaded";
  EXPECT_EQ(record->calls, 1);
  EXPECT_EQ(record->kind, static_cast<int>(RuntimeKind::FixedVersion));
  EXPECT_EQ(std::wstring(record->userDataFolder), L"C:\\ManagedProfiles\\ulmok");
  const std::wstring arguments = record->arguments;
  ASSERT_GE(arguments.size(), 10u);
  EXPECT_EQ(arguments.substr(arguments.size() - 10), L" --lang=fr") << std::string(arguments.begin(), arguments.end());
}

// The variable wins over the policy for the same setting.
TEST_F(PrefixRegistry, AVariableWinsOverThePolicyValue) {
  const std::wstring byPolicy = runtimeFolder(L"fixed-by-policy");
  const std::wstring byVariable = runtimeFolder(L"fixed-by-variable");
  policy(HKEY_LOCAL_MACHINE, kRuntimeFolderOverride.policy, byPolicy);
  SetEnvironmentVariableW(kRuntimeFolderOverride.variable, byVariable.c_str());
  const auto runtime = findRuntime(systemRuntimeSearch());
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->clientLibrary, libraryOf(byVariable));
}

}  // namespace
}  // namespace ulmok::shell::win32
