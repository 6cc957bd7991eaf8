// A small absolute-URL parser: enough to classify start addresses, compute
// origins and compare a page's scheme, host and port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulmok {

struct Url {
  std::string scheme;  // lower case, without ":"
  bool hasAuthority = false;  // "//" followed the scheme
  std::string host;    // lower case for http(s); empty when there is none
  std::optional<std::uint16_t> port;  // only when given and not the scheme's default
  std::string path;    // everything up to "?" or "#"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // scheme://host[:port] for URLs with an authority, else "null".
  std::string origin() const;
  std::string text() const;
};

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> defaultPort(std::string_view scheme);

// Parses an absolute URL. Text without a valid scheme, or an http(s) URL
// without a host or with a bad port, does not parse.
std::optional<Url> parseUrl(std::string_view text);

}  // namespace ulmok
