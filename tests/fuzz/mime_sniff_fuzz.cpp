// Content sniffing of served bytes.
#include "fuzz_input.hpp"
#include "support/mime_sniff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto type = ulmok::sniffMimeType({data, size});
  // Finding no type is a fine answer; only a reported one must contain a slash.
  if (type) ULMOK_FUZZ_CHECK(type->find('/') != std::string_view::npos);
  return 0;
}
