// The text a page's bridge script posts for one call, and its two readers.
#pragma once

#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::shell {

// {"id": n, "cmd": text, "key": text, "payload": JSON} or the same with
// "bytes": base64 in place of the payload.
struct InvokeMessage {
  std::string cmd;
  Payload payload;
  std::string key;
};

// The page-side bridge writes every message in one shape, which is read
// directly, parsing only the payload; any other text goes through the general
// JSON parser. Both ways give the same result for the same text. The direct
// reading costs about a third of the general one for a greet message (0.74-0.78
// against 1.8-2.4 us of CPU, BM_DecodeInvokeMessage and
// BM_DecodeInvokeMessageGenerally in ulmok-bench-app), a large share of the
// bridge's own work per call; keep the two in step (the differential fuzz
// target and the agreement test check it).
Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText);
// Always through the general parser: the reference for the direct reading.
Result<InvokeMessage> decodeInvokeMessageGenerally(std::string_view messageText);

}  // namespace ulmok::shell
