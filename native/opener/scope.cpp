/*
 * Decides whether a call may open a URL or a path, optionally with a named program. collectScope
 * merges the allow and deny entries that apply to the call; urlAllowed and allowedPath then hand
 * them to one shared routine, each with its own way of matching a pattern. Deny entries are looked
 * at first, and an entry found unreadable never helps the call in either list. Paths and their
 * patterns are both brought to absolute components before they are compared, and allowedPath
 * returns that form for opening.
 */
#include "opener/scope.hpp"

#include <algorithm>
#include <cctype>

#include "support/files.hpp"
#include "support/glob.hpp"
#include "support/text.hpp"

namespace ulmok::opener {
namespace {

enum class EntryMatch { No, Yes, Unreadable };

// Without `app` an entry covers only calls that name no program; true covers a call with or
// without one, false covers none, and a string must equal the name exactly. A call with
// "inAppBrowser" names a program here, so an entry without `app` does not cover it.
EntryMatch programCondition(const Json& entry, const std::optional<std::string>& program) {
  auto it = entry.find("app");
  if (it == entry.end() || it->is_null()) return program ? EntryMatch::No : EntryMatch::Yes;
  if (it->is_boolean()) return it->get<bool>() ? EntryMatch::Yes : EntryMatch::No;
  if (it->is_string()) {
    return program && *program == it->get_ref<const std::string&>() ? EntryMatch::Yes : EntryMatch::No;
  }
  return EntryMatch::Unreadable;
}

// How one entry judges a target: not an entry of this kind (No), or whether both its
// pattern and its program condition accept.
template <class PatternMatch>
EntryMatch matchEntry(const Json& entry, const char* kindKey, const char* otherKey,
                      const std::optional<std::string>& program, PatternMatch&& patternMatches) {
  if (!entry.is_object()) return EntryMatch::No;
  auto pattern = entry.find(kindKey);
  if (pattern == entry.end()) return EntryMatch::No;
  // An entry with both keys has no single meaning, so it is not taken for either kind.
  if (entry.contains(otherKey) || !pattern->is_string()) return EntryMatch::Unreadable;
  const EntryMatch condition = programCondition(entry, program);
  if (condition == EntryMatch::Unreadable) return EntryMatch::Unreadable;
  // The pattern is tried even when the program condition said No, so that a broken one is reported
  // for every program. A deny entry with a bad glob thus also refuses calls that its `app` does
  // not cover.
  const EntryMatch target = patternMatches(pattern->get_ref<const std::string&>());
  if (target == EntryMatch::Unreadable) return EntryMatch::Unreadable;
  return condition == EntryMatch::Yes && target == EntryMatch::Yes ? EntryMatch::Yes : EntryMatch::No;
}

template <class PatternMatch>
bool allowed(const Scope& scope, const char* kindKey, const char* otherKey, const std::optional<std::string>& program,
             PatternMatch patternMatches) {
  // Anything but No refuses, since a deny entry that cannot be read might cover this target.
  for (const Json& entry : scope.deny) {
    if (matchEntry(entry, kindKey, otherKey, program, patternMatches) != EntryMatch::No) return false;
  }
  // Here only a clear Yes counts, so an unreadable entry grants nothing and an empty list refuses
  // everything.
  for (const Json& entry : scope.allow) {
    if (matchEntry(entry, kindKey, otherKey, program, patternMatches) == EntryMatch::Yes) return true;
  }
  return false;
}

// C interfaces end a string at its first NUL, so what is opened could be shorter than what was
// matched.
bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A file name Windows would read as another: trailing dots and blanks are
// dropped from names, and ":" starts a stream name ("x.exe::$DATA").
bool renamedByWindows(const std::string& component) {
  return component.find(':') != std::string::npos ||
         (!component.empty() && (component.back() == '.' || component.back() == ' '));
}

std::string withProgram(std::string text, const std::optional<std::string>& program) {
  if (program) {
    text += " with ";
    text += *program;
  }
  return text;
}

// ---- path patterns ----

bool isSeparator(char c, files::PathStyle style) {
  return c == '/' || (style == files::PathStyle::Windows && c == '\\');
}

// A name that must match itself only, as one glob component.
std::string escapeGlob(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A folder called "a[1]" becomes "a\[1\]". One called "**" becomes "\*\*", which also keeps it
    // from being taken for the any-depth component.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

files::PathParts escapedParts(files::PathParts parts) {
  for (std::string& component : parts.components) component = escapeGlob(component);
  return parts;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The root a Windows prefix stands for: the verbatim forms of a drive or a share are
// the same place as the plain ones.
std::string_view plainPrefix(std::string_view prefix) {
  if (prefix.size() == 6 && prefix.starts_with("\\\\?\\") && prefix[5] == ':') return prefix.substr(4);
  return prefix;
}

bool sameRoot(const files::PathParts& a, const files::PathParts& b, files::PathStyle style) {
  if (a.rooted != b.rooted) return false;
  if (style == files::PathStyle::Posix) return a.prefix == b.prefix;
  auto canonical = [](std::string_view prefix) {
    std::string out(plainPrefix(prefix));
    // "\\?\UNC\srv\share" has its first eight characters replaced and becomes "\\srv\share".
    if (out.starts_with("\\\\?\\UNC\\") || out.starts_with("\\\\?\\unc\\")) out.replace(0, 8, "\\\\");
    return out;
  };
  return equalNoCase(canonical(a.prefix), canonical(b.prefix));
}

// The pattern as absolute, normalised components of glob text, or nothing when the
// entry cannot be read.
std::optional<files::PathParts> patternParts(std::string_view pattern, const PathRules& rules) {
  const files::PathStyle style = rules.style;
  // The folder's names are escaped because they may end up among the pattern's glob components.
  const files::PathParts base = escapedParts(files::splitPath(rules.environment.currentFolder, style));
  if (!files::isFullyQualified(base, style)) return std::nullopt;

  if (!pattern.starts_with('$')) return files::makeAbsolute(files::splitPath(pattern, style), base, style);

  std::size_t end = 0;
  while (end < pattern.size() && !isSeparator(pattern[end], style)) ++end;
  const std::string_view name = pattern.substr(0, end);
  const std::string* value = name == "$HOME"   ? &rules.environment.home
                             : name == "$TEMP" ? &rules.environment.temp
                                               : nullptr;
  // An unknown name, or a folder that could not be determined, makes the entry unreadable; in the
  // deny list it then refuses every path.
  if (value == nullptr || value->empty()) return std::nullopt;
  files::PathParts parts = escapedParts(files::splitPath(*value, style));
  if (!files::isFullyQualified(parts, style)) return std::nullopt;
  files::PathParts rest = files::splitPath(pattern.substr(end), style);
  parts.components.insert(parts.components.end(), rest.components.begin(), rest.components.end());
  return files::makeAbsolute(std::move(parts), base, style);
}

EntryMatch pathPatternMatches(std::string_view patternText, const files::PathParts& target, const PathRules& rules) {
  const std::optional<files::PathParts> pattern = patternParts(patternText, rules);
  if (!pattern) return EntryMatch::Unreadable;

  const bool windows = rules.style == files::PathStyle::Windows;
  const bool literalDot = rules.requireLiteralLeadingDot.value_or(!windows);
  const GlobOptions options{.caseSensitive = !windows, .literalSeparator = true, .literalLeadingDot = literalDot};

  // "**" is kept apart; every other component compiles to one glob.
  struct Component {
    bool anyDepth = false;
    std::optional<GlobPattern> glob;
  };
  std::vector<Component> components;
  components.reserve(pattern->components.size());
  for (const std::string& text : pattern->components) {
    // Only a component that is exactly "**" spans folders; in a longer one such as "a**" the stars
    // are left to the glob compiler.
    if (text == "**") {
      components.push_back({true, std::nullopt});
      continue;
    }
    auto glob = GlobPattern::compile(text, options);
    if (!glob) return EntryMatch::Unreadable;
    components.push_back({false, std::move(*glob)});
  }

  // Compared only after every component has compiled, so a broken pattern is reported as
  // unreadable even under another root.
  if (!sameRoot(*pattern, target, rules.style)) return EntryMatch::No;

  // matches[i * (n + 1) + j]: pattern components from i match target components from j.
  const std::vector<std::string>& names = target.components;
  const std::size_t m = components.size();
  const std::size_t n = names.size();
  std::vector<char> matches((m + 1) * (n + 1), 0);
  auto at = [n](std::size_t i, std::size_t j) { return i * (n + 1) + j; };
  // A used-up pattern matches only a used-up path; the other cells of this last row stay 0, so
  // leftover names fail.
  matches[at(m, n)] = 1;
  // Filled from the end, as a cell depends on those at i + 1 and j + 1. The table also keeps the
  // work to m * (n + 1) cells, however many "**" the pattern holds.
  for (std::size_t i = m; i-- > 0;) {
    for (std::size_t j = n + 1; j-- > 0;) {
      const Component& component = components[i];
      bool ok = false;
      if (component.anyDepth) {
        const bool hidden = j < n && literalDot && names[j].starts_with('.');
        ok = matches[at(i + 1, j)] != 0 || (j < n && !hidden && matches[at(i, j + 1)] != 0);
      } else {
        ok = j < n && component.glob->matches(names[j]) && matches[at(i + 1, j + 1)] != 0;
      }
      matches[at(i, j)] = ok ? 1 : 0;
    }
  }
  return matches[at(0, 0)] != 0 ? EntryMatch::Yes : EntryMatch::No;
}

}  // namespace

Scope collectScope(const access::AccessAuthority& authority, const access::GrantRefs& grants, std::string_view plugin) {
  Scope scope;
  auto append = [&scope](const access::ScopeValues* values) {
    if (values == nullptr) return;
    scope.allow.insert(scope.allow.end(), values->allow.begin(), values->allow.end());
    scope.deny.insert(scope.deny.end(), values->deny.begin(), values->deny.end());
  };
  for (const access::CommandGrant* grant : grants) {
    if (grant->scopeId) append(authority.commandScope(*grant->scopeId));
  }
  // The plugin-wide entries join the command's own in the same lists, so a global deny overrules a
  // command's allow. The order inside a list does not change the verdict.
  append(authority.globalScope(plugin));
  return scope;
}

bool urlAllowed(const Scope& scope, std::string_view url, const std::optional<std::string>& program) {
  if (holdsNul(url) || (program && holdsNul(*program))) return false;
  // A URL is matched as one text in the spelling given, case included, and `*` may run across
  // slashes.
  return allowed(scope, "url", "path", program, [url](const std::string& pattern) {
    auto glob = GlobPattern::compile(
        pattern, GlobOptions{.caseSensitive = true, .literalSeparator = false, .literalLeadingDot = false});
    if (!glob) return EntryMatch::Unreadable;
    return glob->matches(url) ? EntryMatch::Yes : EntryMatch::No;
  });
}

std::optional<std::string> allowedPath(const Scope& scope, std::string_view path,
                                       const std::optional<std::string>& program, const PathRules& rules) {
  if (holdsNul(path) || (program && holdsNul(*program))) return std::nullopt;
  const files::PathParts base = files::splitPath(rules.environment.currentFolder, rules.style);
  const files::PathParts target = files::absoluteLexical(path, base, rules.style);
  // Without a known current folder a relative path has no fixed meaning.
  if (!files::isFullyQualified(target, rules.style)) return std::nullopt;
  // Tested on the normalised names before any entry is read: "notes.txt." would otherwise be
  // matched under one name and opened as "notes.txt".
  if (rules.style == files::PathStyle::Windows &&
      std::any_of(target.components.begin(), target.components.end(), renamedByWindows)) {
    return std::nullopt;
  }
  const bool ok = allowed(scope, "path", "url", program, [&target, &rules](const std::string& pattern) {
    return pathPatternMatches(pattern, target, rules);
  });
  if (!ok) return std::nullopt;
  return files::joinPath(target, rules.style);
}

PathEnvironment currentPathEnvironment() {
  PathEnvironment environment;
  // A home folder that cannot be determined is left empty, which patternParts reports as an
  // unreadable entry when a pattern uses `$HOME`.
  environment.home =
      files::environmentVariable(files::kNativePathStyle == files::PathStyle::Windows ? "USERPROFILE" : "HOME")
          .value_or(std::string());
  if (auto temp = files::temporaryFolder()) environment.temp = std::move(*temp);
  if (auto current = files::currentFolder()) environment.currentFolder = std::move(*current);
  return environment;
}

std::string forbiddenUrl(std::string_view url, const std::optional<std::string>& program) {
  return withProgram(concat({"Not allowed to open url ", url}), program);
}

// Quotes the path as the page sent it, not the normalised form, as in "Not allowed to open path
// a/../b with viewer".
std::string forbiddenPath(std::string_view path, const std::optional<std::string>& program) {
  return withProgram(concat({"Not allowed to open path ", path}), program);
}

}  // namespace ulmok::opener
