// The opener's scope: which URLs and paths a call may open, with which program, read
// from the scope entries that travel with the call; and the texts of a refusal.
//
// Entries are JSON objects: {"url": pattern, "app": condition} or {"path": pattern,
// "app": condition}. The condition `app` is absent or null (only calls naming no
// program), true (any program or none), false (never) or a program name (exactly that
// program). Deny entries are consulted first; then some allow entry must match.
//
// URL patterns are globs over the whole URL text as received: "*" crosses "/",
// case-sensitive, a leading dot not special.
//
// Path patterns (the file-scope rules):
//  - A pattern may begin with the variable $HOME (the user's home folder) or $TEMP (the
//    temporary folder) as its whole first component; another "$NAME" there makes the
//    entry unreadable.
//  - Pattern and path are both made absolute against the current folder and normalised
//    lexically: repeated separators and "." dropped, ".." resolved, links not followed.
//    On Windows "\" and "/" both separate (so "\" cannot escape a wildcard there: use a
//    class such as "[*]").
//  - Matching is component by component from the same root: no wildcard crosses a
//    separator, except a whole component "**", which spans any number of components
//    (none included). Case-sensitive on Linux, ASCII case-insensitive on Windows, whose
//    file systems ignore case.
//  - The leading-dot setting: when on, a "." that starts a file name must be matched by
//    a literal "." ("*" and "**" do not reach hidden files). Unset means on where hidden
//    files are the dot-files (Linux) and off on Windows.
//
// An entry that cannot be read (a pattern that does not compile, a condition of another
// type, a URL entry that is also a path entry) never allows anything and, as a deny
// entry, refuses every target of its kind: a broken deny rule must not open a hole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/authority.hpp"
#include "support/path_text.hpp"
#include "support/json.hpp"

namespace ulmok::opener {

// The scope values of one call: allow entries, then deny entries, each in order.
struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// The command scopes of the admitting grants, in grant order, followed by the global
// scope of `plugin`.
Scope collectScope(const access::AccessAuthority& authority, const access::GrantRefs& grants, std::string_view plugin);

// A target or program name holding a NUL character is never allowed: the
// operating system would stop reading it there and open something other than
// what was checked.
bool urlAllowed(const Scope& scope, std::string_view url, const std::optional<std::string>& program);

// Where path patterns and relative paths are anchored.
struct PathEnvironment {
  std::string home;           // empty when unknown: entries using $HOME are unreadable
  std::string temp;           // likewise for $TEMP
  std::string currentFolder;  // absolute
};

// The process's own home, temporary and current folders.
PathEnvironment currentPathEnvironment();

struct PathRules {
  files::PathStyle style = files::kNativePathStyle;
  std::optional<bool> requireLiteralLeadingDot;
  PathEnvironment environment;
};

// The path to hand to the operating system when `path` is allowed: the absolute,
// lexically normal form the scope was matched against, so that what is opened is
// what was checked (a relative path cannot reach a program as an option, and
// ".." is not resolved again through links). Besides NUL characters, with the
// Windows style a component ending in "." or " ", or holding ":" (a stream
// name), is never allowed: the system would open a file of another name.
std::optional<std::string> allowedPath(const Scope& scope, std::string_view path,
                                       const std::optional<std::string>& program, const PathRules& rules);

// "Not allowed to open url <url>[ with <program>]".
std::string forbiddenUrl(std::string_view url, const std::optional<std::string>& program);
// "Not allowed to open path <path>[ with <program>]".
std::string forbiddenPath(std::string_view path, const std::optional<std::string>& program);

}  // namespace ulmok::opener
