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
#include <vector>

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
  // be limited to them (callgrind's call counts include the warm-up; its
  // instruction total does not):
  //   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredStep*'
  //     build/release/bench/bench_run --benchmark_filter='FixedStepOfARun/iterations'
  // counts exactly kProfiledSteps steps (divide the total by it).
  [[gnu::noinline]] void measuredStep() { step(); }
  bool ended() const { return game->isEnergyZero() || game->isGamePaused(); }
};

// Ten patch fills' worth of steps (about 650 each), so the generator's work
// is averaged in as a run has it.
constexpr int kProfiledSteps = 6520;
// The figure is the median of the means of batches of about one patch fill
// each: every batch carries its share of the generator's work, and a batch
// the machine's load slowed is left out.
constexpr int kBatch = 650;

void BM_FixedStepOfARun(benchmark::State& state) {
  SteadyRun run;
  if (run.ended()) {
    state.SkipWithError("the run ended while warming up");
    return;
  }
  size_t allocations = 0, stepsWithAllocations = 0, steps = 0;
  std::vector<double> batchMeans;
  batchMeans.reserve(size_t(state.max_iterations / kBatch) + 1);
  double batchSeconds = 0;
  int inBatch = 0;
  auto before = std::chrono::steady_clock::now();
  for (auto _ : state) {
    gm::testing::AllocationCounter::arm();
    run.measuredStep();
    size_t n = gm::testing::AllocationCounter::disarm();
    const auto after = std::chrono::steady_clock::now();
    batchSeconds += std::chrono::duration<double>(after - before).count();
    before = after;
    if (++inBatch == kBatch) {
      if (batchMeans.size() < batchMeans.capacity()) batchMeans.push_back(batchSeconds / kBatch);
      batchSeconds = 0;
      inBatch = 0;
    }
    allocations += n;
    stepsWithAllocations += n > 0;
    ++steps;
  }
  if (run.ended()) state.SkipWithError("the run ended: the figure would mix in a game-over screen");
  const double perStep = double(allocations) / double(steps);
  state.counters["allocs_per_step"] = perStep;
  state.counters["steps_with_allocs"] = double(stepsWithAllocations) / double(steps);
  if (batchMeans.empty()) return;  // too short for a median (the first probes)
  std::nth_element(batchMeans.begin(), batchMeans.begin() + long(batchMeans.size() / 2), batchMeans.end());
  const double median = batchMeans[batchMeans.size() / 2];
  char label[160];
  std::snprintf(label, sizeof label, "median %.2f us a step (goal: at most 2 us); %.4f allocations a step (goal: 0)",
                median * 1e6, perStep);
  state.SetLabel(label);
}
BENCHMARK(BM_FixedStepOfARun)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FixedStepOfARun)->Unit(benchmark::kNanosecond)->Iterations(kProfiledSteps);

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

// Game and wall seconds of autoplay runs, two ways: from the first frame of
// the game scene on (the figure: start-up excluded), and from runAutoplay's
// call (the start scene, its consent prompt and building the game scene
// counted too, as this benchmark once did). Making the Runtime (loading and
// checking the content) is outside both.
struct AutoplaySpeed {
  double playGame = 0, playWall = 0, allGame = 0, allWall = 0;

  void time(gm::Runtime& rt, gm::AutoplayOptions o) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point playStart{};
    double playStartGame = -1;
    o.playBegins = [&] {
      playStart = Clock::now();
      playStartGame = rt.world().time().timeAsDouble();
    };
    const double startGame = rt.world().time().timeAsDouble();
    const auto t0 = Clock::now();
    gm::runAutoplay(rt, o);
    const auto t1 = Clock::now();
    const double endGame = rt.world().time().timeAsDouble();
    allGame += endGame - startGame;
    allWall += std::chrono::duration<double>(t1 - t0).count();
    if (playStartGame < 0) return;  // never reached the game scene: no play to count
    playGame += endGame - playStartGame;
    playWall += std::chrono::duration<double>(t1 - playStart).count();
  }

  void report(benchmark::State& state, const char* what) const {
    if (playWall <= 0) {
      state.SkipWithError("no run reached the game scene");
      return;
    }
    state.counters["game_s_per_wall_s"] = playGame / playWall;
    state.counters["with_startup"] = allGame / allWall;
    char label[240];
    std::snprintf(label, sizeof label,
                  "%s; game_s_per_wall_s excludes start-up (content loading, the start scene, building the game "
                  "scene), with_startup counts all but content loading",
                  what);
    state.SetLabel(label);
  }
};

void BM_AutoplayRun120s(benchmark::State& state) {
  AutoplaySpeed speed;
  for (auto _ : state) {
    state.PauseTiming();
    gm::Runtime rt(gm::RuntimeOptions{});
    gm::AutoplayOptions o;
    o.seconds = 120;
    o.seed = uint32_t(state.iterations() + 1);
    SilencedStdout quiet;  // the summary line is not the benchmark's output
    state.ResumeTiming();
    speed.time(rt, o);
    state.PauseTiming();
    quiet.restore();
    state.ResumeTiming();
  }
  speed.report(state, "goal: at least 5000 game seconds per wall second");
}
BENCHMARK(BM_AutoplayRun120s)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same runs with the bot's keys replayed from a tape of its own run of
// the seed (recorded outside the timing): the game's own speed, the most any
// bot can reach. A replay that does not end as the recorded run did is an error.
void BM_AutoplayReplay120s(benchmark::State& state) {
  AutoplaySpeed speed;
  for (auto _ : state) {
    state.PauseTiming();
    gm::AutoplayOptions o;
    o.seconds = 120;
    o.seed = uint32_t(state.iterations() + 1);
    gm::AutoplayTape recorded, replayed;
    SilencedStdout quiet;
    {
      gm::Runtime bot(gm::RuntimeOptions{});
      o.record = &recorded;
      gm::runAutoplay(bot, o);
    }
    gm::Runtime rt(gm::RuntimeOptions{});
    o.record = &replayed;
    o.replay = &recorded;
    state.ResumeTiming();
    speed.time(rt, o);
    state.PauseTiming();
    quiet.restore();
    if (replayed.summaries != recorded.summaries) {
      state.SkipWithError("the replay played another run than the one recorded");
      return;
    }
    state.ResumeTiming();
  }
  speed.report(state, "the game alone: the autoplay speed of a bot that costs nothing");
}
BENCHMARK(BM_AutoplayReplay120s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
