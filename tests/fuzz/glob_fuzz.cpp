// Glob patterns: compiling any pattern under each option set, and matching
// any text, never crashes; a pattern without wildcards matches its own text.
#include <string>

#include "fuzz_input.hpp"
#include "support/glob.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: options; then "<pattern>\n<text>".
  const auto flags = data[0];
  const auto [pattern, text] = ulmok::fuzz::cut(ulmok::fuzz::textOf(data + 1, size - 1), '\n');
  ulmok::GlobOptions options;
  options.caseSensitive = (flags & 1) == 0;
  options.literalSeparator = (flags & 2) != 0;
  options.literalLeadingDot = (flags & 4) != 0;
  auto glob = ulmok::GlobPattern::compile(pattern, options);
  if (!glob) return 0;
  const bool matched = glob->matches(text);
  if (pattern.find_first_of("*?[\\") == std::string_view::npos)
    ULMOK_FUZZ_CHECK(matched == (text == pattern) || !options.caseSensitive);
  ULMOK_FUZZ_CHECK(glob->matches(text) == matched);
  return 0;
}
