#include "content/asset_request.hpp"

#include <cctype>

#include "support/mime_sniff.hpp"
#include "support/percent.hpp"
#include "support/text.hpp"

namespace ulmok::content {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The path part of a request: the URL is cut at its first "?" or "#", and a
// leading "scheme://authority" is dropped.
std::string_view requestPath(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return url;
  std::size_t i = 1;
  while (i < url.size() &&
         (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (url.substr(i, 3) != "://") return url;
  const std::string_view rest = url.substr(i + 3);
  const std::size_t slash = rest.find('/');
  return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
}

std::string requestName(std::string_view requestPathOrUrl) {
  std::string_view path = requestPath(requestPathOrUrl);
  if (endsWith(path, "/")) path.remove_suffix(1);
  // An encoded "/" stays encoded: no stored name holds one, so such a name
  // is never taken for the file it would name with a plain "/".
  std::string name = toValidUtf8(percentDecode(path, /*keepSlash=*/true));
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

// "/" and the name's segments, split at "/" and "\", without empty and "."
// segments. ".." stays a segment of its own: nothing is resolved, so no key
// can reach outside the table.
std::string keyOf(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 1);
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

std::string_view typeForExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view ext = name.substr(dot + 1);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  if (ext == "bin") return "application/octet-stream";
  return "text/html";
}

// Decided from the key of the name that was asked for, not from the key that
// answered (a fallback page is recognised by its content), nor from the name
// as written: "main.js%5C" asks for the file main.js, and gets it as a script.
std::string contentTypeFor(std::string_view name, const Bytes& content) {
  if (endsWith(name, ".svg")) return std::string(typeForExtension(name));
  const auto sniffed = sniffMimeType(content);
  if (sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  return std::string(typeForExtension(name));
}

void appendSources(std::string& directive, const std::vector<PolicyHash>& hashes, PolicyHash::Kind kind) {
  for (const PolicyHash& hash : hashes) {
    if (hash.kind != kind) continue;
    directive += ' ';
    directive += hash.source;
  }
}

// The page's hashes go into "script-src" and "style-src". A policy without
// such a directive gets one that allows the origin itself and the hashes, so
// that merging never forbids what the policy allowed before.
std::string mergePolicy(std::string_view policy, const std::vector<PolicyHash>& hashes) {
  std::string out;
  bool sawScript = false;
  bool sawStyle = false;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    while (!directive.empty() && std::isspace(static_cast<unsigned char>(directive.front())))
      directive.remove_prefix(1);
    while (!directive.empty() && std::isspace(static_cast<unsigned char>(directive.back()))) directive.remove_suffix(1);
    start = end + 1;
    if (directive.empty()) continue;
    std::string text(directive);
    const std::string_view name = directive.substr(0, directive.find_first_of(" \t"));
    if (name == "script-src" && !sawScript) {
      sawScript = true;
      appendSources(text, hashes, PolicyHash::Kind::Script);
    } else if (name == "style-src" && !sawStyle) {
      sawStyle = true;
      appendSources(text, hashes, PolicyHash::Kind::Style);
    }
    if (!out.empty()) out += "; ";
    out += text;
  }
  const auto addDirective = [&](std::string_view name, PolicyHash::Kind kind) {
    std::string text = concat({name, " 'self'"});
    const std::size_t before = text.size();
    appendSources(text, hashes, kind);
    if (text.size() == before) return;
    if (!out.empty()) out += "; ";
    out += text;
  };
  if (!sawScript) addDirective("script-src", PolicyHash::Kind::Script);
  if (!sawStyle) addDirective("style-src", PolicyHash::Kind::Style);
  return out;
}

}  // namespace

Result<ServedAsset> resolveAssetRequest(const AssetStore& store, std::string_view requestPathOrUrl,
                                        const std::optional<std::string>& contentSecurityPolicy) {
  const std::string name = requestName(requestPathOrUrl);
  const std::string asked = keyOf(name);

  std::string key = asked;
  std::optional<Bytes> content = store.readAsset(key);
  if (!content) {
    key = keyOf(concat({name, ".html"}));
    content = store.readAsset(key);
  }
  if (!content) {
    key = keyOf(concat({name, "/index.html"}));
    content = store.readAsset(key);
  }
  if (!content) {
    key = "/index.html";
    content = store.readAsset(key);
  }
  if (!content) return makeError(concat({"asset not found: ", name}));

  ServedAsset served;
  if (endsWith(key, ".html")) {
    const std::string_view text(reinterpret_cast<const char*>(content->data()), content->size());
    if (!isValidUtf8(text)) {
      const std::string repaired = toValidUtf8(text);
      content->assign(repaired.begin(), repaired.end());
    }
    if (contentSecurityPolicy) served.policyHeader = mergePolicy(*contentSecurityPolicy, store.policyHashesFor(key));
  }
  served.contentType = contentTypeFor(asked, *content);
  served.content = std::move(*content);
  return served;
}

}  // namespace ulmok::content
