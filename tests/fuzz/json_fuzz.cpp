// The bounded JSON parse of page input: no crash; what it accepts is JSON that
// reads back the same from its own serialization, within the bounds; and it
// takes exactly the texts the library's own parser takes, to the same values.
// The writer writes what the library's replacing serializer writes, for the
// values read and for the input itself taken as a string.
#include <string>

#include "fuzz_input.hpp"
#include "support/json.hpp"

namespace {

std::size_t depthOf(const ulmok::Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& child : value) deepest = std::max(deepest, depthOf(child));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ulmok::fuzz::textOf(data, size);
  // The library stops at a NUL byte and skips a leading byte-order mark; the
  // reader refuses both, so only other texts can be compared.
  const bool comparable = text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
  const ulmok::Json library = comparable ? ulmok::Json::parse(text, nullptr, false) : ulmok::Json();
  std::string quoted;
  ulmok::appendJsonString(quoted, text);
  ULMOK_FUZZ_CHECK(quoted ==
                   ulmok::Json(std::string(text)).dump(-1, ' ', false, ulmok::Json::error_handler_t::replace));
  // A small depth bound too, so that the bound itself is reached often.
  for (const std::size_t maxDepth : {ulmok::kMaxJsonDepth, std::size_t{4}}) {
    auto parsed = ulmok::parseJsonBounded(text, maxDepth);
    if (!parsed) {
      // Failures are one of the fixed texts: none quotes the input.
      const std::string& error = parsed.error();
      ULMOK_FUZZ_CHECK(error == ulmok::kInvalidJsonText || error.starts_with("JSON text nested too deeply") ||
                       error.starts_with("JSON text too large"));
      if (comparable && error == ulmok::kInvalidJsonText) ULMOK_FUZZ_CHECK(library.is_discarded());
      continue;
    }
    ULMOK_FUZZ_CHECK(text.find('\0') == std::string_view::npos);
    ULMOK_FUZZ_CHECK(depthOf(*parsed) <= maxDepth);
    ULMOK_FUZZ_CHECK(comparable && !library.is_discarded() && library.dump() == parsed->dump());
    const std::string again = ulmok::jsonText(*parsed);
    ULMOK_FUZZ_CHECK(again == parsed->dump());
    auto reparsed = ulmok::parseJsonBounded(again, maxDepth);
    ULMOK_FUZZ_CHECK(reparsed && *reparsed == *parsed);
  }
  return 0;
}
