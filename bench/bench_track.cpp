// Track benchmarks: one physics step along a path (the player's per-step
// cost: three spline evaluations) and preparing one path record from its
// markers (about a million, done once per patch template by prepare-paths).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/track/check_points_main.h"
#include "game/track/path_spline.h"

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

void BM_PreparePathRecord(benchmark::State& state) {
  const std::vector<gm::Vec3> markers = sBendMarkers();
  for (auto _ : state) {
    gm::pathspline::PreparedPath p = gm::pathspline::preparePath(markers);
    benchmark::DoNotOptimize(p.length);
  }
}
BENCHMARK(BM_PreparePathRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
