// The local asset origin's answers and the window origin they allow.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "content/asset_response.hpp"
#include "content/compiled_assets.hpp"
#include "page_files.hpp"
#include "test_store.hpp"

namespace ulmok::content {
namespace {

using testing::readPageFile;
using testing::TestStore;
using testing::textOf;

constexpr std::string_view kMainOrigin = "https://os.quintarvelox.com";

TEST(AssetResponse, SuccessCarriesExtraHeadersThenOriginThenType) {
  const HeaderList extra = {{"X-Frame-Options", "DENY"}, {"Cache-Control", "no-store"}};
  const auto response = assembleAssetResponse(compiledAssetStore(), "/main.js?v=1", kMainOrigin, extra, std::nullopt);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers, (HeaderList{{"X-Frame-Options", "DENY"},
                                          {"Cache-Control", "no-store"},
                                          {"Access-Control-Allow-Origin", std::string(kMainOrigin)},
                                          {"Content-Type", "text/javascript"}}));
  EXPECT_EQ(response.contentType, "text/javascript");
  EXPECT_EQ(textOf(response.body), readPageFile("main.js"));
}

TEST(AssetResponse, NoPolicyHeaderUnlessAPolicyIsConfigured) {
  for (const std::string_view request : {"/", "/index.html", "/main.js", "/assets/shell-logo.svg", "/nowhere"}) {
    const auto response = assembleAssetResponse(compiledAssetStore(), request, kMainOrigin, {}, std::nullopt);
    EXPECT_EQ(response.status, 200);
    for (const auto& [name, value] : response.headers) EXPECT_NE(name, "Content-Security-Policy") << request;
  }
  const auto page = assembleAssetResponse(compiledAssetStore(), "/", kMainOrigin, {}, "script-src 'self'");
  ASSERT_EQ(page.headers.size(), 3u);
  EXPECT_EQ(page.headers[2].first, "Content-Security-Policy");
  const std::string expected = "script-src 'self' " + std::string(compiledAssetStore().globalHashes()[0].source);
  EXPECT_EQ(page.headers[2].second, expected);
}

TEST(AssetResponse, FailureIsPlainText500WithTheOriginOnly) {
  const TestStore files({{"/index.html", testing::bytesOf("\x01\x02\x03")}});
  const HeaderList extra = {{"X-Frame-Options", "DENY"}};
  const auto response = assembleAssetResponse(files.store(), "http://ulmok.localhost/nothing/here?x", "null", extra,
                                              std::string("default-src 'self'"));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headers, (HeaderList{{"Access-Control-Allow-Origin", "null"}, {"Content-Type", "text/plain"}}));
  EXPECT_EQ(response.contentType, "text/plain");
  EXPECT_EQ(textOf(response.body), "asset not found: nothing/here");
}

TEST(AssetResponse, AnswersGetAndHeadOnly) {
  const TestStore files(
      {{"/index.html", testing::bytesOf("\x01")}, {"/main.js", testing::uncompressedStream("let a;")}});
  const HeaderList served = {{"Access-Control-Allow-Origin", "ulmok://localhost"}, {"Content-Type", "text/javascript"}};
  const HeaderList failed = {{"Access-Control-Allow-Origin", "ulmok://localhost"}, {"Content-Type", "text/plain"}};
  struct Case {
    const char* method;
    const char* path;
    int status;
    HeaderList headers;
    std::string body;
  };
  const auto refused = [&](const char* method) {
    HeaderList headers = failed;
    headers.insert(headers.begin(), {"Allow", "GET, HEAD"});
    return Case{method, "/main.js", 405, headers, "method not allowed"};
  };
  const Case cases[] = {
      {"GET", "/main.js", 200, served, "let a;"},
      {"HEAD", "/main.js", 200, served, ""},
      {"HEAD", "/nothing", 500, failed, ""},
      refused("POST"),
      refused("PUT"),
      refused("DELETE"),
      refused("PATCH"),
      refused("OPTIONS"),
      refused("CONNECT"),
      // Methods are case-sensitive: the engine upper-cases the standard ones.
      refused("get"),
      refused(""),
  };
  for (const Case& c : cases) {
    const auto response = assembleAssetResponse(files.store(), c.path, "ulmok://localhost", {}, std::nullopt, c.method);
    EXPECT_EQ(response.status, c.status) << c.method;
    EXPECT_EQ(response.headers, c.headers) << c.method;
    EXPECT_EQ(textOf(response.body), c.body) << c.method;
  }
}

TEST(WindowOrigin, FollowsTheStartAddressAsTheEngineNamesIt) {
  // start address, local scheme name, secure, origin where the engine serves
  // custom schemes on localhost hosts (Windows), origin where it serves them
  // as themselves (Linux)
  const std::vector<std::tuple<std::string, std::string, bool, std::string, std::string>> cases = {
      {"https://os.quintarvelox.com/", "ulmok", false, "https://os.quintarvelox.com", "https://os.quintarvelox.com"},
      {"https://os.quintarvelox.com:443/app?x#y", "ulmok", false, "https://os.quintarvelox.com",
       "https://os.quintarvelox.com"},
      {"HTTPS://OS.Quintarvelox.COM/", "ulmok", false, "https://os.quintarvelox.com", "https://os.quintarvelox.com"},
      {"http://example.com:80/", "ulmok", false, "http://example.com", "http://example.com"},
      {"http://example.com:8080/", "ulmok", false, "http://example.com:8080", "http://example.com:8080"},
      {"https://example.com:80/", "ulmok", true, "https://example.com:80", "https://example.com:80"},
      {"http://user:secret@example.com/", "ulmok", false, "http://example.com", "http://example.com"},
      {"http://127.0.0.1:5173", "ulmok", false, "http://127.0.0.1:5173", "http://127.0.0.1:5173"},
      {"data:text/html,<p>hi</p>", "ulmok", false, "null", "null"},
      {"http://", "ulmok", false, "null", "null"},
      {"https:///", "ulmok", false, "null", "null"},
      {"https://example.com:99999/", "ulmok", false, "null", "null"},
      {"ulmok://localhost/", "ulmok", false, "http://ulmok.localhost", "ulmok://localhost"},
      {"ulmok://localhost/", "ulmok", true, "https://ulmok.localhost", "ulmok://localhost"},
      {"ulmok://localhost/index.html?x#y", "ulmok", false, "http://ulmok.localhost", "ulmok://localhost"},
      {"custom-app://whatever/x", "ulmok", false, "http://custom-app.localhost", "custom-app://whatever"},
      {"file:///srv/index.html", "ulmok", false, "http://file.localhost", "null"},
      {"index.html", "ulmok", false, "http://ulmok.localhost", "ulmok://localhost"},
      {"/", "other", true, "https://other.localhost", "other://localhost"},
  };
  for (const auto& [address, scheme, secure, onLocalhost, asThemselves] : cases) {
    EXPECT_EQ(windowOriginFor(address, scheme, secure, true), onLocalhost) << address;
    EXPECT_EQ(windowOriginFor(address, scheme, secure, false), asThemselves) << address;
  }
}

}  // namespace
}  // namespace ulmok::content
