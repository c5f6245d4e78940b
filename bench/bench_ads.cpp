// What the ad manager costs a steady frame when no request is in flight:
// its per-frame work called on its own, a whole frame with and without it,
// and the heap allocations it adds (expected: none).
#include <benchmark/benchmark.h>

#include "engine/adnet/ad_network_screen.h"
#include "engine/core/world.h"
#include "game/ads/ad_engine.h"
#include "platform/headless/harness.h"
#include "tests/support/alloc_counter_impl.h"

namespace {

// A world with an "Engine" object, with or without the ad manager, run until
// its configuration requests are over (no server: they end at once).
struct SteadyAds {
  gm::Harness h;
  gm::AdEngine* ads = nullptr;
  gm::AdNetworkScreen* screen = nullptr;
  explicit SteadyAds(bool withAds) {
    gm::GameObject* engine = h.world().createObject("Engine");
    if (withAds) {
      ads = engine->addComponent<gm::AdEngine>();
      screen = engine->getComponent<gm::AdNetworkScreen>();
    }
    h.frames(120);
  }
};

void BM_AdManagerFrameWork(benchmark::State& state) {
  SteadyAds s(true);
  for (auto _ : state) {
    s.ads->update();
    s.screen->update();
  }
}
BENCHMARK(BM_AdManagerFrameWork)->Unit(benchmark::kNanosecond);

void BM_SteadyFrame(benchmark::State& state) {
  SteadyAds s(state.range(0) != 0);
  for (auto _ : state) s.h.runtime().frame(1.0 / 60);
  state.SetLabel(state.range(0) ? "with the ad manager" : "without");
}
BENCHMARK(BM_SteadyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_AdManagerFrameAllocations(benchmark::State& state) {
  SteadyAds s(true);
  size_t allocations = 0;
  for (auto _ : state) {
    gm::testing::AllocationCounter::arm();
    s.ads->update();
    s.screen->update();
    allocations += gm::testing::AllocationCounter::disarm();
  }
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_AdManagerFrameAllocations);

}  // namespace

BENCHMARK_MAIN();
