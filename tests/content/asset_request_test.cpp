// Resolving requests on the local asset origin: names, keys, fallbacks,
// content types, page repair and policies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "content/asset_request.hpp"
#include "content/compiled_assets.hpp"
#include "page_files.hpp"
#include "test_store.hpp"

namespace ulmok::content {
namespace {

using testing::readPageFile;
using testing::TestStore;
using testing::textOf;

struct RequestCase {
  std::string request;
  std::string servedFile;  // relative to the start page's folder
  std::string contentType;
};

const std::string kPage = "index.html";
const std::string kHtml = "text/html";

TEST(ResolveRequest, EdgeCasesServeTheExpectedFileAsTheExpectedType) {
  std::string deepParents;
  for (int i = 0; i < 5000; ++i) deepParents += "/..";
  const std::vector<RequestCase> cases = {
      // The root, in every spelling.
      {"", kPage, kHtml},
      {"/", kPage, kHtml},
      {"//", kPage, kHtml},
      {"ulmok://localhost", kPage, kHtml},
      {"http://ulmok.localhost/", kPage, kHtml},
      {"http://ulmok.localhost?x=1", kPage, kHtml},
      {"/?x=1#top", kPage, kHtml},
      // Query and fragment are cut at the first "?" or "#".
      {"/index.html?x=1#top", kPage, kHtml},
      {"/main.js#top?x=1", "main.js", "text/javascript"},
      {"ulmok://localhost/main.js?v=2", "main.js", "text/javascript"},
      {"/main.js", "main.js", "text/javascript"},
      {"/styles.css", "styles.css", "text/css"},
      {"/assets/shell-logo.svg", "assets/shell-logo.svg", "image/svg+xml"},
      {"/assets/javascript.svg", "assets/javascript.svg", "image/svg+xml"},
      // One trailing "/" goes; empty and "." segments are dropped.
      {"/styles.css/", "styles.css", "text/css"},
      {"/./main.js", "main.js", "text/javascript"},
      {"//main.js", "main.js", "text/javascript"},
      {"/assets//./shell-logo.svg", "assets/shell-logo.svg", "image/svg+xml"},
      // The fallbacks: name + ".html", then the page.
      {"/index", kPage, kHtml},
      {"/assets/", kPage, kHtml},
      {"/assets", kPage, kHtml},
      {"/nothing/here", kPage, kHtml},
      {"/a/styles.css", kPage, kHtml},
      {"/missing.js", kPage, kHtml},
      {"/missing.svg", kPage, "image/svg+xml"},
      // Percent-decoding, "\" as a separator, ".." kept as a segment.
      {"/%6Dain.js", "main.js", "text/javascript"},
      {"/%6d%61%69%6e%2e%6a%73", "main.js", "text/javascript"},
      {"/assets%5Cjavascript.svg", "assets/javascript.svg", "image/svg+xml"},
      {"/assets%5C%5C.%5Cjavascript.svg", "assets/javascript.svg", "image/svg+xml"},
      {"/assets/../main.js", kPage, kHtml},
      {"/../main.js", kPage, kHtml},
      {"/%2E%2E/main.js", kPage, kHtml},
      {"/assets/%2e%2e/styles.css", kPage, kHtml},
      // An encoded "/" is part of its segment, not a separator: no stored
      // name holds one. The type follows the name's key, so a trailing
      // separator never gives a stored file another file's type.
      {"/main.js%2f", kPage, kHtml},
      {"/main.js%2F?x", kPage, kHtml},
      {"ulmok://localhost/main.js%2f", kPage, kHtml},
      {"/assets%2Fshell-logo.svg", kPage, "image/svg+xml"},
      {"/%2Fmain.js", kPage, kHtml},
      {"/main.js%5C", "main.js", "text/javascript"},
      {"/styles.css%5C%5C", "styles.css", "text/css"},
      {"/main.js%252f", kPage, kHtml},
      // Bad input: broken escapes, invalid UTF-8, NUL bytes, very long names.
      {"/%zzmain.js", kPage, kHtml},
      {"/main.js%", kPage, kHtml},
      {"/main.js%6", kPage, kHtml},
      {"/%FF%FEmain.js", kPage, kHtml},
      {"/ma%C3in.js", kPage, kHtml},
      {"/main%00.js", kPage, kHtml},
      {std::string("/main.js\0", 9), kPage, kHtml},
      {"/" + std::string(100000, 'a') + ".js", kPage, kHtml},
      {"/" + std::string(20000, '/') + "main.js", "main.js", "text/javascript"},
      {deepParents + "/main.js", kPage, kHtml},
      // Keys are case-sensitive.
      {"/MAIN.JS", kPage, kHtml},
      {"/Styles.css", kPage, kHtml},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE("request \"" + c.request.substr(0, 80) + "\"");
    const auto served = resolveAssetRequest(compiledAssetStore(), c.request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(textOf(served->content), readPageFile(c.servedFile));
    EXPECT_EQ(served->contentType, c.contentType);
    EXPECT_FALSE(served->policyHeader);
  }
}

TEST(ResolveRequest, FailsOnlyWhenThePageItselfDoesNotDecode) {
  const TestStore files(
      {{"/index.html", testing::bytesOf("not a brotli stream")}, {"/main.js", testing::uncompressedStream("let a;")}});
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "asset not found: index.html"},
      {"/nothing/here/", "asset not found: nothing/here"},
      {"/%FFx%E2%82", "asset not found: " + r + "x" + r},
      {"/a%5Cb", "asset not found: a\\b"},
      {"/a%2fb%2F", "asset not found: a%2Fb%2F"},
  };
  for (const auto& [request, error] : cases) {
    const auto served = resolveAssetRequest(files.store(), request);
    ASSERT_FALSE(served) << request;
    EXPECT_EQ(served.error(), error);
  }
  EXPECT_TRUE(resolveAssetRequest(files.store(), "/main.js"));
}

TEST(ResolveRequest, FallsBackToTheNamedFoldersIndexPage) {
  const TestStore files(TestStore::filesOf({{"/index.html", "<!doctype html>root"},
                                            {"/docs/index.html", "<!doctype html>docs"},
                                            {"/docs.html", "<!doctype html>docs page"},
                                            {"/guide/index.html", "<!doctype html>guide"}}));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/docs", "<!doctype html>docs page"},  // ".html" is tried before "/index.html"
      {"/docs/", "<!doctype html>docs page"}, {"/guide", "<!doctype html>guide"},
      {"/guide/", "<!doctype html>guide"},    {"/guide/intro", "<!doctype html>root"},
  };
  for (const auto& [request, content] : cases) {
    const auto served = resolveAssetRequest(files.store(), request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(textOf(served->content), content) << request;
  }
}

TEST(ResolveRequest, TypeComesFromSvgNameThenSnifferThenExtension) {
  const std::vector<std::tuple<std::string, std::string, std::string>> files = {
      // key, content, type served
      {"/index.html", "<!doctype html><title>t</title>", "text/html"},
      {"/fake.svg", "<html><body></body></html>", "image/svg+xml"},
      {"/page.txt", "\r\n  <!DOCTYPE HTML>", "text/html"},
      {"/notes.txt", "plain words", "text/plain"},
      {"/bom.css",
       "\xEF\xBB\xBF"
       "body {}",
       "text/css"},
      {"/picture.bin", "\x89PNG\r\n\x1A\n rest", "image/png"},
      {"/picture.ico", "GIF89a rest", "image/gif"},
      {"/doc.rtf", "%PDF-1.7", "application/pdf"},
      {"/a.js", "x", "text/javascript"},
      {"/a.mjs", "x", "text/javascript"},
      {"/a.css", "x", "text/css"},
      {"/a.less", "x", "text/css"},
      {"/a.sass", "x", "text/css"},
      {"/a.styl", "x", "text/css"},
      {"/a.csv", "a,b", "text/csv"},
      {"/a.html", "x", "text/html"},
      {"/a.ico", "x", "image/vnd.microsoft.icon"},
      {"/a.json", "{}", "application/json"},
      {"/a.jsonld", "{}", "application/ld+json"},
      {"/a.mp4", "x", "video/mp4"},
      {"/a.rtf", "{\\rtf1}", "application/rtf"},
      {"/a.svg", "<svg/>", "image/svg+xml"},
      {"/a.txt", "x", "text/plain"},
      {"/a.bin", "x", "application/octet-stream"},
      {"/a.wasm", "x", "text/html"},
      {"/README", "x", "text/html"},
      {"/v1.2/notes", "x", "text/html"},  // the text after the last "." is "2/notes"
  };
  std::vector<std::pair<std::string, std::string>> contents;
  for (const auto& [key, content, type] : files) contents.emplace_back(key, content);
  const TestStore store(TestStore::filesOf(contents));
  for (const auto& [key, content, type] : files) {
    const auto served = resolveAssetRequest(store.store(), key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(textOf(served->content), content) << key;
    EXPECT_EQ(served->contentType, type) << key;
  }
}

TEST(ResolveRequest, RepairsInvalidUtf8OnlyInPages) {
  const std::string broken = "<p>\xFF caf\xC3\xA9 \xE2\x82</p>";
  const std::string repaired = "<p>\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD</p>";
  const TestStore files(
      TestStore::filesOf({{"/index.html", "<!doctype html>"}, {"/broken.html", broken}, {"/broken.txt", broken}}));
  for (const auto& [request, content] : std::vector<std::pair<std::string, std::string>>{
           {"/broken.html", repaired}, {"/broken", repaired}, {"/broken.txt", broken}}) {
    const auto served = resolveAssetRequest(files.store(), request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(textOf(served->content), content) << request;
  }
}

TEST(ResolveRequest, APagesPolicyGainsItsHashesOnlyWhenAPolicyIsConfigured) {
  using Kind = PolicyHash::Kind;
  const TestStore files(TestStore::filesOf({{"/index.html", "<!doctype html>"}, {"/main.js", "let a;"}}),
                        {{Kind::Script, "'sha256-script'"}}, {{"/index.html", {{Kind::Style, "'sha256-style'"}}}});
  const auto policyOf = [&](std::string_view request, std::optional<std::string> policy) {
    auto served = resolveAssetRequest(files.store(), request, policy);
    EXPECT_TRUE(served);
    return served ? served->policyHeader : std::nullopt;
  };
  EXPECT_FALSE(policyOf("/", std::nullopt));
  EXPECT_EQ(policyOf("/", "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'"),
            "default-src 'self'; script-src 'self' 'sha256-script'; style-src 'self' 'unsafe-inline' 'sha256-style'");
  // A policy without the directives gets them, never narrower than the origin itself.
  EXPECT_EQ(policyOf("/", "default-src 'self';"),
            "default-src 'self'; script-src 'self' 'sha256-script'; style-src 'self' 'sha256-style'");
  EXPECT_FALSE(policyOf("/main.js", "default-src 'self'"));
}

}  // namespace
}  // namespace ulmok::content
