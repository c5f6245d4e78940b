// The generator's fills of later patches allocate nothing once a run is warm:
// its way-through checks keep their boxes, cells, walk marks and search room
// from fill to fill.
#include <gtest/gtest.h>

#include <memory>

#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/powerups_main_controller.h"
#include "platform/headless/runtime.h"
#include "tests/support/alloc_counter.h"

namespace gm {
namespace {

// The game scene with a ghost runner carried from patch end to patch end, so
// every patch is filled as in a run and nothing ends it.
struct CarriedRun {
  std::unique_ptr<Runtime> rt;
  ControllerScriptCS* ctrl = nullptr;
  ElementsGeneratorCS* gen = nullptr;

  CarriedRun() {
    RuntimeOptions o;
    o.renderAudio = false;
    rt = std::make_unique<Runtime>(o);
    rt->world().random().setFixedSeed(3);
    rt->start(rt->world().sceneIndex("Scene_1"));
    for (int i = 0; i < 2; ++i) rt->frame(1.0 / 60);
    ctrl = rt->world().findComponent<ControllerScriptCS>("Player");
    gen = rt->world().findComponent<ElementsGeneratorCS>("Player");
    auto* game = rt->world().findComponent<InGameScriptCS>("Player");
    auto* powerups = rt->world().findComponent<PowerupsMainControllerCS>("Player");
    if (!ctrl || !gen || !game || !powerups) return;
    game->launchGame();
    using PowerUps = PowerupsMainControllerCS::PowerUps;
    powerups->fPowerupTotalDuration[size_t(PowerUps::Ghost)] = 1e9f;
    powerups->collectedPowerup(PowerUps::Ghost);
    for (int i = 0; i < 60; ++i) rt->frame(1.0 / 60);
  }

  // Carries the runner over the patch end; returns the allocations made in
  // the frames of the next patch's fill after the one that started it (the
  // patch change itself may build a patch) and before the one it ends in
  // (the scheduler keeps the ended task's record).
  size_t nextPatchFill() {
    ctrl->fCurrentDistanceOnPath = CheckPointsMainCS::fPathLength - 0.5f;
    int frames = 0;
    while (gen->iFillsUnderWay == 0 && frames++ < 60) rt->frame(1.0 / 60);
    size_t allocations = 0;
    while (gen->iFillsUnderWay > 0 && frames++ < 6000) {
      testing::AllocationCounter::arm();
      rt->frame(1.0 / 60);
      const size_t made = testing::AllocationCounter::disarm();
      if (gen->iFillsUnderWay > 0) allocations += made;
    }
    return allocations;
  }
};

TEST(TrackFillSteadyState, FillsOfAWarmRunAllocateNothing) {
  CarriedRun run;
  ASSERT_TRUE(run.ctrl && run.gen) << "\"Scene_1\" has no \"Player\" with the run and track components";
  for (int i = 0; i < 6; ++i) run.nextPatchFill();
  const int checksBefore = run.gen->iPlacementsMade + run.gen->iPlacementsRefused;
  size_t allocations = 0;
  for (int i = 0; i < 16; ++i) allocations += run.nextPatchFill();
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(run.gen->iPlacementsMade + run.gen->iPlacementsRefused, checksBefore + 100) << "the fills placed elements";
}

}  // namespace
}  // namespace gm
