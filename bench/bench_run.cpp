// The running game scene: the cost of one fixed step of a run in progress
// and the heap allocations a step makes, and the headless simulation speed
// of a whole autoplay run in game seconds per wall second.
//
// The step benchmark plays one steady run that never restarts: the collision
// sensors count no contact as an obstacle, so the character runs through
// them, and the track is drawn without its pit patch, so it never falls. The step's work is
// otherwise the full game's: path, patches, elements, pickups, enemy,
// camera, sound, HUD and physics contacts. It is warmed for a minute of game
// time first, so every patch template has been placed and left behind.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/core/object.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/track/patches_randomizer.h"
#include "platform/headless/autoplay.h"
#include "platform/headless/runtime.h"
#include "tests/support/alloc_counter_impl.h"

namespace {

constexpr int kWarmSteps = 3000;  // a minute of game time

struct SteadyRun {
  std::unique_ptr<gm::Runtime> rt;
  gm::InGameScriptCS* game = nullptr;

  SteadyRun() {
    gm::RuntimeOptions o;
    o.renderAudio = false;
    rt = std::make_unique<gm::Runtime>(o);
    rt->world().random().setFixedSeed(11);
    rt->start(1);
    // Before the first frame draws the start patches.
    auto* patches = rt->world().findComponent<gm::PatchesRandomizerCS>("Player");
    std::erase_if(patches->patchesPrefabs, [](const gm::ObjectTemplate* t) { return t && t->name() == "Patch_Pits"; });
    for (int i = 0; i < 3; ++i) rt->frame(1.0 / 60);
    game = rt->world().findComponent<gm::InGameScriptCS>("Player");
    // The sensors stay on and see their contacts; none of them counts.
    rt->world().findComponent<gm::PlayerFrontColliderScriptCS>("PlayerFrontCollider")->iContactLayerMask = 0;
    rt->world().findComponent<gm::PlayerSidesColliderScriptCS>("PlayerSidesCollider")->iContactLayerMask = 0;
    game->launchGame();
    for (int i = 0; i < kWarmSteps; ++i) step();
  }
  void step() { rt->world().frame(0.02); }  // exactly one fixed step
  // The measured steps, apart from the warm-up, so an instruction counter can
  // be limited to them: valgrind --tool=callgrind --collect-atstart=no
  // --toggle-collect='*measuredStep*' build/release/bench/bench_run --benchmark_filter=FixedStep
  [[gnu::noinline]] void measuredStep() { step(); }
  bool ended() const { return game->isEnergyZero() || game->isGamePaused(); }
};

void BM_FixedStepOfARun(benchmark::State& state) {
  SteadyRun run;
  if (run.ended()) {
    state.SkipWithError("the run ended while warming up");
    return;
  }
  size_t allocations = 0, stepsWithAllocations = 0, steps = 0;
  for (auto _ : state) {
    gm::testing::AllocationCounter::arm();
    run.measuredStep();
    size_t n = gm::testing::AllocationCounter::disarm();
    allocations += n;
    stepsWithAllocations += n > 0;
    ++steps;
  }
  if (run.ended()) state.SkipWithError("the run ended: the figure would mix in a game-over screen");
  state.counters["allocs_per_step"] = double(allocations) / double(steps);
  state.counters["steps_with_allocs"] = double(stepsWithAllocations) / double(steps);
  state.SetLabel("goal: at most 2 us a step, 0 allocations");
}
BENCHMARK(BM_FixedStepOfARun)->Unit(benchmark::kNanosecond);

// Points standard output at /dev/null until restored.
struct SilencedStdout {
  int saved = -1;
  SilencedStdout() {
    std::fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  void restore() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    saved = -1;
  }
  ~SilencedStdout() { restore(); }
};

void BM_AutoplayRun120s(benchmark::State& state) {
  double gameSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gm::Runtime rt(gm::RuntimeOptions{});
    gm::AutoplayOptions o;
    o.seconds = 120;
    o.seed = uint32_t(state.iterations() + 1);
    SilencedStdout quiet;  // the summary line is not the benchmark's output
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    gm::runAutoplay(rt, o);
    auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    quiet.restore();
    gameSeconds += rt.world().time().timeAsDouble();
    wallSeconds += std::chrono::duration<double>(t1 - t0).count();
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] = gameSeconds / wallSeconds;
  state.SetLabel("goal: at least 5000 game seconds per wall second");
}
BENCHMARK(BM_AutoplayRun120s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
