// Cost of the access decision that every page-to-native call pays.
#include <memory>

#include <benchmark/benchmark.h>

#include "access/authority.hpp"
#include "access/product.hpp"

namespace ulmok::access {
namespace {

const AccessAuthority& authority() {
  static const auto instance = [] {
    auto list = expandCapability(applicationCapability(), buildManifests());
    return std::make_unique<AccessAuthority>(std::move(list).value());
  }();
  return *instance;
}

void BM_FindGrantsAdmitted(benchmark::State& state) {
  const AccessAuthority& access = authority();
  const CallOrigin origin = CallOrigin::local();
  for (auto _ : state) {
    auto grants = access.find_grants("plugin:window|is_maximized", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_FindGrantsAdmitted);

void BM_FindGrantsRefused(benchmark::State& state) {
  const AccessAuthority& access = authority();
  const CallOrigin origin = CallOrigin::local();
  for (auto _ : state) {
    auto grants = access.find_grants("plugin:window|set_title", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_FindGrantsRefused);

void BM_DecideAdmitted(benchmark::State& state) {
  const AccessAuthority& access = authority();
  const CallOrigin origin = CallOrigin::local();
  for (auto _ : state) {
    auto decision = access.decide("plugin:opener|open_url", "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_DecideAdmitted);

void BM_DecideRefusedRemote(benchmark::State& state) {
  const AccessAuthority& access = authority();
  const CallOrigin origin = CallOrigin::remote("https://os.quintarvelox.com/");
  for (auto _ : state) {
    auto decision = access.decide("plugin:opener|open_url", "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_DecideRefusedRemote);

}  // namespace
}  // namespace ulmok::access
