// The opener's scope check: any entries, URL, path and program. Whatever a
// path scope allows is handed on as an absolute normal form that the same
// scope allows again, unchanged, and that holds no NUL and no "..".
#include <string>

#include "fuzz_input.hpp"
#include "opener/scope.hpp"

namespace {

using namespace ulmok::opener;
namespace files = ulmok::files;

PathRules rulesFor(files::PathStyle style, std::uint8_t flags) {
  PathRules rules;
  rules.style = style;
  if (flags & 2) rules.requireLiteralLeadingDot = (flags & 4) != 0;
  if (style == files::PathStyle::Windows) {
    rules.environment = {"C:\\Users\\Ada", "C:\\Users\\Ada\\AppData\\Local\\Temp", "C:\\work"};
  } else {
    rules.environment = {"/home/ada", "/tmp", "/work"};
  }
  return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: style and options; then "<allow JSON>\n<deny JSON>\n<target>\n<program>".
  const std::uint8_t flags = data[0];
  const auto [allowText, rest1] = ulmok::fuzz::cut(ulmok::fuzz::textOf(data + 1, size - 1), '\n');
  const auto [denyText, rest2] = ulmok::fuzz::cut(rest1, '\n');
  const auto [target, programText] = ulmok::fuzz::cut(rest2, '\n');
  Scope scope;
  for (const auto& [text, list] : {std::pair{allowText, &scope.allow}, std::pair{denyText, &scope.deny}}) {
    auto parsed = ulmok::parseJsonBounded(text);
    if (!parsed) continue;
    if (parsed->is_array()) {
      for (auto& entry : *parsed) list->push_back(entry);
    } else {
      list->push_back(std::move(*parsed));
    }
  }
  const std::optional<std::string> program =
      (flags & 8) ? std::optional<std::string>(std::string(programText)) : std::nullopt;

  (void)urlAllowed(scope, target, program);
  const files::PathStyle style = (flags & 1) ? files::PathStyle::Windows : files::PathStyle::Posix;
  const PathRules rules = rulesFor(style, flags);
  const auto allowed = allowedPath(scope, target, program, rules);
  if (allowed) {
    ULMOK_FUZZ_CHECK(allowed->find('\0') == std::string::npos);
    const files::PathParts parts = files::splitPath(*allowed, style);
    ULMOK_FUZZ_CHECK(files::isFullyQualified(parts, style));
    for (const auto& component : parts.components) ULMOK_FUZZ_CHECK(component != "..");
    const auto again = allowedPath(scope, *allowed, program, rules);
    ULMOK_FUZZ_CHECK(again && *again == *allowed);
  }
  return 0;
}
