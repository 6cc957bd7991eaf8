#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/path_text.hpp"

namespace ulmok::files {
namespace {

// One table for both ways a path is normalised, the text's (normalize, for
// the path commands) and the parts' (makeAbsolute, for the opener's scope):
// ".." never climbs above the root, and a share's root is "\\server\share",
// also when it is written "\\?\UNC\server\share".
TEST(PathSyntax, OneNormalFormForTheTextAndTheParts) {
  struct Case {
    PathStyle style;
    const char* path;
    const char* normal;
  };
  const PathStyle P = PathStyle::Posix;
  const PathStyle W = PathStyle::Windows;
  const Case cases[] = {
      {W, "\\\\?\\UNC\\server\\share\\a\\..\\..\\..\\x", "\\\\?\\UNC\\server\\share\\x"},
      {W, "\\\\?\\UNC\\server\\share\\..", "\\\\?\\UNC\\server\\share\\"},
      {W, "\\\\?\\unc\\server\\share\\.\\a", "\\\\?\\UNC\\server\\share\\a"},
      {W, "\\\\server\\share\\a\\..\\..\\x", "\\\\server\\share\\x"},
      {W, "//server/share/./a/../b/", "\\\\server\\share\\b"},
      {W, "\\\\server\\share", "\\\\server\\share\\"},
      {W, "\\\\?\\C:\\a\\..\\..\\x", "\\\\?\\C:\\x"},
      {W, "\\\\?\\C:..\\x", "\\\\?\\C:x"},
      {W, "\\\\?\\Volume{1}\\a\\..\\..\\x", "\\\\?\\Volume{1}\\x"},
      {W, "\\\\.\\pipe\\a\\..\\..\\x", "\\\\.\\pipe\\x"},
      {W, "//./pipe/x/", "\\\\.\\pipe\\x"},
      {W, "C:\\a\\..\\..\\x", "C:\\x"},
      {W, "C:/a//b/./", "C:\\a\\b"},
      {W, "C:\\..", "C:\\"},
      {P, "/a/../../x", "/x"},
      {P, "//a/./b/", "/a/b"},
      {P, "/..", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.style == W ? " (Windows)" : " (Posix)"));
    EXPECT_TRUE(isAbsolute(c.path, c.style));
    EXPECT_EQ(normalize(c.path, c.style), c.normal);
    const PathParts base = splitPath(c.style == W ? "C:\\work" : "/work", c.style);
    EXPECT_EQ(joinPath(absoluteLexical(c.path, base, c.style), c.style), c.normal);
  }
}

// What a path's parts write back as reads back as the same parts, prefix
// included.
TEST(PathSyntax, WrittenFormReadsBackAsTheSameParts) {
  const std::pair<PathStyle, const char*> cases[] = {
      {PathStyle::Windows, "\\\\?\\UNC"},
      {PathStyle::Windows, "\\\\?\\unc"},
      {PathStyle::Windows, "\\\\?\\UNC\\"},
      {PathStyle::Windows, "\\\\?\\UNC\\server"},
      {PathStyle::Windows, "\\\\?\\unc\\server\\share\\x\\.\\y"},
      {PathStyle::Windows, "\\\\?\\UNCx\\y"},
      {PathStyle::Windows, "\\\\?\\C:..\\x"},
      {PathStyle::Windows, "\\\\?\\c:x"},
      {PathStyle::Windows, "\\\\?\\C:/x"},
      {PathStyle::Windows, "\\\\?\\"},
      {PathStyle::Windows, "\\\\.\\"},
      {PathStyle::Windows, "\\\\.\\pipe\\x"},
      {PathStyle::Windows, "//?/C:/x"},
      {PathStyle::Windows, "\\\\?/b:/x\\**\\"},
      {PathStyle::Windows, "\\\\server"},
      {PathStyle::Windows, "\\\\server\\share\\..\\x"},
      {PathStyle::Windows, ".\\C:x"},
      {PathStyle::Windows, "a\\..\\C:\\x"},
      {PathStyle::Windows, "c:"},
      {PathStyle::Windows, "C:x\\..\\.."},
      {PathStyle::Windows, "\\x"},
      {PathStyle::Posix, "//x/./y/"},
      {PathStyle::Posix, "./C:x"},
      {PathStyle::Posix, "../.."},
      {PathStyle::Posix, ""},
  };
  for (const auto& [style, path] : cases) {
    const PathParts parts = splitPath(path, style);
    const std::string written = joinPath(parts, style);
    EXPECT_EQ(splitPath(written, style), parts) << path << " written as " << written;
  }
  EXPECT_EQ(splitPath("\\\\?\\UNC", PathStyle::Windows).prefix, "\\\\?\\UNC\\\\");
  EXPECT_EQ(splitPath("\\\\?\\UNC\\s\\sh\\x", PathStyle::Windows).prefix, "\\\\?\\UNC\\s\\sh");
  EXPECT_EQ(splitPath("\\\\?/b:/x", PathStyle::Windows).prefix, "\\\\.\\b:");
}

// The absolute normal form of a fully qualified path holds no "..", whatever
// follows its prefix.
TEST(PathSyntax, NormalFormOfAFullyQualifiedPathHasNoParentSteps) {
  const PathParts base = splitPath("C:\\work", PathStyle::Windows);
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\?\\C:..\\x", "\\\\?\\C:x"},
      {"\\\\?\\C:..\\..\\x\\..\\y", "\\\\?\\C:y"},
      {"\\\\?\\C:\\..\\x", "\\\\?\\C:\\x"},
      {"\\\\?\\UNC\\s\\sh\\..\\x", "\\\\?\\UNC\\s\\sh\\x"},
      {"\\\\.\\C:\\..\\x", "\\\\.\\C:\\x"},
      {"\\\\s\\sh\\..\\..\\x", "\\\\s\\sh\\x"},
      {"C:..\\x", "C:\\x"},
      {"D:..\\x", "D:\\x"},
      {"..\\..\\..\\x", "C:\\x"},
  };
  for (const auto& [path, normal] : cases) {
    const PathParts parts = absoluteLexical(path, base, PathStyle::Windows);
    ASSERT_TRUE(isFullyQualified(parts, PathStyle::Windows)) << path;
    EXPECT_EQ(std::count(parts.components.begin(), parts.components.end(), ".."), 0) << path;
    EXPECT_EQ(joinPath(parts, PathStyle::Windows), normal) << path;
  }
}

}  // namespace
}  // namespace ulmok::files
