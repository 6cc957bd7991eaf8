// The asset table generated from src/ at build time, read back against the
// source files themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/asset_json.hpp"
#include "content/compiled_assets.hpp"
#include "page_files.hpp"
#include "test_store.hpp"
#include "support/base64.hpp"
#include "support/sha256.hpp"

namespace ulmok::content {
namespace {

using testing::pageKeys;
using testing::readPageFile;
using testing::textOf;

// The window size a brotli stream declares in its first bits (RFC 7932, 9.1).
int declaredWindowBits(std::span<const std::uint8_t> stream) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(stream.size(), 2); ++i) bits |= std::uint32_t{stream[i]} << (8 * i);
  if ((bits & 1) == 0) return 16;
  if (const std::uint32_t n = (bits >> 1) & 7; n != 0) return static_cast<int>(17 + n);
  const std::uint32_t m = (bits >> 4) & 7;
  if (m == 1) return -1;  // large-window form, not plain RFC 7932
  return m == 0 ? 17 : static_cast<int>(8 + m);
}

TEST(GeneratedTable, HoldsEveryPageFileUnderItsKey) {
  const auto listed = compiledAssetStore().listAssets();
  std::vector<std::string> keys;
  for (const auto& [key, stored] : listed) keys.emplace_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, pageKeys());
  for (const std::string_view key :
       {"/index.html", "/styles.css", "/main.js", "/assets/shell-logo.svg", "/assets/javascript.svg"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }
}

TEST(GeneratedTable, EveryStreamDecodesToItsFileByteForByte) {
  for (const auto& [key, stored] : compiledAssetStore().listAssets()) {
    const auto content = compiledAssetStore().readAsset(key);
    ASSERT_TRUE(content) << key;
    EXPECT_EQ(textOf(*content), readPageFile(key.substr(1))) << key;
    EXPECT_EQ(declaredWindowBits(stored), 22) << key;
    EXPECT_LT(stored.size(), content->size()) << key << " is stored compressed";
  }
}

TEST(GeneratedTable, ReportsStoredAndContentSizes) {
  const OrderedJson report = assetsToJson(compiledAssetStore());
  const auto listed = compiledAssetStore().listAssets();
  ASSERT_EQ(report.size(), listed.size());
  for (const auto& [key, stored] : listed) {
    const auto it = std::find_if(report.begin(), report.end(), [&](const OrderedJson& e) { return e["key"] == key; });
    ASSERT_NE(it, report.end()) << key;
    EXPECT_EQ((*it)["storedBytes"], stored.size());
    EXPECT_EQ((*it)["contentBytes"], readPageFile(key.substr(1)).size());
  }
}

TEST(GeneratedTable, OneScriptHashOfTheLineBreakNormalisedScript) {
  const auto hashes = compiledAssetStore().globalHashes();
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, PolicyHash::Kind::Script);
  const std::string_view source = hashes[0].source;
  ASSERT_EQ(source.size(), 53u);
  ASSERT_TRUE(source.starts_with("'sha256-") && source.ends_with("'")) << source;
  const auto digest = base64Decode(source.substr(8, source.size() - 9));
  ASSERT_TRUE(digest) << source;
  // Computed by the build system itself from src/main.js, LF-normalised.
  EXPECT_EQ(toHex(*digest), ULMOK_TEST_MAIN_JS_SHA256);

  const OrderedJson report = policyHashesToJson(compiledAssetStore());
  EXPECT_EQ(report, OrderedJson::parse(R"([{"kind": "script", "source": ")" + std::string(source) + R"("}])"));

  for (const std::string_view key : {"/index.html", "/main.js", "/styles.css"}) {
    const auto forKey = compiledAssetStore().policyHashesFor(key);
    ASSERT_EQ(forKey.size(), 1u) << key;
    EXPECT_EQ(forKey[0].source, source) << key;
  }
  EXPECT_TRUE(compiledAssetStore().pageHashes().empty());
}

TEST(PageFiles, KeepTheirLineBreaksAsCommitted) {
  // Text files: UTF-8 with CRLF, each ending with one; the language logo is
  // one line without a break. A checkout that converts them changes the bytes
  // the browser receives and the script's policy hash.
  for (const std::string_view file : {"index.html", "styles.css", "main.js", "assets/shell-logo.svg"}) {
    const std::string text = readPageFile(file);
    ASSERT_TRUE(text.ends_with("\r\n")) << file;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << file << " has a bare LF at " << i;
      }
      if (text[i] == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << file << " has a lone CR at " << i;
      }
    }
  }
  const std::string logo = readPageFile("assets/javascript.svg");
  EXPECT_FALSE(logo.empty());
  EXPECT_EQ(logo.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace ulmok::content
