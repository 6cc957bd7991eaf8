/*
 * Checks how an AccessAuthority turns a command key, a window, a webview and a call origin into a
 * verdict, and which scopes it hands out. The application tests share one authority built from the
 * product's capability and manifests, and most of them run tables of rows through expectDecisions.
 * The rule tests build small lists by hand for what that data does not reach, such as webview
 * patterns, remote grants and denials. Found grants refer to entries in the authority's own list
 * rather than to copies, so the authority has to outlive them.
 */
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "access/authority.hpp"
#include "app/lib/product.hpp"

namespace ulmok::access {
namespace {

using app::applicationCapability;
using app::buildManifests;

constexpr std::string_view kHostedPage = "https://os.quintarvelox.com/";

const AccessAuthority& applicationAuthority() {
  // Built once and then shared by the application tests. It is handed out as const, so one test
  // cannot change what another sees.
  static const auto authority = [] {
    auto list = expandCapability(applicationCapability(), buildManifests());
    // An EXPECT is needed because the ASSERT macros return without a value, which does not compile
    // in a lambda that returns a pointer.
    EXPECT_TRUE(list.ok()) << list.error();
    return std::make_unique<AccessAuthority>(std::move(list).value());
  }();
  return *authority;
}

const char* verdictName(Decision::Verdict verdict) {
  // With no default label, a compiler that warns about unhandled enumerators can point here when a
  // verdict is added. The return after the switch covers values outside the enumeration.
  switch (verdict) {
    case Decision::Admitted:
      return "admitted";
    case Decision::NotSubject:
      return "not subject";
    case Decision::Refused:
      return "refused";
  }
  return "?";
}

// One row of a decision table. The expected verdict also settles whether grants and a refusal text
// must be present, so rows do not state those.
struct DecisionCase {
  std::string_view key;
  std::string_view window;
  bool remote;
  Decision::Verdict expected;
};

CallOrigin originOf(bool remote) { return remote ? CallOrigin::remote(std::string(kHostedPage)) : CallOrigin::local(); }

void expectDecisions(const AccessAuthority& authority, const std::vector<DecisionCase>& cases) {
  for (const DecisionCase& c : cases) {
    // The window name also serves as the webview name, so these rows cannot tell which of the two
    // matched. WebviewPatternsAdmitBesideWindowPatterns separates them.
    const Decision decision = authority.decide(c.key, c.window, c.window, originOf(c.remote));
    // One side is wrapped in a string_view so that the text is compared; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(std::string_view(verdictName(decision.verdict)), verdictName(c.expected))
        << "\"" << c.key << "\" from window " << c.window << (c.remote ? ", remote" : ", local");
    // Grants are present exactly when the call is admitted and a refusal text exactly when it is
    // refused. A call that is not subject to the list has neither.
    EXPECT_EQ(decision.grants.empty(), c.expected != Decision::Admitted) << c.key;
    EXPECT_EQ(decision.refusal.empty(), c.expected != Decision::Refused) << c.key;
  }
}

TEST(ApplicationDecisions, LocalMainWindowPages) {
  // The "plugin:" prefix decides whether a local key is subject to the list: even the bare prefix
  // or an unknown plugin is refused, while "greet" and the empty key pass as not subject. The key
  // plugin:__channel__|fetch is the exception, being exempt despite its prefix.
  expectDecisions(applicationAuthority(), {
                                              {"plugin:window|is_maximized", "main", false, Decision::Admitted},
                                              {"plugin:opener|open_url", "main", false, Decision::Admitted},
                                              {"plugin:app|shell_version", "main", false, Decision::Admitted},
                                              {"plugin:resources|close", "main", false, Decision::Admitted},
                                              {"plugin:window|set_title", "main", false, Decision::Refused},
                                              {"plugin:window|close", "main", false, Decision::Refused},
                                              {"plugin:opener|open_path", "main", false, Decision::Refused},
                                              {"plugin:nosuch|thing", "main", false, Decision::Refused},
                                              {"plugin:", "main", false, Decision::Refused},
                                              {"plugin:__channel__|fetch", "main", false, Decision::NotSubject},
                                              {"greet", "main", false, Decision::NotSubject},
                                              {"window|is_maximized", "main", false, Decision::NotSubject},
                                              {"", "main", false, Decision::NotSubject},
                                          });
}

TEST(ApplicationDecisions, KeysMatchExactly) {
  // Keys are neither trimmed nor case-folded. A trailing space leaves the prefix intact, so the
  // key is subject and refused; a leading space or a capital P breaks the prefix, so the key
  // counts as not subject. The channel exemption is just as exact, and "Fetch" does not get it.
  expectDecisions(applicationAuthority(), {
                                              {"plugin:Window|is_maximized", "main", false, Decision::Refused},
                                              {"plugin:window|is_maximized ", "main", false, Decision::Refused},
                                              {" plugin:window|is_maximized", "main", false, Decision::NotSubject},
                                              {"plugin:window|is_maximize", "main", false, Decision::Refused},
                                              {"plugin:window|is-maximized", "main", false, Decision::Refused},
                                              {"Plugin:window|is_maximized", "main", false, Decision::NotSubject},
                                              {"plugin:__channel__|Fetch", "main", false, Decision::Refused},
                                              {"plugin:__channel__|fetch ", "main", false, Decision::Refused},
                                          });
}

TEST(ApplicationDecisions, OtherWindowsAreRefusedEveryPluginCommand) {
  // The pattern "main" has to cover the whole name in the same case, so "main2", "Main" and the
  // empty name all fail. Keys that are not subject to the list stay so in any window.
  expectDecisions(applicationAuthority(), {
                                              {"plugin:window|is_maximized", "settings", false, Decision::Refused},
                                              {"plugin:window|is_maximized", "Main", false, Decision::Refused},
                                              {"plugin:window|is_maximized", "main2", false, Decision::Refused},
                                              {"plugin:window|is_maximized", "", false, Decision::Refused},
                                              {"plugin:__channel__|fetch", "settings", false, Decision::NotSubject},
                                              {"greet", "settings", false, Decision::NotSubject},
                                          });
}

TEST(ApplicationDecisions, TheRemotePageIsGrantedNothing) {
  // A remote origin makes keys without the prefix subject too: "greet" is not subject from a local
  // page but refused here. The channel fetch keeps its exemption.
  expectDecisions(applicationAuthority(), {
                                              {"plugin:window|is_maximized", "main", true, Decision::Refused},
                                              {"plugin:opener|open_url", "main", true, Decision::Refused},
                                              {"greet", "main", true, Decision::Refused},
                                              {"window|is_maximized", "main", true, Decision::Refused},
                                              {"plugin:__channel__|fetch", "main", true, Decision::NotSubject},
                                          });
  const AccessAuthority& authority = applicationAuthority();
  // Tries each granted key rather than a sample, so a single remote grant added to the capability
  // makes this fail.
  for (const auto& [key, grants] : authority.list().allowed) {
    EXPECT_EQ(authority.decide(key, "main", "main", originOf(true)).verdict, Decision::Refused) << key;
  }
}

TEST(ApplicationDecisions, EveryListedKeyIsAdmittedWithItsOwnGrant) {
  const AccessAuthority& authority = applicationAuthority();
  int tray = 0;
  for (const auto& [key, grants] : authority.list().allowed) {
    const Decision decision = authority.decide(key, "main", "main", CallOrigin::local());
    ASSERT_EQ(decision.verdict, Decision::Admitted) << key;
    ASSERT_EQ(decision.grants.size(), 1u) << key;
    // Comparing addresses shows that the decision refers to the stored grant and not to an equal
    // copy.
    EXPECT_EQ(&decision.grants[0], &grants.front()) << key;
    tray += key.starts_with("plugin:tray|") ? 1 : 0;
  }
  // Without this count the test would also pass on an empty list, as the loop would then check
  // nothing.
  EXPECT_EQ(tray, 12);
}

TEST(ApplicationDecisions, RefusalsNameTheKeyAsSent) {
  const AccessAuthority& authority = applicationAuthority();
  EXPECT_EQ(authority.decide("plugin:window|set_title", "main", "main", CallOrigin::local()).refusal,
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(authority.decide("greet", "main", "main", originOf(true)).refusal, "Command greet not allowed by ACL");
  // The key is quoted unchanged, so its trailing space and the one in the message give two spaces
  // before "not".
  EXPECT_EQ(authority.decide("plugin:Window|is_maximized ", "main", "main", CallOrigin::local()).refusal,
            "Command plugin:Window|is_maximized  not allowed by ACL");
  EXPECT_EQ(notAllowedByAcl(""), "Command  not allowed by ACL");
}

TEST(ApplicationScopes, OnlyTheOpenerHasAGlobalScope) {
  const AccessAuthority& authority = applicationAuthority();
  const ScopeValues* opener = authority.globalScope("opener");
  ASSERT_NE(opener, nullptr);
  ASSERT_EQ(opener->allow.size(), 4u);
  EXPECT_EQ(opener->allow[0], Json({{"url", "mailto:*"}}));
  EXPECT_EQ(opener->allow[3], Json({{"url", "https://*"}}));
  // Scopes are found by the exact plugin name, without a "core:" prefix and with case respected. A
  // plugin that has commands but no scope, such as "window", yields null rather than an empty
  // scope.
  for (std::string_view plugin : {"window", "core", "core:opener", "Opener", "", "tray"}) {
    EXPECT_EQ(authority.globalScope(plugin), nullptr) << plugin;
  }
  // No grant in the application's list carries a scope id, so there is no command scope to find
  // under any id.
  EXPECT_EQ(authority.commandScope(0), nullptr);
  EXPECT_EQ(authority.commandScope(1), nullptr);
}

// Grant building blocks for the rules the application's own list does not exercise.
std::vector<GlobPattern> globs(std::vector<std::string_view> patterns) {
  std::vector<GlobPattern> compiled;
  for (std::string_view pattern : patterns) {
    compiled.push_back(GlobPattern::compile(pattern).value());
  }
  return compiled;
}

// The defaults give a grant without webview patterns or scope id, so each test spells out only the
// parts it varies.
CommandGrant grant(GrantContext context, std::vector<std::string_view> windows,
                   std::vector<std::string_view> webviews = {}, std::optional<std::uint64_t> scopeId = std::nullopt) {
  return CommandGrant{std::move(context), globs(std::move(windows)), globs(std::move(webviews)), scopeId};
}

GrantContext remoteContext(std::string_view pattern) {
  return GrantContext::remote(GlobPattern::compile(pattern).value());
}

TEST(AuthorityRules, WebviewPatternsAdmitBesideWindowPatterns) {
  AccessList list;
  // Window and webview patterns are alternatives: a call fits if either list matches. Window
  // "other" fails "main", yet webview "panel-left" fits "panel-*" and the grant applies.
  list.allowed["plugin:x|run"].push_back(grant(GrantContext::local(), {"main"}, {"panel-*"}));
  const AccessAuthority authority(std::move(list));
  const CallOrigin local = CallOrigin::local();
  EXPECT_EQ(authority.find_grants("plugin:x|run", "other", "panel-left", local).size(), 1u);
  EXPECT_EQ(authority.find_grants("plugin:x|run", "main", "other", local).size(), 1u);
  EXPECT_TRUE(authority.find_grants("plugin:x|run", "other", "other", local).empty());
  EXPECT_TRUE(authority.find_grants("plugin:x|run", "other", "Panel-left", local).empty());
}

TEST(AuthorityRules, RemoteGrantsServeMatchingPagesOnly) {
  AccessList list;
  // The scheme is part of the pattern, so the http page below is refused although its host fits. A
  // local call is refused as well, since a remote grant does not extend to local pages.
  list.allowed["plugin:x|run"].push_back(grant(remoteContext("https://*.example.com/*"), {"main"}));
  const AccessAuthority authority(std::move(list));
  EXPECT_EQ(authority.decide("plugin:x|run", "main", "main", CallOrigin::remote("https://app.example.com/index.html"))
                .verdict,
            Decision::Admitted);
  EXPECT_EQ(authority.decide("plugin:x|run", "main", "main", CallOrigin::remote("http://app.example.com/")).verdict,
            Decision::Refused);
  EXPECT_EQ(authority.decide("plugin:x|run", "main", "main", CallOrigin::local()).verdict, Decision::Refused);
}

TEST(AuthorityRules, DeniedGrantsWinWhenTheirContextMatches) {
  AccessList list;
  list.allowed["plugin:x|run"].push_back(grant(GrantContext::local(), {"*"}));
  // Both grants sit under one key, so each lookup below must pick by context. A local call gets
  // only the first, a page at good.test only the second.
  list.allowed["plugin:x|run"].push_back(grant(remoteContext("https://*"), {"*"}));
  // A denial applies whatever the window: only its context is compared.
  list.denied["plugin:x|run"].push_back(grant(remoteContext("https://evil.test/*"), {"elsewhere"}));
  const AccessAuthority authority(std::move(list));
  EXPECT_EQ(authority.find_grants("plugin:x|run", "main", "main", CallOrigin::local()).size(), 1u);
  EXPECT_EQ(authority.find_grants("plugin:x|run", "main", "main", CallOrigin::remote("https://good.test/")).size(), 1u);
  const Decision denied =
      authority.decide("plugin:x|run", "main", "main", CallOrigin::remote("https://evil.test/page"));
  EXPECT_EQ(denied.verdict, Decision::Refused);
  EXPECT_EQ(denied.refusal, "Command plugin:x|run not allowed by ACL");
}

TEST(AuthorityRules, AllFittingGrantsComeBackInStoredOrder) {
  AccessList list;
  GrantList& grants = list.allowed["plugin:x|run"];
  // The ids mark the grants, so the result shows both which ones were chosen and in what order. Of
  // the seven, those divisible by 3 drop out, leaving 1, 2, 4, 5 and 7.
  for (std::uint64_t id = 1; id <= 7; ++id) {
    // Grants 3 and 6 serve another window.
    grants.push_back(grant(GrantContext::local(), {id % 3 == 0 ? "other" : "m*"}, {}, id));
  }
  const AccessAuthority authority(std::move(list));
  const GrantRefs fitting = authority.find_grants("plugin:x|run", "main", "main", CallOrigin::local());
  std::vector<std::uint64_t> ids;
  for (const CommandGrant* fit : fitting) {
    ids.push_back(fit->scopeId.value());
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 4, 5, 7}));
  // Copying or moving the result carries over references, not grants, so the fifth element keeps
  // its address through both steps.
  GrantRefs copy = fitting;
  EXPECT_EQ(&copy[4], &fitting[4]);
  const GrantRefs moved = std::move(copy);
  EXPECT_EQ(&moved[4], &fitting[4]);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  EXPECT_EQ(copy.begin(), copy.end());
}

TEST(AuthorityRules, TheApplicationListFlagSubjectsLocalApplicationCommands) {
  AccessList list;
  // With this flag, local keys without the "plugin:" prefix need a grant as well. "farewell" has
  // no entry and is refused, whereas in the application's list, where the flag is off, such a key
  // is not subject.
  list.appAccessList = true;
  list.allowed["greet"].push_back(grant(GrantContext::local(), {"main"}));
  // No grant names id 9. A command scope is looked up by id alone, so it is found all the same.
  list.commandScopes[9] = ScopeValues{{Json("a")}, {}};
  const AccessAuthority authority(std::move(list));
  EXPECT_EQ(authority.decide("greet", "main", "main", CallOrigin::local()).verdict, Decision::Admitted);
  EXPECT_EQ(authority.decide("greet", "other", "other", CallOrigin::local()).verdict, Decision::Refused);
  EXPECT_EQ(authority.decide("farewell", "main", "main", CallOrigin::local()).verdict, Decision::Refused);
  ASSERT_NE(authority.commandScope(9), nullptr);
  EXPECT_EQ(authority.commandScope(9)->allow, std::vector<Json>{Json("a")});
}

}  // namespace
}  // namespace ulmok::access
