// The asset store's four operations and the perfect-hash lookup beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/asset_store.hpp"
#include "content/perfect_hash.hpp"
#include "test_store.hpp"

namespace ulmok::content {
namespace {

using testing::bytesOf;
using testing::TestStore;
using testing::textOf;
using testing::uncompressedStream;

TEST(PerfectHash, PlacesEveryKeyInASlotOfItsOwn) {
  for (const std::size_t count : {0u, 1u, 2u, 5u, 8u, 9u, 64u, 1000u}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("/assets/file-" + std::to_string(i * 7919) + ".svg");
    const std::vector<std::string_view> keys(names.begin(), names.end());
    const auto layout = buildPerfectHash(keys);
    ASSERT_TRUE(layout) << count;

    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(perfectHashCandidate(keys[i], layout->seed, layout->displacements, layout->slots), i);
    }
    std::size_t filled = 0;
    for (const std::uint32_t slot : layout->slots) filled += slot != kEmptySlot;
    EXPECT_EQ(filled, count);
  }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
  const std::vector<std::string_view> keys = {"/a", "/b", "/a"};
  EXPECT_FALSE(buildPerfectHash(keys));
}

TEST(AssetStore, ReadsEachKeyExactlyAndNothingElse) {
  const TestStore files(TestStore::filesOf(
      {{"/index.html", "<!doctype html>"}, {"/main.js", "let a;"}, {"/assets/a b.svg", "<svg/>"}, {"/empty.txt", ""}}));
  const AssetStore& store = files.store();
  store.prepareAssets();

  EXPECT_EQ(textOf(*store.readAsset("/index.html")), "<!doctype html>");
  EXPECT_EQ(textOf(*store.readAsset("/main.js")), "let a;");
  EXPECT_EQ(textOf(*store.readAsset("/assets/a b.svg")), "<svg/>");
  ASSERT_TRUE(store.readAsset("/empty.txt"));
  EXPECT_TRUE(store.readAsset("/empty.txt")->empty());
  for (const std::string_view missing : std::vector<std::string_view>{
           "/Index.html", "/INDEX.HTML", "index.html", "/index.html/", "/index.htm", "/main.js ", "", "/", "/assets",
           "/assets/a%20b.svg", std::string_view("/main.js\0", 9)}) {
    EXPECT_FALSE(store.readAsset(missing)) << missing;
  }
}

TEST(AssetStore, ABadStreamReadsAsAbsent) {
  std::vector<std::uint8_t> truncated = uncompressedStream("some content that is cut short");
  truncated.resize(truncated.size() - 5);
  std::vector<std::uint8_t> trailing = uncompressedStream("complete");
  trailing.push_back(0x00);
  const TestStore files({{"/garbage", bytesOf("\xff\xff\xff\xff this is not brotli")},
                         {"/truncated", truncated},
                         {"/trailing", trailing},
                         {"/nothing", {}},
                         {"/fine", uncompressedStream("fine")}});
  for (const std::string_view key : {"/garbage", "/truncated", "/trailing", "/nothing"}) {
    EXPECT_FALSE(files.store().readAsset(key)) << key;
  }
  EXPECT_EQ(textOf(*files.store().readAsset("/fine")), "fine");
}

TEST(AssetStore, ReadsContentLargerThanItsStreamAndSeveralBlocks) {
  // An uncompressed stream is slightly longer than its content; a real one is
  // usually much shorter, so the output buffer must grow either way.
  std::string content;
  for (int i = 0; content.size() < 200000; ++i) content += "line " + std::to_string(i) + "\r\n";
  const TestStore files({{"/big.txt", uncompressedStream(content)}});
  const auto read = files.store().readAsset("/big.txt");
  ASSERT_TRUE(read);
  EXPECT_EQ(textOf(*read), content);
}

TEST(AssetStore, ListsEveryEntryWithItsStoredBytes) {
  auto given = TestStore::filesOf({{"/a.html", "A"}, {"/b/c.css", "BC"}, {"/d", "DDDD"}});
  const TestStore files(given);
  const auto listed = files.store().listAssets();
  ASSERT_EQ(listed.size(), given.size());
  for (const auto& file : given) {
    const auto it = std::find_if(listed.begin(), listed.end(), [&](const auto& e) { return e.first == file.key; });
    ASSERT_NE(it, listed.end()) << file.key;
    EXPECT_EQ(std::vector<std::uint8_t>(it->second.begin(), it->second.end()), file.stored);
  }
}

TEST(AssetStore, PolicyHashesAreTheGlobalListThenThePagesOwn) {
  using Kind = PolicyHash::Kind;
  const TestStore files(TestStore::filesOf({{"/index.html", "x"}, {"/other.html", "y"}}),
                        {{Kind::Script, "'sha256-global-1'"}, {Kind::Style, "'sha256-global-2'"}},
                        {{"/index.html", {{Kind::Style, "'sha256-page'"}}}});
  const auto sources = [&](std::string_view key) {
    std::vector<std::string_view> out;
    for (const PolicyHash& hash : files.store().policyHashesFor(key)) out.push_back(hash.source);
    return out;
  };
  EXPECT_EQ(sources("/index.html"),
            (std::vector<std::string_view>{"'sha256-global-1'", "'sha256-global-2'", "'sha256-page'"}));
  EXPECT_EQ(sources("/other.html"), (std::vector<std::string_view>{"'sha256-global-1'", "'sha256-global-2'"}));
  EXPECT_EQ(sources("/not-stored"), sources("/other.html"));
}

}  // namespace
}  // namespace ulmok::content
