#include "support/url.hpp"

#include <algorithm>
#include <cctype>

namespace ulmok {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isSpecial(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

}  // namespace

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> parseUrl(std::string_view text) {
  // Leading and trailing C0 controls and blanks are not part of a URL.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);

  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar)) {
    return std::nullopt;
  }
  Url url;
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  const bool special = isSpecial(url.scheme);
  if (rest.substr(0, 2) == "//" || (special && url.scheme != "file" && !rest.empty() &&
                                    (rest[0] == '/' || rest[0] == '\\'))) {
    while (!rest.empty() && (rest[0] == '/' || (special && rest[0] == '\\'))) rest.remove_prefix(1);
    url.hasAuthority = true;
    const auto end = rest.find_first_of(special ? "/\\" : "/");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority = authority.substr(at + 1);
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    const auto portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      hostPart = authority.substr(0, portColon);
      portPart = authority.substr(portColon + 1);
    }
    if (!portPart.empty()) {
      if (portPart.size() > 5 ||
          !std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      const unsigned long value = std::stoul(std::string(portPart));
      if (value > 65535) return std::nullopt;
      if (defaultPort(url.scheme) != static_cast<std::uint16_t>(value)) {
        url.port = static_cast<std::uint16_t>(value);
      }
    }
    if (hostPart.find_first_of(" <>^|%") != std::string_view::npos) return std::nullopt;
    url.host = special ? lower(hostPart) : std::string(hostPart);
    if (special && url.scheme != "file" && url.host.empty()) return std::nullopt;
    if (special && rest.empty()) rest = "/";
  }
  url.path = std::string(rest);
  if (special) std::replace(url.path.begin(), url.path.end(), '\\', '/');
  return url;
}

std::string Url::origin() const {
  if (!hasAuthority || host.empty()) return "null";
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string Url::text() const {
  std::string out = scheme + ":";
  if (hasAuthority) {
    out += "//" + host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace ulmok
