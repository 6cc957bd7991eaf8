// Cost of serving one request from the compiled asset store: lookup, a fresh
// decompression, page repair check and content typing.
#include <benchmark/benchmark.h>

#include "content/asset_request.hpp"
#include "content/compiled_assets.hpp"

namespace {

void resolve(benchmark::State& state, const char* request) {
  const auto& store = ulmok::content::compiledAssetStore();
  for (auto _ : state) {
    auto served = ulmok::content::resolveAssetRequest(store, request);
    benchmark::DoNotOptimize(served);
  }
}

BENCHMARK_CAPTURE(resolve, root, "/");
BENCHMARK_CAPTURE(resolve, script, "/main.js");
BENCHMARK_CAPTURE(resolve, fallback_to_page, "/nothing/here");

void lookup(benchmark::State& state) {
  const auto& store = ulmok::content::compiledAssetStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.find("/assets/shell-logo.svg"));
}
BENCHMARK(lookup);

}  // namespace
