// Argument decoding of command calls: any payload, record or bytes, through
// every reader; each answers with a value or an invalid-arguments text.
#include <string>

#include "fuzz_input.hpp"
#include "support/args.hpp"

namespace {

// A value of whatever type passes as it is; an error has to begin with the fixed prefix, up to the
// backtick that opens the key name.
template <class T>
void checkOutcome(const ulmok::Result<T>& result) {
  if (!result) ULMOK_FUZZ_CHECK(result.error().starts_with("invalid args `"));
}

void decodeAll(const ulmok::Payload& payload, std::string_view key) {
  checkOutcome(ulmok::args::requiredString(payload, "fuzz", key));
  checkOutcome(ulmok::args::optionalString(payload, "fuzz", key));
  checkOutcome(ulmok::args::requiredStringList(payload, "fuzz", key));
  const auto small = ulmok::args::requiredUnsigned(payload, "fuzz", key, 65535, "u16");
  checkOutcome(small);
  // The limit handed in must hold for the value: 65535 may come back, while 65536 has to be an
  // error.
  if (small) ULMOK_FUZZ_CHECK(*small <= 65535);
  checkOutcome(ulmok::args::requiredUnsigned(payload, "fuzz", key, UINT64_MAX, "u64"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // "<key>\n<payload JSON>"
  const auto [key, rest] = ulmok::fuzz::cut(ulmok::fuzz::textOf(data, size), '\n');
  if (auto record = ulmok::parseJsonBounded(rest)) {
    const ulmok::Payload payload = std::move(*record);
    decodeAll(payload, key);
    const auto& json = std::get<ulmok::Json>(payload);
    (void)ulmok::args::describe(json);
    if (json.is_object()) {
      // A fuzzed key seldom names a member that exists, so decoding again under each member's own
      // name gets past the missing-key answer to the type checks.
      for (const auto& [member, value] : json.items()) (void)ulmok::args::describe(value), decodeAll(payload, member);
    }
  }
  // The same text goes in as raw bytes whether or not it parsed.
  decodeAll(ulmok::Payload(ulmok::Bytes(rest.begin(), rest.end())), key);
  return 0;
}
