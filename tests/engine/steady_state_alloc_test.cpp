// Steady-state frames allocate nothing: physics queries, contacts, tasks
// and the frame loop reuse their storage.
#include <gtest/gtest.h>

#include "tests/support/alloc_counter_impl.h"
#include "tests/support/steady_scene.h"

namespace gm {
namespace {

TEST(SteadyState, FramesWithCollidersASensorAndATaskAllocateNothing) {
  testing::SteadyScene scene;
  int stepsBefore = scene.mover->stepsSeen;
  int contactsBefore = scene.mover->contacts;
  testing::AllocationCounter::arm();
  for (int i = 0; i < 600; ++i) scene.world.frame(1.0 / 60);
  size_t allocations = testing::AllocationCounter::disarm();
  EXPECT_EQ(allocations, 0u);
  // The scene really did work while counted.
  EXPECT_EQ(scene.mover->stepsSeen - stepsBefore, 500);
  EXPECT_GT(scene.mover->contacts - contactsBefore, 50);
}

}  // namespace
}  // namespace gm
