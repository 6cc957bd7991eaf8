// Content sniffing: the media type that a resource's leading bytes reveal,
// after the browser's sniffing rules for HTML and the common binary formats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ulmok {

// The type the leading bytes show, or absent when they show nothing in
// particular. A byte-order mark alone gives "text/plain"; callers that only
// want distinctive formats treat that as nothing.
std::optional<std::string_view> sniffMimeType(std::span<const std::uint8_t> content);

}  // namespace ulmok
