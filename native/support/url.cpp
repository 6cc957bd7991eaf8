#include "support/url.hpp"

#include <array>
#include <cstddef>
#include <vector>

#include "support/text.hpp"

namespace ulmok {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return lowerAscii(c) - 'a' + 10;
}

bool isSchemeChar(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      value = c & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The percent-encode sets of the URL rules, beyond the C0 controls and every
// byte above "~" that all of them hold.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needsEncoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return in(" \"<>`");
    case EncodeSet::Query:
      return in(" \"#<>");
    case EncodeSet::SpecialQuery:
      return in(" \"#<>'");
    case EncodeSet::Path:
      return in(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return true;
}

std::string percentEncode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needsEncoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isForbiddenHostChar(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\r' ||
         std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool isForbiddenDomainChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return isForbiddenHostChar(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// One part of an IPv4 address: decimal, octal after a leading "0" or
// hexadecimal after "0x"; values past 2^40 are held at that bound.
std::optional<std::uint64_t> parseIpv4Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const bool ok = radix == 16 ? isHexDigit(c) : radix == 10 ? isDigit(c) : (c >= '0' && c <= '7');
    if (!ok) return std::nullopt;
    value = value * radix + static_cast<std::uint64_t>(hexValue(c));
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

bool endsInANumber(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parseIpv4Number(last).has_value();
}

std::optional<std::string> parseIpv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parseIpv4Number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers.back();
  if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::optional<std::string> parseIpv6(std::string_view text) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto end = [&](std::size_t k) { return k >= text.size(); };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (!end(i)) {
    if (piece == 8) return std::nullopt;
    if (at(i) == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end(i) && isHexDigit(at(i))) {
      value = value * 16 + static_cast<unsigned>(hexValue(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.' && !end(i)) {
      if (length == 0) return std::nullopt;
      i -= length;
      if (piece > 6) return std::nullopt;
      int numbersSeen = 0;
      while (!end(i)) {
        std::optional<unsigned> ipv4Piece;
        if (numbersSeen > 0) {
          if (at(i) == '.' && numbersSeen < 4) {
            ++i;
          } else {
            return std::nullopt;
          }
        }
        if (end(i) || !isDigit(at(i))) return std::nullopt;
        while (!end(i) && isDigit(at(i))) {
          const auto number = static_cast<unsigned>(at(i) - '0');
          if (!ipv4Piece) {
            ipv4Piece = number;
          } else if (*ipv4Piece == 0) {
            return std::nullopt;
          } else {
            ipv4Piece = *ipv4Piece * 10 + number;
          }
          if (*ipv4Piece > 255) return std::nullopt;
          ++i;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++piece;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (!end(i) && at(i) == ':') {
      ++i;
      if (end(i)) return std::nullopt;
    } else if (!end(i)) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The shortest form: the first longest run of two or more zero pieces
  // becomes "::", hexadecimal in lower case without leading zeros.
  std::optional<std::size_t> runStart;
  std::size_t runLength = 1;
  for (std::size_t k = 0; k < 8;) {
    if (address[k] != 0) {
      ++k;
      continue;
    }
    std::size_t n = k;
    while (n < 8 && address[n] == 0) ++n;
    if (n - k > runLength) {
      runStart = k;
      runLength = n - k;
    }
    k = n;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignoreZero = false;
  for (std::size_t k = 0; k < 8; ++k) {
    if (ignoreZero && address[k] == 0) continue;
    ignoreZero = false;
    if (runStart == k) {
      out += k == 0 ? "::" : ":";
      ignoreZero = true;
      continue;
    }
    std::string digits;
    for (unsigned v = address[k];; v >>= 4) {
      digits.insert(digits.begin(), kHex[v & 0xF]);
      if (v < 16) break;
    }
    out += digits;
    if (k != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<std::string> parseHost(std::string_view text, bool special) {
  if (!text.empty() && text.front() == '[') {
    if (text.back() != ']' || text.size() < 2) return std::nullopt;
    return parseIpv6(text.substr(1, text.size() - 2));
  }
  if (!special) {
    for (const char c : text) {
      if (isForbiddenHostChar(c)) return std::nullopt;
    }
    return percentEncode(text, EncodeSet::C0Control);
  }
  std::string domain = percentDecode(text);
  for (char& c : domain) {
    // No international domain mapping here (see the header).
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    c = lowerAscii(c);
  }
  if (domain.empty()) return std::nullopt;
  for (const char c : domain) {
    if (isForbiddenDomainChar(c)) return std::nullopt;
  }
  if (endsInANumber(domain)) return parseIpv4(domain);
  return domain;
}

bool isWindowsDriveLetter(std::string_view text) {
  return text.size() == 2 && isAlpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool isSingleDot(std::string_view segment) {
  return segment == "." ||
         (segment.size() == 3 && segment[0] == '%' && segment[1] == '2' && lowerAscii(segment[2]) == 'e');
}

bool isDoubleDot(std::string_view segment) {
  if (segment == "..") return true;
  if (segment.size() == 4)
    return (segment[0] == '.' && isSingleDot(segment.substr(1))) ||
           (segment[3] == '.' && isSingleDot(segment.substr(0, 3)));
  return segment.size() == 6 && isSingleDot(segment.substr(0, 3)) && isSingleDot(segment.substr(3));
}

// The segments of a hierarchical path, read after its first slash (or from
// the start where the rules let a path begin without one).
std::string parsePath(std::string_view text, bool special, bool file) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '/' && !(special && text[end] == '\\')) ++end;
    const bool last = end == text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (isDoubleDot(segment)) {
      // A file URL's drive letter is never removed.
      const bool driveOnly =
          file && segments.size() == 1 && segments[0].size() == 2 && isAlpha(segments[0][0]) && segments[0][1] == ':';
      if (!segments.empty() && !driveOnly) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (isSingleDot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded = percentEncode(segment, EncodeSet::Path);
      if (file && segments.empty() && isWindowsDriveLetter(encoded)) encoded[1] = ':';
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

// userinfo@host:port of a URL with an authority; `special` decides the host
// parser and the default port.
bool parseAuthority(std::string_view authority, Url& url, bool special) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
    const auto colon = userinfo.find(':');
    url.username = percentEncode(userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos) {
      url.password = percentEncode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
    }
  }
  // The host ends at the first ":" outside brackets.
  std::size_t hostEnd = 0;
  bool insideBrackets = false;
  for (; hostEnd < authority.size(); ++hostEnd) {
    const char c = authority[hostEnd];
    if (c == ':' && !insideBrackets) break;
    if (c == '[') insideBrackets = true;
    if (c == ']') insideBrackets = false;
  }
  const auto hostText = authority.substr(0, hostEnd);
  const bool hasPort = hostEnd < authority.size();
  if (hostText.empty() && (special || hasPort)) return false;
  auto host = parseHost(hostText, special);
  if (!host) return false;
  url.host = std::move(*host);
  url.hasAuthority = true;
  if (!hasPort) return true;
  const auto portText = authority.substr(hostEnd + 1);
  if (portText.empty()) return true;
  std::uint32_t value = 0;
  for (const char c : portText) {
    if (!isDigit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  if (defaultPort(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<Url> parseUrl(std::string_view input) {
  // C0 controls and blanks around a URL are not part of it; tabs and line
  // breaks inside it are dropped wherever they stand.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  if (!isValidUtf8(cleaned)) return std::nullopt;
  std::string_view text = cleaned;

  if (text.empty() || !isAlpha(text[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < text.size() && isSchemeChar(text[colon])) ++colon;
  if (colon == text.size() || text[colon] != ':') return std::nullopt;
  Url url;
  for (const char c : text.substr(0, colon)) url.scheme += lowerAscii(c);
  std::string_view rest = text.substr(colon + 1);

  // The fragment starts at the first "#", the query at the first "?" before it.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = percentEncode(rest.substr(hash + 1), EncodeSet::Fragment);
    rest = rest.substr(0, hash);
  }
  std::optional<std::string_view> query;
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }

  const bool special = isSpecialScheme(url.scheme);
  const bool file = url.scheme == "file";
  const auto isSlash = [special](char c) { return c == '/' || (special && c == '\\'); };
  const auto startsWithSlash = [&](std::string_view s) { return !s.empty() && isSlash(s[0]); };

  if (file) {
    url.hasAuthority = true;
    if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !isSlash(rest[end])) ++end;
      const auto hostText = rest.substr(0, end);
      // "file://C:/x" names a drive, not a host.
      if (!isWindowsDriveLetter(hostText)) {
        if (!hostText.empty()) {
          auto host = parseHost(hostText, true);
          if (!host) return std::nullopt;
          url.host = *host == "localhost" ? std::string() : std::move(*host);
        }
        rest.remove_prefix(end);
        if (startsWithSlash(rest)) rest.remove_prefix(1);
      }
    } else if (startsWithSlash(rest)) {
      rest.remove_prefix(1);
    }
    url.path = parsePath(rest, true, true);
  } else if (special) {
    while (startsWithSlash(rest)) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isSlash(rest[end])) ++end;
    if (!parseAuthority(rest.substr(0, end), url, true)) return std::nullopt;
    rest.remove_prefix(end);
    if (startsWithSlash(rest)) rest.remove_prefix(1);
    url.path = parsePath(rest, true, false);
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = std::min(rest.find('/'), rest.size());
    if (!parseAuthority(rest.substr(0, end), url, false)) return std::nullopt;
    rest.remove_prefix(end);
    if (!rest.empty()) url.path = parsePath(rest.substr(1), false, false);
  } else if (startsWithSlash(rest)) {
    url.path = parsePath(rest.substr(1), false, false);
  } else {
    url.path = percentEncode(rest, EncodeSet::C0Control);  // an opaque path
  }
  if (query) url.query = percentEncode(*query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  return url;
}

std::string Url::origin() const {
  if (!hasAuthority || host.empty() || scheme == "file") return "null";
  std::string out = concat({scheme, "://", host});
  if (port) appendText(out, {":", *port});
  return out;
}

std::string Url::text() const {
  std::string out = concat({scheme, ":"});
  if (hasAuthority) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) appendText(out, {":", password});
      out += '@';
    }
    out += host;
    if (port) appendText(out, {":", *port});
  } else if (path.starts_with("//")) {
    // Without the "/." the path's empty first segment would read as a host.
    out += "/.";
  }
  out += path;
  if (query) appendText(out, {"?", *query});
  if (fragment) appendText(out, {"#", *fragment});
  return out;
}

}  // namespace ulmok
