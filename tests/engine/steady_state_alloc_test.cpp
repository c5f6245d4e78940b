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

TEST(SteadyState, SwitchingAnObjectOffAndOnAgainAllocatesNothing) {
  testing::SteadyScene scene(20);
  // A group with colliders below it, as pooled track pieces have.
  GameObject* group = scene.world.createObject("Group");
  for (int i = 0; i < 3; ++i) {
    GameObject* child = scene.world.createObject("Piece", &group->transform());
    child->addComponent<BoxCollider>()->size = {2, 2, 2};
  }
  auto toggle = [&] {
    group->setActive(false);
    scene.world.frame(1.0 / 60);
    group->setActive(true);
    scene.world.frame(1.0 / 60);
  };
  toggle();  // first use sizes the lists
  testing::AllocationCounter::arm();
  for (int i = 0; i < 50; ++i) toggle();
  size_t allocations = testing::AllocationCounter::disarm();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(scene.physics.colliderCount(), 20u + 1 + 3) << "the pieces are back in the physics world";
}

}  // namespace
}  // namespace gm
