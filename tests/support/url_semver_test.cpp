#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"
#include "kUrlCases.hpp"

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
  for (const char* text : {"", "index.html", "/index.html", "1http://x", "http://", "https://", "http://host:99999/",
                           "http://host:12a/", ":nothing"}) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
}

// url_cases.json: [input, serialization or null where the URL rules refuse
// the text, host, port ("" for none), path], as a standards-following parser
// reads each input.
TEST(ParseUrl, AgreesWithTheUrlRulesOnTheCaseTable) {
  const Json cases = Json::parse(tests::kUrlCases);
  ASSERT_GT(cases.size(), 100u);
  for (const auto& c : cases) {
    const auto input = c[0].get<std::string>();
    const auto url = parseUrl(input);
    if (c[1].is_null()) {
      EXPECT_FALSE(url) << input << " read as " << url->text();
      continue;
    }
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->text(), c[1].get<std::string>()) << input;
    EXPECT_EQ(url->host, c[2].get<std::string>()) << input;
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", c[3].get<std::string>()) << input;
    EXPECT_EQ(url->path, c[4].get<std::string>()) << input;
    // A serialization reads back as itself.
    const auto again = parseUrl(url->text());
    ASSERT_TRUE(again) << input;
    EXPECT_EQ(again->text(), url->text()) << input;
  }
}

// Where we refuse more than the URL rules: no international domain mapping
// for special hosts, and text that is not UTF-8.
TEST(ParseUrl, RefusesNonAsciiSpecialHostsAndBadUtf8) {
  for (const char* text : {"http://\xC3\xA9.com/", "https://%C3%A9.com/", "http://a/\xFF", "ulmok://a/\xC3",
                           "http://a/\xED\xA0\x80", "http://a/\xC0\xAF"}) {
    EXPECT_FALSE(parseUrl(text)) << text;
  }
  // Opaque hosts carry any character but the forbidden ones, percent-encoded.
  const auto opaque = parseUrl("ulmok://\xC3\xA9/");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->host, "%C3%A9");
}

TEST(ParseUrl, OriginsOfHostsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"ulmok://localhost/a", "ulmok://localhost"},
      {"ulmok://u:p@localhost:8/", "ulmok://localhost:8"},
      {"ulmok:///localhost/", "null"},
      {"ulmok:/localhost", "null"},
      {"file:///etc/passwd", "null"},
      {"file://host/x", "null"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"http://0x7f.1/", "http://127.0.0.1"},
  };
  for (const auto& [text, origin] : cases) {
    const auto url = parseUrl(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->origin(), origin) << text;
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

  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "a.b.c", "1.2.3+", " 1.2.3", "1..3"}) {
    EXPECT_FALSE(parseSemanticVersion(bad)) << bad;
  }
}

}  // namespace
}  // namespace ulmok
