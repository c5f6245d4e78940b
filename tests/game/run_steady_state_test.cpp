// The run scripts allocate nothing once a run is under way: motion, sensors,
// enemy, camera, sound and the footsteps check, step after step.
#include <gtest/gtest.h>

#include "game/run/in_game_script.h"
#include "game/track/missions_controller.h"
#include "game/ui/hud_controller.h"
#include "platform/headless/harness.h"
#include "tests/game/run_fixture.h"
#include "tests/support/alloc_counter_impl.h"

namespace gm {
namespace {

TEST(RunSteadyState, StepsOfARunAllocateNothing) {
  testing::RunWorld r;
  r.launch();
  for (int i = 0; i < 200; ++i) r.world.frame(0.02);  // warm: clips, voices and task lists settle
  ASSERT_FALSE(r.game->isGamePaused());
  size_t allocations = 0;
  for (int i = 0; i < 100; ++i) {
    gm::testing::AllocationCounter::arm();
    r.world.frame(0.02);
    allocations += gm::testing::AllocationCounter::disarm();
  }
  EXPECT_EQ(allocations, 0u);
}

// Missions complete all through a run: the "DONE!" notice, the HUD's text
// and the save of the next mission reuse their storage.
TEST(RunSteadyState, CompletingMissionsAllocatesNothingOnceWarm) {
  Harness h;
  World& w = h.world();
  GameObject* player = w.createObject("Player");
  auto* game = player->addComponent<InGameScriptCS>();
  game->customMenuEnabled = true;
  game->setEnabled(false);  // the run controller is a stand-in: only the missions count
  auto* missions = player->addComponent<MissionsControllerCS>();
  ASSERT_NE(w.instantiate("HUDMainGroup", {-10000, 0, 0}, Quat{}), nullptr);
  h.frames(1);
  ASSERT_NE(h.component<HUDControllerCS>("HUDMainGroup"), nullptr);
  TextMesh* notice = w.findComponent<TextMesh>("HUDMainGroup/HUDGroup/MissionNotifier/Text_MissionDescription");
  ASSERT_NE(notice, nullptr);
  // One round completes every active mission; the list comes round again
  // every few rounds, so the counted rounds show no text for the first time.
  using MT = MissionsControllerCS::MissionTypes;
  auto round = [&] {
    for (int t = 0; t < MissionsControllerCS::kMissionTypeCount; ++t) missions->incrementMissionCount(MT(t), 1000000);
  };
  for (int i = 0; i < 3 * missions->iTotalMissionCount; ++i) {
    round();
    h.frames(1);
  }
  const int nextBefore = missions->iNextMission;
  size_t allocations = 0;
  for (int i = 0; i < missions->iTotalMissionCount; ++i) {
    gm::testing::AllocationCounter::arm();
    round();
    allocations += gm::testing::AllocationCounter::disarm();
    h.frames(1);
  }
  EXPECT_EQ(allocations, 0u);
  // Every counted round handed out its missions and showed a notice.
  EXPECT_EQ(missions->iNextMission, nextBefore);  // the list came round exactly three times
  EXPECT_EQ(notice->text().rfind("DONE!\n", 0), 0u);
  EXPECT_EQ(h.store().getInt("NextMissionIndex"), missions->iNextMission);
}

}  // namespace
}  // namespace gm
