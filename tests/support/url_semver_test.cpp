#include <gtest/gtest.h>

#include "support/semver.hpp"
#include "support/url.hpp"

namespace ulmok {
namespace {

TEST(ParseUrl, SplitsAndNormalises) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none
    const char* path;
    const char* origin;
  };
  const Case cases[] = {
      {"https://os.quintarvelox.com/", "https", "os.quintarvelox.com", -1, "/", "https://os.quintarvelox.com"},
      {"HTTP://Example.COM:80/a?b#c", "http", "example.com", -1, "/a", "http://example.com"},
      {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, "/", "http://127.0.0.1:8080"},
      {"ulmok://localhost/index.html", "ulmok", "localhost", -1, "/index.html", "ulmok://localhost"},
      {"http://ulmok.localhost/x", "http", "ulmok.localhost", -1, "/x", "http://ulmok.localhost"},
      {"mailto:someone@example.com", "mailto", "", -1, "someone@example.com", "null"},
      {"data:text/html,hi", "data", "", -1, "text/html,hi", "null"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port ? static_cast<int>(*url->port) : -1, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->origin(), c.origin) << c.text;
  }
}

TEST(ParseUrl, RefusesTextThatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "index.html", "/index.html", "1http://x", "http://", "https://",
                           "http://host:99999/", "http://host:12a/", ":nothing"}) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
}

TEST(ParseSemanticVersion, AcceptsOnlyWellFormedVersions) {
  auto v = parseSemanticVersion("0.1.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->preRelease.empty());
  EXPECT_TRUE(v->buildMetadata.empty());
  EXPECT_EQ(v->text(), "0.1.0");

  auto full = parseSemanticVersion("1.2.3-rc.1+build.5");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->preRelease, "rc.1");
  EXPECT_EQ(full->buildMetadata, "build.5");

  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "a.b.c", "1.2.3+",
                          " 1.2.3", "1..3"}) {
    EXPECT_FALSE(parseSemanticVersion(bad)) << bad;
  }
}

}  // namespace
}  // namespace ulmok
