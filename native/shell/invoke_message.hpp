// The text a page's bridge script posts for one call, and its two readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::shell {

// {"cmd": text, "key": text, "payload": JSON} or the same with "bytes":
// base64 in place of the payload. A call is told apart by its transport (the
// channel's own number for it), not by anything in the text.
struct InvokeMessage {
  std::string cmd;
  Payload payload;
  std::string key;
};

// The start of a message, up to the payload: {"cmd":"<text>","key":"<text>",
// with both texts printable ASCII, nothing escaped.
// It is read without looking further, so that a call from the wrong sender or
// with the wrong key is refused before its payload, which may be large, is
// parsed. `body` is what follows it, without the closing brace.
struct InvokeEnvelope {
  std::string_view cmd;
  std::string_view key;
  std::string_view body;
};
std::optional<InvokeEnvelope> readInvokeEnvelope(std::string_view messageText);

// The page-side bridge writes every message in one shape: the envelope, then
// "payload":<JSON> or "bytes":"<base64>". Any other text is refused with
// kMalformedInvokeMessage. What it reads, the general JSON reader below reads
// alike (the differential fuzz target and the agreement test check it).
inline constexpr std::string_view kMalformedInvokeMessage = "the bridge message is not in the bridge's form";
Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText);
// The rest of a message whose envelope has been read.
Result<InvokeMessage> decodeInvokeBody(const InvokeEnvelope& envelope);
// Through the general JSON parser, fields in any order: the reference that
// the direct reading is checked against.
Result<InvokeMessage> decodeInvokeMessageGenerally(std::string_view messageText);

}  // namespace ulmok::shell
