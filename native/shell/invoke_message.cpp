/*
 * Reads the text of one bridge call in two ways. The direct way peels the command and key off the
 * front as views, so a caller can judge them first, and then decodes the remaining body;
 * decodeInvokeMessage does both steps in a row. The views point into the message text, which must
 * stay alive until decodeInvokeBody has copied them. The general way parses the whole text as JSON
 * and picks the fields by name.
 */
#include "shell/invoke_message.hpp"

#include <optional>

#include "support/base64.hpp"

namespace ulmok::shell {

// If both "bytes" and "payload" are present, the bytes win and the payload is ignored. With
// neither, the payload is an empty object.
Result<InvokeMessage> decodeInvokeMessageGenerally(std::string_view messageText) {
  auto parsed = parseJsonBounded(messageText);
  if (!parsed) return parsed.failure();
  Json& message = *parsed;
  if (!message.is_object()) return makeError("the bridge message is not an object");
  auto cmd = message.find("cmd");
  auto key = message.find("key");
  if (cmd == message.end() || !cmd->is_string()) return makeError("the bridge message has no command");
  if (key == message.end() || !key->is_string()) return makeError("the bridge message has no invocation key");
  InvokeMessage out;
  out.cmd = cmd->get<std::string>();
  out.key = key->get<std::string>();
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return makeError("the bridge message's bytes are not base64 text");
    auto decoded = base64Decode(bytes->get_ref<const std::string&>());
    if (!decoded) return makeError("the bridge message's bytes are not base64 text");
    out.payload = std::move(*decoded);
  } else if (auto payload = message.find("payload"); payload != message.end()) {
    out.payload = std::move(*payload);
  } else {
    out.payload = Json::object();
  }
  return out;
}

namespace {

// On a mismatch `rest` is left as it was, so the caller can try another literal, as
// decodeInvokeBody does.
bool take(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// A JSON string of printable ASCII with nothing escaped: its text is the
// string's value. The character class is a template argument, so that the
// test of each character is inlined rather than called through a pointer.
template <bool (*Allowed)(char)>
std::optional<std::string_view> takePlainString(std::string_view& rest) {
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::size_t end = 1;
  while (end < rest.size() && rest[end] != '"') {
    if (!Allowed(rest[end])) return std::nullopt;
    ++end;
  }
  if (end == rest.size()) return std::nullopt;
  // With "ab",x in `rest`, quotes included, `end` stops at 3: the value is ab, and ,x is left to
  // read.
  const auto value = rest.substr(1, end - 1);
  rest.remove_prefix(end + 1);
  return value;
}

// Bytes of 0x80 and up fail whether char is signed (they are negative) or not. The quote needs no
// test, since the loop stops at it.
bool printableUnescaped(char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }

bool base64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

}  // namespace

std::optional<InvokeEnvelope> readInvokeEnvelope(std::string_view text) {
  // The last character must be the closing brace, so even trailing white space is refused.
  // Dropping it here leaves a body such as "payload":1, whose value can be parsed by itself.
  if (text.size() > kMaxJsonBytes || text.empty() || text.back() != '}') return std::nullopt;
  std::string_view rest = text.substr(0, text.size() - 1);
  if (!take(rest, R"({"cmd":)")) return std::nullopt;
  const auto cmd = takePlainString<printableUnescaped>(rest);
  if (!cmd || !take(rest, R"(,"key":)")) return std::nullopt;
  const auto key = takePlainString<printableUnescaped>(rest);
  if (!key || !take(rest, ",")) return std::nullopt;
  return InvokeEnvelope{*cmd, *key, rest};
}

Result<InvokeMessage> decodeInvokeBody(const InvokeEnvelope& envelope) {
  const auto malformed = [] { return makeError(std::string(kMalformedInvokeMessage)); };
  std::string_view rest = envelope.body;
  InvokeMessage out;
  if (take(rest, R"("payload":)")) {
    // The payload sits one level below the message.
    auto payload = parseJsonBounded(rest, kMaxJsonDepth - 1);
    if (!payload) return payload.failure();
    out.payload = std::move(*payload);
  } else if (take(rest, R"("bytes":)")) {
    const auto encoded = takePlainString<base64Character>(rest);
    // Nothing may follow the closing quote: a further field leaves text in `rest` and the message
    // is refused.
    if (!encoded || !rest.empty()) return malformed();
    auto decoded = base64Decode(*encoded);
    // The character test lets "=" stand anywhere, so the decoder can still refuse the text.
    if (!decoded) return makeError("the bridge message's bytes are not base64 text");
    out.payload = std::move(*decoded);
  } else {
    return malformed();
  }
  out.cmd = std::string(envelope.cmd);
  out.key = std::string(envelope.key);
  return out;
}

Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText) {
  const auto envelope = readInvokeEnvelope(messageText);
  if (!envelope) return makeError(std::string(kMalformedInvokeMessage));
  return decodeInvokeBody(*envelope);
}

}  // namespace ulmok::shell
