/*
 * Reads a small command line, has the content module assemble the response for one path, and
 * writes either the raw body or a JSON summary of the response to stdout. Arguments are checked in
 * full before the response is assembled, so a usage error leaves stdout empty. The two outputs
 * exclude each other: body mode returns before any JSON is built.
 */
#include "app/inspect_asset.hpp"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "content/asset_response.hpp"
#include "content/compiled_assets.hpp"
#include "support/json.hpp"
#include "support/sha256.hpp"

namespace ulmok::app {
namespace {

// The main window's origin: that of the hosted application it opens.
constexpr std::string_view kMainWindowOrigin = "https://os.quintarvelox.com";

int usage(std::string_view problem) {
  // A string_view need not end in a null byte, so its length goes along as the precision, which
  // printf expects as an int.
  std::fprintf(stderr, "ulmok-inspect asset: %.*s\nusage: ulmok-inspect asset [--window-origin ORIGIN] [--body] PATH\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

}  // namespace

int inspectAsset(int argc, char** argv) {
  std::string windowOrigin(kMainWindowOrigin);
  bool bodyOnly = false;
  std::optional<std::string_view> path;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After "--" each argument counts as a path, even one with leading dashes: "-- --body"
    // inspects the path "--body".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--window-origin") {
      if (i + 1 >= argc) return usage("--window-origin needs a value");
      windowOrigin = argv[++i];
    } else if (!optionsEnded && arg.starts_with("--window-origin=")) {
      // Cuts at the first '=', so a value may itself contain '='; "--window-origin=" gives an
      // empty origin.
      windowOrigin = std::string(arg.substr(arg.find('=') + 1));
    } else if (!optionsEnded && arg == "--body") {
      // A lone "-" or an empty argument is no option and falls through to become the path.
      bodyOnly = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.starts_with("-")) {
      return usage("unknown option " + std::string(arg));
    } else if (path) {
      return usage("only one PATH may be given");
    } else {
      path = arg;
    }
  }
  if (!path) return usage("missing PATH");

  const auto response =
      content::assembleAssetResponse(content::compiledAssetStore(), *path, windowOrigin, {}, std::nullopt);
  if (bodyOnly) {
#ifdef _WIN32
    // In text mode Windows would write each \n of the body as \r\n and so change its bytes.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(response.body.data(), 1, response.body.size(), stdout);
    std::fflush(stdout);
    return 0;
  }

  OrderedJson headers = OrderedJson::array();
  for (const auto& [name, value] : response.headers) headers.push_back(OrderedJson::array({name, value}));
  const OrderedJson line{
      {"status", response.status},
      {"headers", std::move(headers)},
      {"contentType", response.contentType},
      {"bodyBytes", response.body.size()},
      {"bodySha256", toHex(sha256(response.body))},
  };
  // An indent of -1 keeps the JSON on one line. With `replace`, invalid UTF-8 in a header becomes
  // U+FFFD; the default handler would throw.
  std::cout << line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) << std::endl;
  return 0;
}

}  // namespace ulmok::app
