/*
 * Checks how groupByParent gathers paths under their parent folders and which requests it refuses.
 * Each test passes expectGroups a table of cases for one path style; the helper calls the function
 * and compares either the groups, in order, or the error text. Groups stand in the order their
 * folder first appears, and items keep the spelling they came with. One bad item fails the whole
 * request, even next to good ones.
 */
#include "opener/reveal.hpp"

#include <gtest/gtest.h>

namespace ulmok::opener {
namespace {

// The tables fill this by position, so a row of two members leaves error null and expects success.
struct GroupCase {
  std::vector<std::string> items;
  std::vector<RevealGroup> groups;  // empty with `error` set: the request fails
  const char* error = nullptr;
};

// An ASSERT here returns from this helper, so the first broken case hides the rest of its table,
// while EXPECT lets the remaining comparisons run.
void expectGroups(files::PathStyle style, const std::vector<GroupCase>& cases) {
  for (const GroupCase& c : cases) {
    const auto result = groupByParent(c.items, style);
    const std::string label = testing::PrintToString(c.items);
    if (c.error != nullptr) {
      ASSERT_FALSE(result) << label;
      EXPECT_EQ(result.error(), c.error) << label;
      continue;
    }
    ASSERT_TRUE(result) << label << ": " << result.error();
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(result->size(), c.groups.size()) << label;
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      // Position matters: /a/x, /b/y, /a/z must give /a first, holding x and z, and then /b.
      EXPECT_EQ((*result)[i].folder, c.groups[i].folder) << label;
      EXPECT_EQ((*result)[i].items, c.groups[i].items) << label;
    }
  }
}

TEST(RevealGrouping, PosixParentsCompareComponentByComponent) {
  // Repeated slashes, "." and a trailing slash do not change the parent, so /a//x and /a/z/ both
  // fall under /a, while /A and /a stay apart. An empty path, "." and a root report a missing
  // parent; other relative paths report that they are not absolute. With several items the message
  // names the offending one, as in a/x before "/".
  expectGroups(files::PathStyle::Posix, {
                                            {{"/a/x", "/a/y"}, {{"/a", {"/a/x", "/a/y"}}}},
                                            {{"/a/x", "/b/y", "/a/z"}, {{"/a", {"/a/x", "/a/z"}}, {"/b", {"/b/y"}}}},
                                            {{"/a//x", "/a/./y", "/a/z/"}, {{"/a", {"/a//x", "/a/./y", "/a/z/"}}}},
                                            {{"/x"}, {{"/", {"/x"}}}},
                                            // A relative path would be resolved against the program's current
                                            // folder: the whole request is refused.
                                            {{"a/x", "a/y"}, {}, "Path is not absolute: a/x"},
                                            {{"x", "./y"}, {}, "Path is not absolute: x"},
                                            {{"./y"}, {}, "Path is not absolute: ./y"},
                                            {{"../y"}, {}, "Path is not absolute: ../y"},
                                            {{"/a/x", "a/x"}, {}, "Path is not absolute: a/x"},
                                            {{"a/x", "/"}, {}, "Path is not absolute: a/x"},
                                            // ".." is a component: links make it unsafe to resolve.
                                            {{"/a/b/../x", "/a/x"}, {{"/a/b/..", {"/a/b/../x"}}, {"/a", {"/a/x"}}}},
                                            {{"/A/x", "/a/y"}, {{"/A", {"/A/x"}}, {"/a", {"/a/y"}}}},
                                            {{"/a/x", "/"}, {}, "Path doesn't have a parent: /"},
                                            {{""}, {}, "Path doesn't have a parent: "},
                                            {{"/a/x", "."}, {}, "Path doesn't have a parent: ."},
                                            {{"//"}, {}, "Path doesn't have a parent: //"},
                                        });
}

TEST(RevealGrouping, WindowsRootsAndSeparators) {
  expectGroups(
      files::PathStyle::Windows,
      {
          {{"C:\\a\\x", "c:/a/y"}, {{"C:\\a", {"C:\\a\\x", "c:/a/y"}}}},
          {{"C:\\a\\x", "D:\\a\\y"}, {{"C:\\a", {"C:\\a\\x"}}, {"D:\\a", {"D:\\a\\y"}}}},
          {{"C:\\x"}, {{"C:\\", {"C:\\x"}}}},
          // Relative to the current folder, of the current or another drive.
          {{"C:x"}, {}, "Path is not absolute: C:x"},
          {{"\\x"}, {}, "Path is not absolute: \\x"},
          {{"a\\x"}, {}, "Path is not absolute: a\\x"},
          {{"C:\\a\\x", "/a/x"}, {}, "Path is not absolute: /a/x"},
          {{"\\\\server\\share\\x", "//server/share/y"},
           {{"\\\\server\\share\\", {"\\\\server\\share\\x", "//server/share/y"}}}},
          {{"\\\\?\\C:\\a\\x"}, {{"\\\\?\\C:\\a", {"\\\\?\\C:\\a\\x"}}}},
          {{"\\\\?\\UNC\\server\\share\\x"}, {{"\\\\?\\UNC\\server\\share\\", {"\\\\?\\UNC\\server\\share\\x"}}}},
          {{"C:\\"}, {}, "Path doesn't have a parent: C:\\"},
          {{"C:"}, {}, "Path doesn't have a parent: C:"},
          {{"\\\\server\\share"}, {}, "Path doesn't have a parent: \\\\server\\share"},
          {{"\\"}, {}, "Path doesn't have a parent: \\"},
      });
}

}  // namespace
}  // namespace ulmok::opener
