// One frame of a small scene (boxes, a sweeping sensor, a stepping task), and
// the heap allocations a steady-state frame makes (expected: none).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "tests/support/alloc_counter_impl.h"
#include "tests/support/steady_scene.h"

namespace {

void BM_FrameOfSmallScene(benchmark::State& state) {
  gm::testing::SteadyScene scene(int(state.range(0)));
  for (auto _ : state) scene.world.frame(1.0 / 60);
  state.counters["colliders"] = double(state.range(0) + 1);
}
BENCHMARK(BM_FrameOfSmallScene)->Arg(30)->Arg(300)->Unit(benchmark::kNanosecond);

void BM_FixedStepAllocations(benchmark::State& state) {
  gm::testing::SteadyScene scene;
  size_t allocations = 0;
  for (auto _ : state) {
    gm::testing::AllocationCounter::arm();
    scene.world.frame(0.02);  // exactly one fixed step
    allocations += gm::testing::AllocationCounter::disarm();
  }
  state.counters["allocs_per_step"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_FixedStepAllocations);

}  // namespace

BENCHMARK_MAIN();
