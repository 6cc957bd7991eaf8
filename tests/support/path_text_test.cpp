#include "support/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace ulmok {
namespace {

using files::PathStyle;

// Both grammars on every platform: the native one is also held against the
// standard library below.
TEST(PathText, BothGrammars) {
  struct Case {
    PathStyle style;
    std::string path;
    std::string normalized;
    std::optional<std::string> parent;
    std::string last;
    std::string extension;
    bool absolute;
  };
  const PathStyle P = PathStyle::Posix;
  const PathStyle W = PathStyle::Windows;
  const std::vector<Case> cases = {
      {P, "a/./b/../c", "a/c", "a/./b/..", "c", "", false},
      {P, "/a//b/", "/a/b", "/a", "b", "", true},
      {P, "//", "/", std::nullopt, "", "", true},
      {P, "", ".", std::nullopt, "", "", false},
      {P, "../x/..", "..", "../x", "..", "", false},
      {P, "a\\b.c", "a\\b.c", ".", "a\\b.c", "c", false},
      {P, "/x.tar.gz", "/x.tar.gz", "/", "x.tar.gz", "gz", true},
      {W, "C:/a/./b/../c", "C:\\a\\c", "C:\\a\\.\\b\\..", "c", "", true},
      {W, "C:\\..", "C:\\", "C:\\", "..", "", true},
      {W, "C:a\\..\\..", "C:..", "C:a\\..", "..", "", false},
      {W, "./C:/x", ".\\C:\\x", ".\\C:", "x", "", false},
      {W, "C:", "C:", std::nullopt, "", "", false},
      {W, "\\x", "\\x", "\\", "x", "", false},
      {W, "a/b\\", "a\\b", "a", "b", "", false},
      {W, "\\\\server\\share\\a\\..\\b.txt", "\\\\server\\share\\b.txt", "\\\\server\\share\\a\\..", "b.txt", "txt",
       true},
      {W, "//server/share", "\\\\server\\share\\", std::nullopt, "", "", true},
      {W, "\\\\?\\C:\\x\\.profile", "\\\\?\\C:\\x\\.profile", "\\\\?\\C:\\x", ".profile", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.style == W ? " (Windows)" : " (Posix)"));
    EXPECT_EQ(files::normalize(c.path, c.style), c.normalized);
    EXPECT_EQ(files::parentFolder(c.path, c.style), c.parent);
    EXPECT_EQ(files::lastName(c.path, c.style), c.last);
    EXPECT_EQ(files::extension(c.path, c.style), c.extension);
    EXPECT_EQ(files::isAbsolute(c.path, c.style), c.absolute);
  }
}

TEST(PathText, AppendKeepsDrivesAndShares) {
  struct Case {
    PathStyle style;
    std::string base;
    std::string next;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {PathStyle::Posix, "a", "b", "a/b"},
      {PathStyle::Posix, "a/", "b", "a/b"},
      {PathStyle::Posix, "", "b", "b"},
      {PathStyle::Posix, "/a", "/b", "/b"},
      {PathStyle::Windows, "C:\\a", "b", "C:\\a\\b"},
      {PathStyle::Windows, "C:\\a", "\\b", "C:\\b"},
      {PathStyle::Windows, "C:\\a", "D:b", "D:b"},
      {PathStyle::Windows, "C:\\a", "C:b", "C:\\a\\b"},
      {PathStyle::Windows, "C:", "b", "C:b"},
      {PathStyle::Windows, "\\\\server\\share\\a", "\\b", "\\\\server\\share\\b"},
      {PathStyle::Windows, "C:\\a", "\\\\server\\share\\x", "\\\\server\\share\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files::append(c.base, c.next, c.style), c.joined) << c.base << " + " << c.next;
  }
}

// The native grammar agrees with the standard library's paths on random
// texts of separators, dots, names and drive letters (outside the share
// prefixes, which the standard library reads as one folder on Windows).
TEST(PathText, NativeGrammarMatchesTheStandardLibrary) {
  namespace fs = std::filesystem;
  const std::vector<std::string> pieces = {"/",
                                           "/",
                                           ".",
                                           "..",
                                           "a",
                                           "b.c",
                                           ".d",
                                           "e.",
                                           "C:"
#ifdef _WIN32
                                           ,
                                           "\\",
                                           "\\",
                                           "D:"
#endif
  };
  auto text = [](const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  };
  auto trimmed = [](fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
  };
  std::mt19937 random(7);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string path;
    const int count = static_cast<int>(random() % 6);
    for (int j = 0; j < count; ++j) path += pieces[random() % pieces.size()];
    const bool sharePrefix =
        path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
    if (files::kNativePathStyle == PathStyle::Windows && sharePrefix) continue;
    ++checked;
    const fs::path reference(path);
    SCOPED_TRACE(path);
    // The standard library leaves a path of nothing but separators as it is
    // ("//"); its normal form is the root.
    // It also lets a relative name that reads like a drive become one
    // (".\C:\x" to "C:x"); here it keeps its ".".
    fs::path normal = trimmed(reference.lexically_normal());
    if (path.find_first_not_of("/\\") == std::string::npos && !path.empty()) normal = "/";
    const std::string normalized = files::normalize(path);
    if (!(files::kNativePathStyle == PathStyle::Windows && normalized.starts_with(".\\") && normalized.size() > 3 &&
          normalized[3] == ':')) {
      EXPECT_EQ(normalized, normal.empty() ? "." : text(normal.make_preferred()));
    }
    const fs::path last = trimmed(reference);
    EXPECT_EQ(files::lastName(path), last.has_relative_path() ? text(last.filename()) : "");
    if (last.has_relative_path()) {
      fs::path parent = last.parent_path().make_preferred();
      EXPECT_EQ(files::parentFolder(path), parent.empty() ? "." : text(parent));
    } else {
      EXPECT_EQ(files::parentFolder(path), std::nullopt);
    }
    EXPECT_EQ(files::withoutTrailingSeparators(path), text(trimmed(reference)));
    EXPECT_EQ(files::isAbsolute(path), reference.is_absolute());
    // A share prefix appended replaces the base (see above).
    const std::string next = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
    if (!(files::kNativePathStyle == PathStyle::Windows && next.size() >= 2 && next.find_first_of("/\\") == 0 &&
          next.find_first_of("/\\", 1) == 1)) {
      EXPECT_EQ(files::append(path, next), text(reference / fs::path(next))) << next;
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST(Files, FoldersAndFilesOfTheSystem) {
  namespace fs = std::filesystem;
  auto text = [](const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  };
  const auto current = files::currentFolder();
  ASSERT_TRUE(current) << current.error();
  EXPECT_EQ(*current, text(fs::current_path()));
  const auto temp = files::temporaryFolder();
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(*temp, text(fs::temp_directory_path()));
  const auto executable = files::executablePath();
  ASSERT_TRUE(executable);
  EXPECT_TRUE(fs::is_regular_file(fs::path(std::u8string(executable->begin(), executable->end()))));

  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(files::readFile(*executable, 1000, bytes), files::ReadError::TooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(files::readFile(*executable + ".missing", 1000, bytes), files::ReadError::CannotOpen);
  EXPECT_EQ(files::readFile(*executable, UINT64_MAX, bytes), std::nullopt);
  EXPECT_EQ(bytes.size(), fs::file_size(fs::path(std::u8string(executable->begin(), executable->end()))));
  EXPECT_EQ(bytes[0], executable->ends_with(".exe") ? 'M' : 0x7f);
}

}  // namespace
}  // namespace ulmok
