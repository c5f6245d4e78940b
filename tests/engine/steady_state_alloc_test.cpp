// Steady-state frames allocate nothing: physics queries, contacts, tasks
// and the frame loop reuse their storage.
#include <gtest/gtest.h>

#include "engine/audio/audio_sink.h"
#include "engine/audio/mixer.h"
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

// A counter is saved every step and a completed mission now and then saves
// two keys more, one a text: each save's entries, keys and texts are built in
// the storage of the saves before.
TEST(SteadyState, SavesOfOneKeyAndOfSeveralAllocateNothingOnceWarm) {
  auto backend = std::make_shared<MemoryBackend>();
  KeyValueStore store(backend);
  // Keys and texts past the small-string buffer, as the game's are.
  auto notice = [](int i) { return std::string(39, 'x') + char('a' + i % 26); };
  auto save = [&](int i, bool mission) {
    store.setInt("AchievementProgress_Distance", i);
    if (mission) store.setInt("NextMissionIndex", i);
    return store.save();
  };
  store.setString("LastMissionNoticeText", notice(0));
  ASSERT_TRUE(save(0, true));  // the first of each size warms the commit
  ASSERT_TRUE(save(1, false));
  size_t allocations = 0;
  for (int i = 2; i < 40; ++i) {
    const bool mission = i % 3 == 0;
    if (mission) store.setString("LastMissionNoticeText", notice(i));  // the store's own copy is not the save's
    testing::AllocationCounter::arm();
    const bool saved = save(i, mission);
    allocations += testing::AllocationCounter::disarm();
    ASSERT_TRUE(saved);
    KeyValueStore reread(backend);
    EXPECT_EQ(reread.getInt("AchievementProgress_Distance"), i);
    EXPECT_EQ(reread.getInt("NextMissionIndex"), i - i % 3);
    EXPECT_EQ(reread.getString("LastMissionNoticeText"), notice(i - i % 3));
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(backend->entries().size(), 3u);
}

// Every pickup plays a sound and the headless sink logs it, for hours: the
// log keeps each clip's name once, whatever its length.
TEST(SteadyState, TheHeadlessSoundLogAllocatesNothingOnceWarm) {
  Mixer mixer(1000, 1);
  HeadlessAudioSink sink(mixer);
  const AudioClip pickup("Sound_CurrencyPickup_Long", std::vector<float>(10, 0.5f), 1000);
  const AudioClip jump("Sound_JumpFromTheGround", std::vector<float>(10, 0.5f), 1000);
  for (int i = 0; i < 10; ++i) mixer.stop(mixer.play(i % 2 ? &pickup : &jump));
  testing::AllocationCounter::arm();
  for (size_t i = 0; i < 2 * HeadlessAudioSink::kKeptEvents; ++i) mixer.stop(mixer.play(i % 2 ? &pickup : &jump));
  size_t allocations = testing::AllocationCounter::disarm();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(sink.count(AudioEvent::Kind::Play, "Sound_CurrencyPickup_Long"), 5u + HeadlessAudioSink::kKeptEvents);
  ASSERT_FALSE(sink.events().empty());
  EXPECT_EQ(sink.events().back().clip, "Sound_CurrencyPickup_Long");
  EXPECT_EQ(sink.events().back().kind, AudioEvent::Kind::Stop);
}

}  // namespace
}  // namespace gm
