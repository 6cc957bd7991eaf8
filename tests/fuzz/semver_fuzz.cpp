// Semantic versions: what parses writes itself out exactly as it was read.
#include "fuzz_input.hpp"
#include "support/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ulmok::fuzz::textOf(data, size);
  const auto version = ulmok::parseSemanticVersion(text);
  if (!version) return 0;
  ULMOK_FUZZ_CHECK(version->text() == text);
  ULMOK_FUZZ_CHECK(ulmok::parseSemanticVersion(version->text()) == version);
  return 0;
}
