/*
 * Checks the replies of the app commands, and how the installer marker is read and stored. The
 * first three tests each build a bridge of their own, two of them changing the settings or the
 * package identity through a callback, and compare the replies. The last two go without the
 * bridge: one feeds marker strings to the parser, the other searches the bytes of the running test
 * executable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builtin_test_fixture.hpp"
#include "shell/builtin/app_group.hpp"
#include "shell/builtin/known_folders.hpp"
#include "support/files.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;

TEST(BuiltinApp, AnswersFromTheCompiledIdentity) {
  const BuiltinBridge bridge;
  struct Case {
    const char* command;
    Json reply;
  };
  const Case cases[] = {
      {"version", "0.1.0"},
      {"name", "Ulmok OS"},
      {"identifier", "com.quintarvelox.ulmok-os"},
      {"shell_version", ULMOK_EXPECTED_SHELL_VERSION},
      // The test executable is never packaged: its marker is the unmodified one.
      {"bundle_type", nullptr},
      {"supports_multiple_windows", true},
  };
  for (const auto& c : cases) {
    const Outcome outcome = bridge.call(std::string("plugin:app|") + c.command, Json::object());
    EXPECT_TRUE(outcome.ok) << c.command << ": " << outcome.value;
    EXPECT_EQ(outcome.value, c.reply) << c.command;
  }
}

TEST(BuiltinApp, FallsBackToThePackageIdentityWithoutNameOrVersionSettings) {
  const BuiltinBridge bridge([](ApplicationContext& context) {
    context.settings.productName.reset();
    context.settings.versionText.reset();
    context.identity.displayName = "Other Name";
    // The prerelease and build parts show that the reply carries the whole version text, not just
    // the three numbers. The dereference needs a literal that parses.
    context.identity.version = *parseSemanticVersion("2.3.4-beta.1+build.5");
  });
  EXPECT_EQ(bridge.call("plugin:app|name", Json::object()).value, "Other Name");
  EXPECT_EQ(bridge.call("plugin:app|version", Json::object()).value, "2.3.4-beta.1+build.5");
}

TEST(BuiltinApp, SettingsWinOverThePackageIdentity) {
  // The settings keep the fixture's values here, so each field has two candidates, such as "0.1.0"
  // and "9.9.9", and the reply tells which one was preferred.
  const BuiltinBridge bridge([](ApplicationContext& context) {
    context.identity.displayName = "Other Name";
    context.identity.version = *parseSemanticVersion("9.9.9");
  });
  EXPECT_EQ(bridge.call("plugin:app|name", Json::object()).value, "Ulmok OS");
  EXPECT_EQ(bridge.call("plugin:app|version", Json::object()).value, "0.1.0");
}

TEST(BuiltinApp, InstallerKindComesFromTheMarkersLastThreeLetters) {
  const std::string prefix(kInstallerMarkerPrefix);
  struct Case {
    std::string marker;
    std::optional<std::string_view> kind;
  };
  // "nss" and "EXE" have the right length but no known ending. The later rows that give no kind
  // fail on length: "NSIS" makes the marker one character too long, and dropping the prefix's
  // first character makes it one too short.
  const Case cases[] = {
      {installerMarker(), std::nullopt},
      {prefix + "DEB", "deb"},
      {prefix + "RPM", "rpm"},
      {prefix + "APP", "appimage"},
      {prefix + "MSI", "msi"},
      {prefix + "NSS", "nsis"},
      // Only length and ending count, not the prefix.
      {std::string(24, 'x') + "NSS", "nsis"},
      {prefix + "nss", std::nullopt},
      {prefix + "EXE", std::nullopt},
      {prefix + "NSIS", std::nullopt},
      {prefix.substr(1) + "NSS", std::nullopt},
      {prefix + "NS", std::nullopt},
      {"NSS", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bundleTypeFromMarker(c.marker), c.kind) << '"' << c.marker << '"';
  }
}

// A packaging step finds the marker by its prefix in the executable's bytes
// and overwrites its ending in place: it has to be there, whole and once.
TEST(BuiltinApp, TheExecutableCarriesTheMarkerWhereAPackagerFindsIt) {
  const std::string marker = installerMarker();
  ASSERT_EQ(marker.size(), kInstallerMarkerLength);
  ASSERT_TRUE(marker.starts_with(kInstallerMarkerPrefix));

  const auto executable = files::executablePath();
  ASSERT_TRUE(executable);
  // Going through u8string makes the path read the bytes as UTF-8 instead of in the platform's
  // narrow encoding. Binary mode keeps the bytes as they are on disk.
  std::ifstream file(std::filesystem::path(std::u8string(executable->begin(), executable->end())), std::ios::binary);
  ASSERT_TRUE(file) << *executable;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // With the terminating null included, a longer string that merely begins with the marker does
  // not match.
  const std::string needle = marker + '\0';
  const auto first = bytes.find(needle);
  ASSERT_NE(first, std::string::npos);
  // The search resumes one byte after the first hit, so even an overlapping second copy would be
  // found.
  EXPECT_EQ(bytes.find(needle, first + 1), std::string::npos);
}

}  // namespace
}  // namespace ulmok::shell
