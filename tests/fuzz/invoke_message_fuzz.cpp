// The bridge's message readers on any text a page could post: the direct
// reader, the general parser, and the general one required to read alike
// whatever the direct one takes (ULMOK_FUZZ_READER picks which one this build
// runs).
#include <string>

#include "fuzz_input.hpp"
#if __has_include("shell/invoke_message.hpp")
#include "shell/invoke_message.hpp"
#else
#include "shell/bridge.hpp"
#endif

namespace {

using ulmok::shell::InvokeMessage;

void checkWellFormed(const InvokeMessage& message) {
  // A payload that is a record is a JSON value that serializes.
  if (const auto* json = std::get_if<ulmok::Json>(&message.payload)) (void)json->dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ulmok::fuzz::textOf(data, size);
#if ULMOK_FUZZ_READER == 0
  if (auto message = ulmok::shell::decodeInvokeMessage(text)) checkWellFormed(*message);
#elif ULMOK_FUZZ_READER == 1
  if (auto message = ulmok::shell::decodeInvokeMessageGenerally(text)) checkWellFormed(*message);
#else
  // What the direct reader takes, the general parser reads alike; the
  // direct reader refuses what is not in the page script's shape.
  const auto direct = ulmok::shell::decodeInvokeMessage(text);
  if (direct) {
    const auto general = ulmok::shell::decodeInvokeMessageGenerally(text);
    ULMOK_FUZZ_CHECK(bool(general));
    ULMOK_FUZZ_CHECK(direct->cmd == general->cmd);
    ULMOK_FUZZ_CHECK(direct->key == general->key);
    ULMOK_FUZZ_CHECK(direct->payload == general->payload);
    checkWellFormed(*direct);
  }
#endif
  return 0;
}
