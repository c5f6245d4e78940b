// Track benchmarks: one physics step along a path (the player's per-step
// cost: three spline evaluations), the element generator's way-through
// checks over a patch fill, preparing one path record from its markers
// (about a million spline points, done once per patch template by
// prepare-paths) and building a patch template from its JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/path_spline.h"
#include "game/track/powerups_main_controller.h"
#include "platform/headless/runtime.h"

namespace {

// Markers of an S-bend like the game's, every 150 units along x.
std::vector<gm::Vec3> sBendMarkers() {
  std::vector<gm::Vec3> m;
  for (int i = 0; i <= 20; ++i) {
    const float x = 150.f * float(i);
    const float w = 2 * 3.14159265f * x / 3000.f;
    m.push_back({x, 0, 130.f * (std::sin(w) - 0.5f * std::sin(2 * w))});
  }
  return m;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_SetNextMidPointandRotation(benchmark::State& state) {
  const gm::pathspline::PreparedPath path = gm::pathspline::preparePath(sBendMarkers());
  gm::CheckPointsMainCS checkpoints;
  checkpoints.CPPositions = path.points;
  gm::CheckPointsMainCS::fPathLength = path.length;
  float distance = 50;
  const float speed = 3;  // the starting speed, per step
  for (auto _ : state) {
    distance = checkpoints.SetNextMidPointandRotation(distance, speed);
    // Stay on this path: a patch change needs the rest of the track.
    if (distance + speed >= path.length) distance = 0;
    benchmark::DoNotOptimize(checkpoints.Current_MidPoint);
    benchmark::DoNotOptimize(checkpoints.CurrentAngle);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetNextMidPointandRotation);

// The game scene's track with the runner carried from patch end to patch end
// as a ghost, so nothing stops it: every patch is filled as in a run.
struct CarriedRun {
  std::unique_ptr<gm::Runtime> rt;
  gm::ControllerScriptCS* ctrl = nullptr;
  gm::ElementsGeneratorCS* gen = nullptr;

  explicit CarriedRun(uint32_t seed) {
    gm::RuntimeOptions o;
    o.renderAudio = false;
    rt = std::make_unique<gm::Runtime>(o);
    rt->world().random().setFixedSeed(seed);
    rt->start(rt->world().sceneIndex("Scene_1"));
    frames(2);
    ctrl = rt->world().findComponent<gm::ControllerScriptCS>("Player");
    gen = rt->world().findComponent<gm::ElementsGeneratorCS>("Player");
    auto* game = rt->world().findComponent<gm::InGameScriptCS>("Player");
    auto* powerups = rt->world().findComponent<gm::PowerupsMainControllerCS>("Player");
    if (!ctrl || !gen || !game || !powerups) return;
    game->launchGame();
    using PowerUps = gm::PowerupsMainControllerCS::PowerUps;
    powerups->fPowerupTotalDuration[size_t(PowerUps::Ghost)] = 1e9f;
    powerups->collectedPowerup(PowerUps::Ghost);
    frames(60);
  }
  bool ready() const { return ctrl && gen; }
  void frames(int n) {
    for (int i = 0; i < n || (gen && gen->iFillsUnderWay > 0 && i < 100 * 60); ++i) rt->frame(1.0 / 60);
  }
  // To the end of the patch, then on until the next patch's fill is done.
  void nextPatch() {
    ctrl->fCurrentDistanceOnPath = gm::CheckPointsMainCS::fPathLength - 0.5f;
    frames(60);
  }
};

// What the checks that keep a way through cost over one patch fill; their
// share of a fixed step when spread over the steps the runner takes to cross
// a patch at the top speed (3000 units at 230 a second), against the step's
// 2 us; and the most they take in any one step (a fill places one group a
// step), which is what a frame feels.
void BM_WayThroughChecksPerPatchFill(benchmark::State& state) {
  CarriedRun run(7);
  if (!run.ready()) {
    state.SkipWithError("\"Scene_1\" has no \"Player\" with the run and track components");
    return;
  }
  std::vector<double> perFill, worstStep;
  int checks = 0;
  for (auto _ : state) {
    gm::ElementsGeneratorCS::CheckCost cost;
    run.gen->checkCost = &cost;
    run.nextPatch();
    run.gen->checkCost = nullptr;
    state.SetIterationTime(cost.seconds);
    perFill.push_back(cost.seconds);
    worstStep.push_back(cost.worstStepSeconds);
    checks += cost.checks;
  }
  constexpr double kStepsAPatch = 3000.0 / 230.0 / 0.02;
  const double fill = median(perFill);
  state.counters["median_us_per_fill"] = fill * 1e6;
  state.counters["checks_per_fill"] = double(checks) / double(perFill.size());
  state.counters["share_of_2us_step"] = fill / kStepsAPatch / 2e-6;
  state.counters["median_worst_step_us"] = median(worstStep) * 1e6;
  state.counters["worst_step_us"] = *std::max_element(worstStep.begin(), worstStep.end()) * 1e6;
  state.SetLabel("goals: share_of_2us_step at most 0.1; worst_step_us at most 500 (a 30th of a 60 fps frame)");
}
BENCHMARK(BM_WayThroughChecksPerPatchFill)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_PreparePathRecord(benchmark::State& state) {
  const std::vector<gm::Vec3> markers = sBendMarkers();
  for (auto _ : state) {
    gm::pathspline::PreparedPath p = gm::pathspline::preparePath(markers);
    benchmark::DoNotOptimize(p.length);
  }
  state.SetLabel("goal: at most 20 ms a record");
}
BENCHMARK(BM_PreparePathRecord)->Unit(benchmark::kMillisecond);

// Apart, so that a profile can tell building from destroying.
[[gnu::noinline]] gm::GameObject* buildFromJson(const gm::ObjectTemplate& t, gm::World& world) {
  return t.build(world, nullptr);
}

// A patch template built from its JSON into a world that never starts, as
// the warm-up builds each template's spare (the meshes come from the cache).
void BM_BuildPatchTemplate(benchmark::State& state) {
  gm::RuntimeOptions o;
  o.renderAudio = false;
  gm::Runtime rt(o);
  const gm::ObjectTemplate* patch = rt.content().findTemplate("Patch_SBend");
  if (!patch) {
    state.SkipWithError("no template \"Patch_SBend\"");
    return;
  }
  gm::World scratch;
  scratch.destroy(patch->build(scratch, nullptr));  // the meshes made once
  for (auto _ : state) {
    gm::GameObject* built = buildFromJson(*patch, scratch);
    state.PauseTiming();
    scratch.destroy(built);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildPatchTemplate)->Unit(benchmark::kMicrosecond);  // no goal of its own: compared before and after

}  // namespace

BENCHMARK_MAIN();
