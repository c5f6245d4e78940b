// The run scripts allocate nothing once a run is under way: motion, sensors,
// enemy, camera, sound and the footsteps check, step after step.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace gm
