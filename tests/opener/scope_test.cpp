/*
 * Pins down which URLs and paths a Scope lets through, and with which program. Most tests write
 * the allow and deny lists as JSON text, turn them into a Scope with scopeOf, and compare the
 * answer of urlAllowed or allowedPath with a table. A target needs a matching allow entry and no
 * matching deny entry; entries that cannot be read count against the target on both sides. Paths
 * also depend on PathRules: the path style, the leading-dot setting, and the home, temporary and
 * current folders. An allowed path comes back in normal form, which is what gets opened.
 */
#include "opener/scope.hpp"

#include <gtest/gtest.h>

namespace ulmok::opener {
namespace {

Json entries(const char* json) { return Json::parse(json); }

// Entries go in unchecked, so malformed ones reach the code under test. Without a second argument
// nothing is denied.
Scope scopeOf(const char* allow, const char* deny = "[]") {
  Scope scope;
  // The range expression keeps the parsed temporary alive for the whole loop, so the reference
  // stays valid.
  for (const Json& entry : entries(allow)) scope.allow.push_back(entry);
  for (const Json& entry : entries(deny)) scope.deny.push_back(entry);
  return scope;
}

// Stands for opening with the default handler, which entries treat differently from any named
// program.
const std::optional<std::string> kNoProgram;

// Drops the returned path for tables that only ask yes or no; TheAllowedPathIsTheCheckedNormalForm
// checks the path itself.
bool pathAllowed(const Scope& scope, std::string_view path, const std::optional<std::string>& program,
                 const PathRules& rules) {
  return allowedPath(scope, path, program, rules).has_value();
}

TEST(UrlScope, PatternsAreCaseSensitiveGlobsOverTheWholeText) {
  struct Case {
    const char* pattern;
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://*", "https://example.com/a/b?c=d#e", true},
      {"https://*", "HTTPS://example.com/", false},
      {"https://*", "http://example.com/", false},
      {"https://*", " https://example.com/", false},
      {"https://example.com", "https://example.com/", false},
      {"https://example.com/*", "https://example.com/", true},
      {"https://*.example.com/*", "https://a.b.example.com/x", true},
      {"https://*.example.com/*", "https://example.com/x", false},
      {"https://ex?mple.com/", "https://example.com/", true},
      {"https://ex?mple.com/", "https://exmple.com/", false},
      {"https://[a-c].example/", "https://b.example/", true},
      {"https://[a-c].example/", "https://B.example/", false},
      {"https://[!a-c].example/", "https://d.example/", true},
      {"mailto:*", "mailto:ada@example.com", true},
      {"mailto:*", "MAILTO:ada@example.com", false},
      {"tel:*", "tel:", true},
      // A leading dot is nothing special in a URL.
      {"*", ".hidden", true},
      {"*/.well-known/*", "https://a/.well-known/x", true},
      {"https://a/\\*", "https://a/*", true},
      {"https://a/\\*", "https://a/x", false},
  };
  for (const Case& c : cases) {
    const Json allow = Json::array({Json{{"url", c.pattern}}});
    EXPECT_EQ(urlAllowed(Scope{{allow[0]}, {}}, c.url, kNoProgram), c.allowed) << c.pattern << " " << c.url;
  }
}

TEST(UrlScope, ProgramConditionsOfEntries) {
  struct Case {
    const char* app;  // the member's JSON text, nullptr: absent
    std::optional<std::string> program;
    bool allowed;
  };
  // An absent or null app accepts only the default handler. True accepts any program and also
  // none, false matches nothing, and a string accepts exactly that name, case included. The name
  // inAppBrowser follows the same rules as any other program.
  const Case cases[] = {
      {nullptr, std::nullopt, true},
      {nullptr, "viewer", false},
      {nullptr, "inAppBrowser", false},
      {"null", std::nullopt, true},
      {"null", "viewer", false},
      {"true", std::nullopt, true},
      {"true", "viewer", true},
      {"true", "inAppBrowser", true},
      {"false", std::nullopt, false},
      {"false", "viewer", false},
      {"\"viewer\"", "viewer", true},
      {"\"viewer\"", "Viewer", false},
      {"\"viewer\"", std::nullopt, false},
      {"\"viewer\"", "viewer2", false},
      {"\"inAppBrowser\"", "inAppBrowser", true},
  };
  for (const Case& c : cases) {
    Json entry{{"url", "https://*"}};
    // Setting the member only when a text is given keeps an absent app distinct from an explicit
    // null.
    if (c.app != nullptr) entry["app"] = Json::parse(c.app);
    EXPECT_EQ(urlAllowed(Scope{{entry}, {}}, "https://example.com/", c.program), c.allowed)
        << entry << " with " << c.program.value_or("(none)");
  }
}

TEST(UrlScope, DenyEntriesComeFirstAndPathEntriesNeverMatch) {
  struct Case {
    const char* allow;
    const char* deny;
    const char* url;
    std::optional<std::string> program;
    bool allowed;
  };
  // In the deny list app follows the same matching: "viewer" leaves editor alone, and false
  // refuses nobody because it never matches. Bare strings, null, numbers and objects with neither
  // url nor path are skipped, so even a bare string in the deny list closes nothing. That differs
  // from the entries in UnreadableEntriesFailClosed, which do name a target.
  const Case cases[] = {
      {R"([{"url": "https://*"}])", R"([{"url": "https://evil.example/*"}])", "https://evil.example/x", std::nullopt,
       false},
      {R"([{"url": "https://*"}])", R"([{"url": "https://evil.example/*"}])", "https://good.example/x", std::nullopt,
       true},
      // A deny entry that names a program only refuses that program.
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://*", "app": "viewer"}])", "https://a/", "viewer",
       false},
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://*", "app": "viewer"}])", "https://a/", "editor",
       true},
      {R"([{"url": "https://*", "app": true}])", R"([{"url": "https://*", "app": false}])", "https://a/", "viewer",
       true},
      {R"([{"path": "*"}])", "[]", "https://a/", std::nullopt, false},
      {R"([{"path": "**"}, {"url": "https://*"}])", R"([{"path": "**"}])", "https://a/", std::nullopt, true},
      {"[]", "[]", "https://a/", std::nullopt, false},
      // Not entries at all: ignored.
      {R"(["https://*", null, 5, {"app": true}])", R"(["https://*"])", "https://a/", std::nullopt, false},
      {R"(["https://*", {"url": "https://*"}])", R"([{"other": 1}])", "https://a/", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlAllowed(scopeOf(c.allow, c.deny), c.url, c.program), c.allowed)
        << "allow " << c.allow << " deny " << c.deny << " " << c.url;
  }
}

// An unreadable allow entry opens nothing; an unreadable deny entry closes everything
// of its kind.
TEST(UrlScope, UnreadableEntriesFailClosed) {
  const char* unreadable[] = {
      R"({"url": "https://[z-a]"})",           R"({"url": 5})",
      R"({"url": "https://*", "app": 1})",     R"({"url": "https://*", "app": ["viewer"]})",
      R"({"url": "https://*", "path": "/x"})",
  };
  for (const char* entry : unreadable) {
    const Json json = Json::parse(entry);
    EXPECT_FALSE(urlAllowed(Scope{{json}, {}}, "https://a/", kNoProgram)) << entry;
    // The allow entry matches everything, so only the unreadable deny entry can refuse here.
    EXPECT_FALSE(urlAllowed(Scope{{Json{{"url", "*"}}}, {json}}, "https://a/", kNoProgram)) << entry;
  }
  // A broken URL rule does not reach paths.
  const Scope scope{{Json{{"path", "/srv/*"}}}, {Json{{"url", 5}}}};
  EXPECT_TRUE(
      pathAllowed(scope, "/srv/a", kNoProgram, PathRules{files::PathStyle::Posix, {}, {"/home/ada", "/tmp", "/work"}}));
}

// The program is appended only when one was named, so messages for the default handler end with
// the target.
TEST(ScopeTexts, NameTheTargetAndAnyProgram) {
  EXPECT_EQ(forbiddenUrl("ftp://a/", kNoProgram), "Not allowed to open url ftp://a/");
  EXPECT_EQ(forbiddenUrl("https://a/", std::string("inAppBrowser")),
            "Not allowed to open url https://a/ with inAppBrowser");
  EXPECT_EQ(forbiddenPath("/etc/passwd", kNoProgram), "Not allowed to open path /etc/passwd");
  EXPECT_EQ(forbiddenPath("/etc/passwd", std::string("vi")), "Not allowed to open path /etc/passwd with vi");
}

struct PathCase {
  const char* allow;
  const char* deny;
  const char* path;
  bool allowed;
};

// Runs with the default handler only; program conditions on paths have their own test below.
void expectPaths(const PathRules& rules, std::initializer_list<PathCase> cases) {
  for (const PathCase& c : cases) {
    EXPECT_EQ(pathAllowed(scopeOf(c.allow, c.deny), c.path, kNoProgram, rules), c.allowed)
        << "allow " << c.allow << " deny " << c.deny << " path " << c.path;
  }
}

TEST(PathScope, PosixRules) {
  // An empty optional leaves the leading-dot rule to the path style. The three folders are, in
  // order, the value of $HOME, the value of $TEMP and the base for relative patterns and paths.
  const PathRules rules{files::PathStyle::Posix, std::nullopt, {"/home/ada", "/tmp", "/work"}};
  expectPaths(rules,
              {
                  // Components: no wildcard crosses "/", except a whole "**".
                  {R"([{"path": "/home/ada/*.txt"}])", "[]", "/home/ada/a.txt", true},
                  {R"([{"path": "/home/ada/*.txt"}])", "[]", "/home/ada/sub/a.txt", false},
                  {R"([{"path": "/home/ada/*"}])", "[]", "/home/ada", false},
                  {R"([{"path": "/home/ada/**"}])", "[]", "/home/ada/a/b/c.txt", true},
                  {R"([{"path": "/home/ada/**"}])", "[]", "/home/ada", true},
                  {R"([{"path": "/home/ada/**"}])", "[]", "/home/adam/x", false},
                  {R"([{"path": "/home/**/notes/*"}])", "[]", "/home/ada/notes/x", true},
                  {R"([{"path": "/home/**/notes/*"}])", "[]", "/home/notes/x", true},
                  {R"([{"path": "/home/a?a/*"}])", "[]", "/home/ada/x", true},
                  {R"([{"path": "/home/[a-c]da/*"}])", "[]", "/home/ada/x", true},
                  {R"([{"path": "/home/ada/*"}])", "[]", "/HOME/ada/x", false},
                  // Variables and the current folder anchor patterns and paths.
                  {R"([{"path": "$HOME/**"}])", "[]", "/home/ada/docs/x", true},
                  {R"([{"path": "$TEMP/*"}])", "[]", "/tmp/report.pdf", true},
                  {R"([{"path": "$HOMEX/*"}])", "[]", "/home/ada/x", false},
                  {R"([{"path": "$NOPE/**"}])", "[]", "/home/ada/x", false},
                  {R"([{"path": "*.md"}])", "[]", "/work/readme.md", true},
                  {R"([{"path": "/work/*"}])", "[]", "readme.md", true},
                  {R"([{"path": "/work/*"}])", "[]", "./sub/../readme.md", true},
                  // Lexical normal form: ".." cannot climb out of an allowed folder.
                  {R"([{"path": "$HOME/docs/**"}])", "[]", "/home/ada/docs/../.ssh/id_rsa", false},
                  {R"([{"path": "$HOME/docs/**"}])", "[]", "/home/ada//docs/./a", true},
                  {R"([{"path": "/srv/*"}])", "[]", "/../srv/x", true},
                  // The leading-dot rule is on by default here.
                  {R"([{"path": "$HOME/**"}])", "[]", "/home/ada/.ssh/id_rsa", false},
                  {R"([{"path": "$HOME/*"}])", "[]", "/home/ada/.profile", false},
                  {R"([{"path": "$HOME/.*"}])", "[]", "/home/ada/.profile", true},
                  {R"([{"path": "$HOME/**/.git/*"}])", "[]", "/home/ada/code/.git/config", true},
                  // Deny first; URL entries never match paths; unreadable deny entries close all.
                  {R"([{"path": "$HOME/**"}])", R"([{"path": "$HOME/private/**"}])", "/home/ada/private/a", false},
                  {R"([{"path": "$HOME/**"}])", R"([{"path": "$HOME/private/**"}])", "/home/ada/public/a", true},
                  {R"([{"url": "*"}])", "[]", "/home/ada/a", false},
                  {R"([{"path": "$HOME/**"}])", R"([{"path": "$NOPE/x"}])", "/home/ada/a", false},
                  {R"([{"path": "$HOME/**"}])", R"([{"path": "/x/[z-a]"}])", "/home/ada/a", false},
                  {R"([{"path": "$HOME/**"}])", R"([{"url": "*"}])", "/home/ada/a", true},
              });
}

TEST(PathScope, LeadingDotSettingAndEscapedVariables) {
  // This home folder holds glob characters on purpose: read as a pattern, a[1]* would match a1x
  // and open another user's folder.
  const PathEnvironment environment{"/home/a[1]*", "/tmp", "/work"};
  // With the setting explicitly false, wildcards take dot names even in the Posix style.
  expectPaths(PathRules{files::PathStyle::Posix, false, environment},
              {
                  {R"([{"path": "$HOME/**"}])", "[]", "/home/a[1]*/.ssh/id", true},
                  {R"([{"path": "$HOME/*"}])", "[]", "/home/a[1]*/.profile", true},
                  // The variable's value matches itself only.
                  {R"([{"path": "$HOME/*"}])", "[]", "/home/a1x/file", false},
              });
  expectPaths(PathRules{files::PathStyle::Posix, true, environment},
              {
                  {R"([{"path": "$HOME/**"}])", "[]", "/home/a[1]*/.ssh/id", false},
              });
  // Without a known home or current folder the entries cannot be read.
  expectPaths(PathRules{files::PathStyle::Posix, std::nullopt, {"", "/tmp", "/work"}},
              {
                  {R"([{"path": "$HOME/**"}])", "[]", "/home/ada/x", false},
                  {R"([{"path": "/**"}])", R"([{"path": "$HOME/x"}])", "/srv/x", false},
              });
  expectPaths(PathRules{files::PathStyle::Posix, std::nullopt, {"/home/ada", "/tmp", ""}},
              {
                  {R"([{"path": "/**"}])", "[]", "relative", false},
              });
}

TEST(PathScope, WindowsRules) {
  // The temporary folder ends in a backslash on purpose; $TEMP\* must still match C:\Temp\x.log
  // without a doubled separator getting in the way.
  const PathRules rules{files::PathStyle::Windows, std::nullopt, {"C:\\Users\\Ada", "C:\\Temp\\", "D:\\work"}};
  expectPaths(
      rules,
      {
          {R"([{"path": "$HOME\\**"}])", "[]", "c:/users/ada/Desktop/a.txt", true},
          {R"([{"path": "C:/Users/Ada/*"}])", "[]", "C:\\USERS\\ADA\\A.TXT", true},
          {R"([{"path": "C:/Users/Ada/*"}])", "[]", "D:\\Users\\Ada\\a.txt", false},
          {R"([{"path": "C:/Users/Ada/*"}])", "[]", "\\\\?\\C:\\Users\\Ada\\a.txt", true},
          {R"([{"path": "$HOME\\*"}])", "[]", "C:\\Users\\Ada\\sub\\a.txt", false},
          // Hidden files are not dot-files here: the rule is off unless set.
          {R"([{"path": "$HOME\\*"}])", "[]", "C:\\Users\\Ada\\.gitconfig", true},
          {R"([{"path": "$TEMP\\*"}])", "[]", "C:\\Temp\\x.log", true},
          {R"([{"path": "*.txt"}])", "[]", "D:\\work\\a.txt", true},
          {R"([{"path": "D:\\work\\*"}])", "[]", "a.txt", true},
          {R"([{"path": "D:\\*"}])", "[]", "\\a.txt", true},
          {R"([{"path": "\\\\server\\share\\**"}])", "[]", "//SERVER/share/x/y", true},
          {R"([{"path": "\\\\server\\share\\**"}])", "[]", "\\\\?\\UNC\\server\\share\\x", true},
          {R"([{"path": "\\\\server\\share\\**"}])", "[]", "\\\\other\\share\\x", false},
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\AppData\\**"}])", "C:\\Users\\Ada\\appdata\\x", false},
          {R"([{"path": "$HOME\\**"}])", "[]", "C:\\Users\\Ada\\..\\Bob\\x", false},
          // Names the system reads as other names: trailing dots and blanks, streams.
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\secret\\**"}])", "C:\\Users\\Ada\\secret.\\k.txt", false},
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\**\\*.exe"}])", "C:\\Users\\Ada\\a\\run.exe.", false},
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\**\\*.exe"}])", "C:\\Users\\Ada\\a\\run.exe ", false},
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\**\\*.exe"}])", "C:\\Users\\Ada\\a\\run.exe::$DATA",
           false},
          {R"([{"path": "$HOME\\**"}])", R"([{"path": "$HOME\\**\\*.exe"}])", "C:\\Users\\Ada\\a\\run.txt", true},
      });
  // Setting the rule explicitly overrides the Windows default, so the same .gitconfig allowed
  // above is refused.
  expectPaths(PathRules{files::PathStyle::Windows, true, rules.environment},
              {
                  {R"([{"path": "$HOME\\*"}])", "[]", "C:\\Users\\Ada\\.gitconfig", false},
              });
}

// The operating system reads a name up to its first NUL: such a target would be
// checked as one name and opened as another.
TEST(Scope, TargetsAndProgramsWithNulAreNeverAllowed) {
  using namespace std::string_literals;
  // The first entry admits any program, so a refusal below cannot come from a missing program
  // condition. The s suffix on the literals matters: it keeps the bytes after the NUL, where a
  // plain C string would end.
  const Scope urls = scopeOf(R"([{"url": "*", "app": true}, {"url": "*"}])", R"([{"url": "https://evil.example/*"}])");
  // The control case: evil.example.com is a different host from the denied evil.example, so it
  // passes.
  EXPECT_TRUE(urlAllowed(urls, "https://evil.example.com/", kNoProgram));
  // The deny pattern expects a slash straight after the host and so misses this text; only the NUL
  // itself can refuse it.
  EXPECT_FALSE(urlAllowed(urls, "https://evil.example\0/"s, kNoProgram));
  EXPECT_FALSE(urlAllowed(urls, "https://a/\0"s, kNoProgram));
  EXPECT_FALSE(urlAllowed(urls, "https://a/", "viewer\0 --flag"s));

  const PathRules rules{files::PathStyle::Posix, std::nullopt, {"/home/ada", "/tmp", "/work"}};
  const Scope paths = scopeOf(R"([{"path": "$HOME/**/*.pdf", "app": true}, {"path": "$HOME/**/*.pdf"}])",
                              R"([{"path": "$HOME/docs/*.sh"}])");
  EXPECT_TRUE(pathAllowed(paths, "/home/ada/a.pdf", kNoProgram, rules));
  // The full text ends in .pdf and fits the allow entry, but the system would open evil.sh. The
  // deny entry covers only docs, so it is not what refuses this.
  EXPECT_FALSE(pathAllowed(paths, "/home/ada/evil.sh\0.pdf"s, kNoProgram, rules));
  EXPECT_FALSE(pathAllowed(paths, "/home/ada/a.pdf", "viewer\0"s, rules));
}

// What is opened is the absolute normal form that was checked.
TEST(PathScope, TheAllowedPathIsTheCheckedNormalForm) {
  // The current folder equals the home folder here, so relative targets resolve inside the allowed
  // tree.
  const PathRules posix{files::PathStyle::Posix, std::nullopt, {"/home/ada", "/tmp", "/home/ada"}};
  const Scope home = scopeOf(R"([{"path": "$HOME/**"}])");
  struct Case {
    const char* path;
    const char* opened;
  };
  // Made absolute, --new-instance becomes /home/ada/--new-instance, which a launched program
  // cannot mistake for an option. In the second case "." is dropped and x/.. cancels out, leaving
  // docs/y.txt under the home folder; the third loses its doubled and trailing slashes.
  for (const Case& c :
       {Case{"--new-instance", "/home/ada/--new-instance"}, Case{"docs/./x/../y.txt", "/home/ada/docs/y.txt"},
        Case{"/home/ada//docs/", "/home/ada/docs"}}) {
    EXPECT_EQ(allowedPath(home, c.path, kNoProgram, posix), std::optional<std::string>(c.opened)) << c.path;
  }
  const PathRules windows{files::PathStyle::Windows, std::nullopt, {"C:\\Users\\Ada", "C:\\Temp", "C:\\Users\\Ada"}};
  // The result also uses the system's own separator: the forward slash in docs/a.txt comes back as
  // a backslash.
  EXPECT_EQ(allowedPath(scopeOf(R"([{"path": "$HOME\\**"}])"), "docs/a.txt", kNoProgram, windows),
            std::optional<std::string>("C:\\Users\\Ada\\docs\\a.txt"));
}

TEST(PathScope, ProgramConditionsApplyAsForUrls) {
  const PathRules rules{files::PathStyle::Posix, std::nullopt, {"/home/ada", "/tmp", "/work"}};
  // The two entries mirror each other: /srv opens only with viewer, and /pub, having no app
  // member, only with the default handler. Swapping the program between them must fail both ways.
  const Scope scope = scopeOf(R"([{"path": "/srv/*", "app": "viewer"}, {"path": "/pub/*"}])");
  EXPECT_TRUE(pathAllowed(scope, "/srv/a", std::string("viewer"), rules));
  EXPECT_FALSE(pathAllowed(scope, "/srv/a", kNoProgram, rules));
  EXPECT_FALSE(pathAllowed(scope, "/pub/a", std::string("viewer"), rules));
  EXPECT_TRUE(pathAllowed(scope, "/pub/a", kNoProgram, rules));
}

}  // namespace
}  // namespace ulmok::opener
