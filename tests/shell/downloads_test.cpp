#include "shell/downloads.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "builtin_test_fixture.hpp"
#include "shell/builtin/base_directory.hpp"
#include "support/path_text.hpp"
#include "support/percent.hpp"

namespace ulmok::shell::downloads {
namespace {

using namespace std::string_view_literals;

struct NameCase {
  std::string_view suggested;
  std::string_view offered;
};

// Names a page may suggest, hostile ones above all, and what is offered.
const NameCase kNames[] = {
    {"report.pdf", "report.pdf"},
    {"résumé 2024.pdf", "résumé 2024.pdf"},
    {"日本語.txt", "日本語.txt"},
    // Paths, either system's.
    {"../x", "_x"},
    {"../../.ssh/authorized_keys", "_.._.ssh_authorized_keys"},
    {"/etc/passwd", "_etc_passwd"},
    {"a\\b", "a_b"},
    {"..\\..\\boot.ini", "_.._boot.ini"},
    {"C:\\Windows\\win.ini", "C__Windows_win.ini"},
    {"\\\\server\\share\\x", "__server_share_x"},
    {"file:ads", "file_ads"},
    {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
    // Hidden files, the folder itself and its parent, nothing at all.
    {".bashrc", "bashrc"},
    {"...profile", "profile"},
    {".", "download"},
    {"..", "download"},
    {"", "download"},
    {"  .  ", "download"},
    {"name. . ", "name"},
    {"  spaced out.txt", "spaced out.txt"},
    // Devices on Windows, whatever the case and extension.
    {"con", "_con"},
    {"CON.txt", "_CON.txt"},
    {"Aux", "_Aux"},
    {"nul.tar.gz", "_nul.tar.gz"},
    {"prn.", "_prn"},
    {"com1", "_com1"},
    {"LPT9.log", "_LPT9.log"},
    {"com0", "com0"},
    {"console.txt", "console.txt"},
    {"lpt10", "lpt10"},
    // Control characters, C0, DEL and C1.
    {"a\x01"
     "b",
     "a_b"},
    {"line\nbreak\r.txt", "line_break_.txt"},
    {"nul\0byte"sv, "nul_byte"},
    {"tab\there\x7f", "tab_here_"},
    {"next\xc2\x85line", "next_line"},
    // Text direction: "invoice<RLO>fdp.exe" shows as "invoiceexe.pdf".
    {"invoice\u202efdp.exe", "invoice_fdp.exe"},
    {"a\u200eb\u200fc", "a_b_c"},
    {"\u2066x\u2069.txt", "_x_.txt"},
    {"para\u2029graph", "para_graph"},
    // Ill-formed UTF-8: each maximal bad part.
    {"bad\xff\xfe.txt", "bad__.txt"},
    {"cut\xe6\x97", "cut_"},
    {"\xc0\xaf"
     "etc",
     "__etc"},
};

TEST(DownloadNames, HostileNamesBecomePlainNames) {
  for (const auto& [suggested, offered] : kNames) {
    EXPECT_EQ(safeFileName(suggested), offered) << "suggested: " << suggested;
  }
}

// Whatever the page suggests, the name stays inside the folder it is saved
// in and is one a file of either system can have.
TEST(DownloadNames, EveryOfferedNameIsOnePlainVisibleName) {
  for (const auto& [suggested, offered] : kNames) {
    const std::string name = safeFileName(suggested);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos) << name;
    EXPECT_NE(name.front(), '.') << name;
    EXPECT_EQ(files::lastName(name, files::PathStyle::Windows), name);
    EXPECT_EQ(files::lastName(name, files::PathStyle::Posix), name);
    EXPECT_TRUE(isValidUtf8(name)) << name;
  }
}

TEST(DownloadNames, LongNamesAreCutAndKeepTheirExtension) {
  const std::string a300(300, 'a');
  std::string e150;
  for (int i = 0; i < 150; ++i) e150 += "é";
  const struct {
    std::string suggested;
    std::string offered;
  } cases[] = {
      {a300, std::string(kMaxNameBytes, 'a')},
      {a300 + ".pdf", std::string(kMaxNameBytes - 4, 'a') + ".pdf"},
      {a300 + ".tar.gz", std::string(kMaxNameBytes - 3, 'a') + ".gz"},
      // An extension too long to be one is cut with the rest.
      {"a." + a300, "a." + std::string(kMaxNameBytes - 2, 'a')},
      // Two-byte characters: cut between them, never inside one.
      {"x" + e150, "x" + e150.substr(0, kMaxNameBytes - 2)},
      {e150 + ".txt", e150.substr(0, kMaxNameBytes - 4) + ".txt"},
      // What is left before the extension may not end in dots.
      {std::string(kMaxNameBytes - 10, 'a') + std::string(50, '.') + ".pdf",
       std::string(kMaxNameBytes - 10, 'a') + ".pdf"},
      {std::string(kMaxNameBytes, 'a'), std::string(kMaxNameBytes, 'a')},
  };
  for (const auto& [suggested, offered] : cases) {
    const std::string name = safeFileName(suggested);
    EXPECT_EQ(name, offered) << "suggested " << suggested.size() << " bytes";
    EXPECT_LE(name.size(), kMaxNameBytes);
    EXPECT_TRUE(isValidUtf8(name));
  }
}

// The folders that exist, for startFolder.
std::set<std::string> gFolders;
bool knownFolder(const std::string& path) { return gFolders.contains(path); }

TEST(DownloadFolder, IsTheFolderThePathGroupReportsForDownloads) {
  test_support::BuiltinBridge bridge;
  const Outcome reported =
      bridge.call("plugin:path|resolve_directory", Json{{"directory", int(paths::BaseDirectory::Download)}});
  ASSERT_TRUE(reported.ok) << reported.value;
  gFolders = {reported.value.get<std::string>()};
  EXPECT_EQ(startFolder(&knownFolder), reported.value.get<std::string>());
}

TEST(DownloadFolder, WithoutTheDownloadFolderIsTheHomeFolder) {
  const auto downloads = paths::resolveBaseDirectory(paths::BaseDirectory::Download, "");
  const auto home = paths::resolveBaseDirectory(paths::BaseDirectory::Home, "");
  ASSERT_TRUE(downloads && home);
  ASSERT_NE(*downloads, *home);
  gFolders = {*home};
  EXPECT_EQ(startFolder(&knownFolder), *home);
  gFolders = {*downloads, *home};
  EXPECT_EQ(startFolder(&knownFolder), *downloads);
  gFolders.clear();
  EXPECT_EQ(startFolder(&knownFolder), "");
}

}  // namespace
}  // namespace ulmok::shell::downloads
