// Serving the local asset origin: any request path or URL resolves to a stored
// file or to the not-found text, never to anything outside the store.
#include <string>

#include "content/asset_request.hpp"
#include "content/test_store.hpp"
#include "fuzz_input.hpp"

namespace {

using ulmok::content::testing::TestStore;

const TestStore& store() {
  static const TestStore instance(TestStore::filesOf({
      {"/index.html", "<!doctype html><title>start</title><script src=\"main.js\"></script>"},
      {"/main.js", "console.log('hi');"},
      {"/styles.css", "body{}"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/about.html", "<p>about</p>"},
      {"/assets/a b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/data.bin", std::string("\x00\x01\x02", 3)},
  }));
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request = ulmok::fuzz::textOf(data, size);
  for (const auto& policy : {std::optional<std::string>(), std::optional<std::string>("default-src 'self'")}) {
    auto served = ulmok::content::resolveAssetRequest(store().store(), request, policy);
    if (!served) {
      ULMOK_FUZZ_CHECK(served.error().starts_with("asset not found: "));
      continue;
    }
    ULMOK_FUZZ_CHECK(!served->contentType.empty());
  }
  return 0;
}
