// Standard base64 (RFC 4648, section 4, with "=" padding): policy hash
// sources and byte payloads in text form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulmok {

std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict: only the standard alphabet, padded to a multiple of four, no
// blanks, and the unused bits of the last symbol zero. Anything else is absent.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace ulmok
