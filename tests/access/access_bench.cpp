// Cost of the access decision that every page-to-native call pays, and of building the
// manifests, the access list and the authority at start.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <benchmark/benchmark.h>

#include "access/authority.hpp"
#include "app/lib/product.hpp"

namespace ulmok::access {
namespace {

using app::applicationCapability;
using app::buildManifests;

const AccessAuthority& authority() {
  // This function-local static is built on the first call and shared by the later benchmarks. The
  // benchmarks that use it take the reference before their loop starts, so neither the expansion
  // nor the construction is timed.
  static const auto instance = [] {
    auto list = expandCapability(applicationCapability(), buildManifests());
    return std::make_unique<AccessAuthority>(std::move(list).value());
  }();
  return *instance;
}

CallOrigin originOf(bool remote) {
  return remote ? CallOrigin::remote("https://os.quintarvelox.com/") : CallOrigin::local();
}

// Times the grant lookup alone, without the verdict and refusal text that decide adds in
// BM_Decide. The refused case ends with no grants.
void BM_FindGrants(benchmark::State& state, std::string_view key) {
  const AccessAuthority& access = authority();
  const CallOrigin origin = CallOrigin::local();
  for (auto _ : state) {
    auto grants = access.find_grants(key, "main", "main", origin);
    // Without this the optimizer could see that the result is unused and drop the lookup being
    // measured.
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK_CAPTURE(BM_FindGrants, admitted, "plugin:window|is_maximized");
BENCHMARK_CAPTURE(BM_FindGrants, refused, "plugin:window|set_title");

// The key alone found by binary search in the sorted grant map, as the
// authority would find it without its hashed index.
void BM_GrantMapFind(benchmark::State& state, std::string_view key) {
  const GrantMap& grants = authority().list().allowed;
  for (auto _ : state) {
    auto found = grants.find(key);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK_CAPTURE(BM_GrantMapFind, admitted, "plugin:window|is_maximized");

void BM_Decide(benchmark::State& state, std::string_view key, bool remote) {
  const AccessAuthority& access = authority();
  // Made once outside the loop, so that building the remote URL string does not count as part of a
  // decision.
  const CallOrigin origin = originOf(remote);
  for (auto _ : state) {
    auto decision = access.decide(key, "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK_CAPTURE(BM_Decide, admitted, "plugin:opener|open_url", false);
BENCHMARK_CAPTURE(BM_Decide, refused_local, "plugin:window|set_title", false);
// Same key as the admitted case. Only the origin differs, and the application's grants are all
// local, so the call is refused.
BENCHMARK_CAPTURE(BM_Decide, refused_remote, "plugin:opener|open_url", true);
// A local key without the "plugin:" prefix needs no grant here.
BENCHMARK_CAPTURE(BM_Decide, not_subject, "greet", false);

void BM_BuildManifests(benchmark::State& state) {
  for (auto _ : state) {
    auto manifests = buildManifests();
    benchmark::DoNotOptimize(manifests);
  }
}
BENCHMARK(BM_BuildManifests);

void BM_ExpandCapability(benchmark::State& state) {
  // Both inputs are prepared once, which leaves only the expansion in the loop.
  const ManifestMap manifests = buildManifests();
  const AppCapability capability = applicationCapability();
  for (auto _ : state) {
    auto list = expandCapability(capability, manifests);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ExpandCapability);

void BM_ConstructAuthority(benchmark::State& state) {
  const ManifestMap manifests = buildManifests();
  const AccessList list = expandCapability(applicationCapability(), manifests).value();
  for (auto _ : state) {
    // The constructor consumes its list, so each iteration needs a new copy, made while the clock
    // is stopped. The authority is destroyed at the end of the loop body with the clock running,
    // so its destruction is part of the result.
    state.PauseTiming();
    AccessList copy = list;
    state.ResumeTiming();
    AccessAuthority authority(std::move(copy));
    benchmark::DoNotOptimize(std::as_const(authority));
  }
}
BENCHMARK(BM_ConstructAuthority);

// The whole chain as the application runs it at start.
void BM_BuildAuthority(benchmark::State& state) {
  for (auto _ : state) {
    // All three objects live inside the loop body, so tearing them down is timed along with
    // building them.
    auto manifests = buildManifests();
    auto list = expandCapability(applicationCapability(), manifests);
    auto authority = std::make_unique<AccessAuthority>(std::move(list).value());
    benchmark::DoNotOptimize(manifests);
    benchmark::DoNotOptimize(authority);
  }
}
BENCHMARK(BM_BuildAuthority);

}  // namespace
}  // namespace ulmok::access
