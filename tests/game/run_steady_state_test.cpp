// The run scripts allocate nothing once a run is under way: motion, sensors,
// enemy, camera, sound and the footsteps check, step after step.
#include <gtest/gtest.h>

#include "engine/ui/text_mesh.h"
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
  HUDControllerCS* hud = h.component<HUDControllerCS>("HUDMainGroup");
  ASSERT_NE(hud, nullptr);
  TextMesh* notice = w.findComponent<TextMesh>("HUDMainGroup/HUDGroup/MissionNotifier/Text_MissionDescription");
  ASSERT_NE(notice, nullptr);
  // One mission at a time, each notice shown to its end, as in a run; the
  // list comes round again, so the counted ones show no text for the first time.
  auto completeOne = [&](int slot) {
    missions->markMissionComplete(slot);
    return hud->missionDropDownState == 0;  // the notice is on its way down
  };
  auto showNotice = [&] {
    for (int frames = 0; hud->missionDropDownState != -1 && frames < 600; ++frames) h.frames(1);
  };
  const int total = missions->iTotalMissionCount;
  for (int i = 0; i < total; ++i) {
    completeOne(i % 3);
    showNotice();
  }
  const int nextBefore = missions->iNextMission;
  size_t allocations = 0;
  int shown = 0;
  for (int i = 0; i < total; ++i) {
    gm::testing::AllocationCounter::arm();
    const bool started = completeOne(i % 3);
    allocations += gm::testing::AllocationCounter::disarm();
    shown += started;
    showNotice();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(shown, total);
  EXPECT_EQ(missions->iNextMission, nextBefore);  // the list came round once
  EXPECT_EQ(notice->text().rfind("DONE!\n", 0), 0u);
  EXPECT_EQ(h.store().getInt("NextMissionIndex"), missions->iNextMission);
}

}  // namespace
}  // namespace gm
