// Steady-state frames allocate nothing: physics queries, contacts, tasks
// and the frame loop reuse their storage.
#include <gtest/gtest.h>

#include "engine/store/key_value_store.h"
#include "engine/store/memory_backend.h"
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

// A task started now and then (a notice, a fill) ends after a few steps;
// its frame and its record are reused by the next one.
class NoticeStarter : public Component {
  GM_COMPONENT(NoticeStarter)
 public:
  int finished = 0;
  void fixedUpdate() override {
    if (world().scheduler().stepCounter() % 5 != 0) return;
    startTask([](NoticeStarter& self, int steps) -> Task {
      for (int i = 0; i < steps; ++i) co_await nextFixedStep();
      ++self.finished;
    }(*this, 3));
  }
};

TEST(SteadyState, TasksStartedAgainAndAgainAllocateNothingOnceWarm) {
  testing::SteadyScene scene(20);
  auto* starter = scene.world.createObject("Notices")->addComponent<NoticeStarter>();
  for (int i = 0; i < 60; ++i) scene.world.frame(0.02);
  const int before = starter->finished;
  testing::AllocationCounter::arm();
  for (int i = 0; i < 200; ++i) scene.world.frame(0.02);
  size_t allocations = testing::AllocationCounter::disarm();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(starter->finished - before, 40);
}

// Counters change every step and the game saves now and then: a key
// changed again after a save is still saved, without a new allocation.
TEST(SteadyState, ACounterChangedAgainAfterEverySaveAllocatesNothing) {
  auto backend = std::make_shared<MemoryBackend>();
  KeyValueStore store(backend);
  store.setInt("coins", 0);
  store.setString("name", "first");
  ASSERT_TRUE(store.save());
  size_t allocations = 0;
  for (int i = 1; i <= 20; ++i) {
    testing::AllocationCounter::arm();
    store.setInt("coins", i);
    allocations += testing::AllocationCounter::disarm();
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(KeyValueStore(backend).getInt("coins"), i);
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(KeyValueStore(backend).getString("name"), "first");
}

}  // namespace
}  // namespace gm
