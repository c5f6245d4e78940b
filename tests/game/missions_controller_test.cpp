// Missions and achievements over the store: hand-out order across restarts,
// per-type progress, and achievement progress restored from the right key.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using MT = MissionsControllerCS::MissionTypes;
using AT = GlobalAchievementControllerCS::GlobalAchievementTypes;

// A content folder with one scene: "Player" with both controllers, and the two lists.
class GoalsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path gives each test its own folder, so lists written by one test are
    // never picked up by another through the per-folder sharing of loaded content.
    dir_ = fs::temp_directory_path() /
           ("gm_goals_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of a run that stopped before TearDown go first, so the test starts from an empty
    // folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "text");
    // Only the scene files are written here. A test must call lists() before start(), since the
    // controllers read both texts when the scene starts.
    write("scenes/build.json", R"({"scenes": [{"name": "Goals", "file": "scenes/goals.json"}]})");
    write("scenes/goals.json", R"({"objects": [{"name": "Player", "components": [
        {"type": "MissionsControllerCS"}, {"type": "GlobalAchievementControllerCS"}]}]})");
  }
  void TearDown() override {
    // The harness goes before the folder it was built on is deleted.
    harness_.reset();
    fs::remove_all(dir_);
  }
  // Binary mode keeps line breaks exactly as given. The temporary stream closes at the end of the
  // statement, so the file is complete before start() reads it.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
  void lists(const std::string& missions, const std::string& achievements) {
    write("text/MissionsList.txt", missions);
    write("text/GlobalAchievementsList.txt", achievements);
  }
  // First start, or a restart over the same stored values (content read again).
  Harness& start() {
    // The harness is kept rather than built anew, because its store holds the values that must
    // outlive the restart.
    if (harness_) harness_->restart();
    else harness_ = std::make_unique<Harness>(dir_);
    harness_->loadScene(0);
    // One frame lets the controllers set themselves up, so tests can look at slots and keys right
    // after start().
    harness_->frames(1);
    return *harness_;
  }
  // Looked up on each call, because start() loads the scene again and a reference kept across it
  // would belong to the earlier component.
  MissionsControllerCS& missions() { return *harness_->component<MissionsControllerCS>("Player"); }
  GlobalAchievementControllerCS& achievements() { return *harness_->component<GlobalAchievementControllerCS>("Player"); }
  KeyValueStore& store() { return harness_->store(); }
  std::vector<int> slots() { return missions().iActiveMissions; }

  fs::path dir_;
  // Null until the first start(), so the accessors above may be used only after it.
  std::unique_ptr<Harness> harness_;
};

// Four missions for three slots: 0, 1 and 2 are handed out at the start and only mission 3 waits.
// The next completion takes 3, the one after that wraps to 0.
const char* kFourMissions = "Jump 1\n1\nJump\nDuck 1\n1\nDuck\nScore 20\n20\nScore\nPlay\n1\nStartGame";
const char* kOneAchievement = "Play\n1\nStartGame";

TEST_F(GoalsFixture, HandsOutMissionsInFileOrderAndWrapsAcrossRestarts) {
  lists(kFourMissions, kOneAchievement);
  start();
  EXPECT_EQ(slots(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(store().getInt("NextMissionIndex"), 3);
  EXPECT_EQ(store().getInt("ActiveMission_2"), 2);

  missions().incrementMissionCount(MT::Jump);  // slot 0 done: takes mission 3
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2}));
  start();  // the hand-out survives a restart
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(missions().progressOf(MT::Jump), 0);  // progress does not

  missions().incrementMissionCount(MT::Duck);  // slot 1 done: the list starts over at 0
  EXPECT_EQ(slots(), (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(store().getInt("NextMissionIndex"), 1);
  start();
  EXPECT_EQ(slots(), (std::vector<int>{3, 0, 2}));
}

TEST_F(GoalsFixture, TwoMissionsOfOneTypeShareTheCounterAndAReplacementRestartsIt) {
  lists("Jump 5\n5\nJump\nJump 10\n10\nJump\nDuck 3\n3\nDuck\nJump 2\n2\nJump", kOneAchievement);
  start();
  // Four jumps leave both jump missions open, at 4 of 5 and 4 of 10.
  for (int i = 0; i < 4; ++i) missions().incrementMissionCount(MT::Jump);
  EXPECT_EQ(slots(), (std::vector<int>{0, 1, 2}));
  EXPECT_NE(missions().missionsText().find("2. Jump 10\n (4/10)"), std::string::npos);

  // The counter belongs to the type, not the slot, so the incoming "Jump 2" also takes "Jump 10"
  // from 5 back to 0.
  missions().incrementMissionCount(MT::Jump);  // 5: the first completes, "Jump 2" comes in
  EXPECT_EQ(slots(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(missions().progressOf(MT::Jump), 0);  // restarted for both jump missions
  EXPECT_EQ(missions().missionsText(), "1. Jump 2\n (0/2)\n\n2. Jump 10\n (0/10)\n\n3. Duck 3\n (0/3)\n\n");
}

TEST_F(GoalsFixture, AnOvershootingIncrementCompletesInTheSameCall) {
  lists(kFourMissions, kOneAchievement);
  start();
  // 25 passes the target of 20 without ever equalling it, so completion has to test for reached or
  // passed. Slot 2 then takes mission 3.
  missions().incrementMissionCount(MT::Score, 25);
  EXPECT_EQ(slots(), (std::vector<int>{0, 1, 3}));
}

TEST_F(GoalsFixture, AOneMissionListFillsEverySlotWithIt) {
  // With a single record the next index wraps to 0 after every hand-out, so the same mission may
  // fill several slots.
  lists("Jump once\n1\nJump", kOneAchievement);
  start();
  EXPECT_EQ(slots(), (std::vector<int>{0, 0, 0}));
  missions().incrementMissionCount(MT::Jump);  // all three complete, mission 0 comes back each time
  EXPECT_EQ(slots(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(store().getInt("NextMissionIndex"), 0);
}

TEST_F(GoalsFixture, ListsWithoutRecordsSwitchTheControllersOff) {
  lists("", "");
  Log::clear();
  start();
  EXPECT_TRUE(Log::contains("No missions found in file"));
  EXPECT_TRUE(Log::contains("No achievements found in file"));
  EXPECT_FALSE(missions().enabled());
  EXPECT_FALSE(achievements().enabled());
  // A switched-off controller can still be called directly, so the increments must cope with
  // having no goals.
  missions().incrementMissionCount(MT::Jump, 5);  // counts nothing, completes nothing
  achievements().incrementAchievementCount(AT::Jump, 5);
  EXPECT_EQ(missions().progressOf(MT::Jump), 0);
  EXPECT_FALSE(store().hasKey("ActiveMission_0"));
  EXPECT_FALSE(store().hasKey("GlobalAchievement_0"));
}

TEST_F(GoalsFixture, AMalformedListStartsWithTheRecordsBeforeTheFault) {
  lists(kFourMissions, kOneAchievement);
  start();
  missions().incrementMissionCount(MT::Jump);  // slot 0 now holds mission 3
  // An update ships a list whose second record is broken: only mission 0 is
  // left. (A second content folder: loaded content is shared per folder.)
  fs::path updated = dir_.string() + "_updated";
  // fs::copy without an overwrite option fails on files that already exist, so an older copy has
  // to go first.
  fs::remove_all(updated);
  fs::copy(dir_, updated, fs::copy_options::recursive);
  std::ofstream(updated / "text/MissionsList.txt", std::ios::binary)
      << "Jump 1\n1\nJump\nDuck 1\none\nDuck\nScore 20\n20\nScore";
  Harness h(updated);
  // The second harness has its own store, so the hand-out state is carried over by hand. This must
  // come before the scene loads, when the controller reads slots 3, 1 and 2.
  for (const char* key : {"NextMissionIndex", "ActiveMission_0", "ActiveMission_1", "ActiveMission_2"})
    h.store().setInt(key, store().getInt(key));
  Log::clear();
  h.loadScene(0);
  h.frames(1);
  auto& m = *h.component<MissionsControllerCS>("Player");
  EXPECT_TRUE(Log::contains("MissionsList: line 5: the target count \"one\" is not a whole number"));
  // The third record is well formed but follows the fault, so it is dropped too and index 0 is the
  // only valid one.
  EXPECT_EQ(m.iTotalMissionCount, 1);
  // Stored indices past the shortened list are replaced, never read outside it.
  EXPECT_EQ(m.iActiveMissions, (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(Log::contains("stored ActiveMission_0 3 is outside"));
  // TearDown removes only dir_, so the copy is deleted here.
  fs::remove_all(updated);
}

TEST_F(GoalsFixture, AFreshStoreWritesEveryAchievementKeyAsZero) {
  lists(kFourMissions, "Jump 10\n10\nJump\nPlay 3\n3\nStartGame");
  start();
  EXPECT_TRUE(store().hasKey("GlobalAchievement_0"));
  EXPECT_EQ(store().getInt("GlobalAchievement_1"), 0);
  EXPECT_EQ(achievements().achievementsText(), "1. Jump 10 (0/10) \n2. Play 3 (0/3) \n");
}

TEST_F(GoalsFixture, AscendingTargetsRestoreProgressFromTheLaterKey) {
  lists(kFourMissions, "Jump 10\n10\nJump\nJump 100\n100\nJump");
  start();
  // Both keys reach 20 in the first run, which completes "Jump 10" and freezes its key. The second
  // key goes on to 40 and 57. Restoring from the first key would fall back to 20 at each restart.
  for (int run = 0; run < 3; ++run) {  // 57 jumps over three runs
    achievements().incrementAchievementCount(AT::Jump, run < 2 ? 20 : 17);
    start();
  }
  EXPECT_EQ(achievements().progressOf(AT::Jump), 57);
  EXPECT_EQ(store().getInt("GlobalAchievement_0"), 20);  // frozen when it was reached
  EXPECT_EQ(store().getInt("GlobalAchievement_1"), 57);
  EXPECT_EQ(achievements().achievementsText(), "1. Jump 10 (Done) \n2. Jump 100 (57/100) \n");
}

TEST_F(GoalsFixture, DescendingTargetsRestartFromTheReachedLaterOne) {
  lists(kFourMissions, "Jump 100\n100\nJump\nJump 10\n10\nJump");
  start();
  // Both keys hold 12 after this call. The next one adds 3 to the open "Jump 100" only, giving 15
  // and 12.
  achievements().incrementAchievementCount(AT::Jump, 12);  // reaches the 10 at 12
  achievements().incrementAchievementCount(AT::Jump, 3);
  EXPECT_EQ(store().getInt("GlobalAchievement_0"), 15);
  EXPECT_EQ(store().getInt("GlobalAchievement_1"), 12);
  start();
  // Both keys are of the jump type and the last one read sets the counter, so the restart gives 12
  // and the 3 jumps after it are lost.
  EXPECT_EQ(achievements().progressOf(AT::Jump), 12);  // the later key wins
  EXPECT_EQ(achievements().achievementsText(), "1. Jump 100 (12/100) \n2. Jump 10 (Done) \n");
}

TEST_F(GoalsFixture, ATallyWritesTheKeysOfItsOwnTypeOnly) {
  lists(kFourMissions, "Jump 10\n10\nJump\nDuck 5\n5\nDuck\nJump 100\n100\nJump");
  start();
  // Jump owns keys 0 and 2, with Duck between them at key 1. The 12 must skip key 1, and the 2
  // ducks must leave both 12s alone.
  achievements().incrementAchievementCount(AT::Jump, 12);
  achievements().incrementAchievementCount(AT::Duck, 2);
  EXPECT_EQ(store().getInt("GlobalAchievement_0"), 12);
  EXPECT_EQ(store().getInt("GlobalAchievement_1"), 2);
  EXPECT_EQ(store().getInt("GlobalAchievement_2"), 12);
  EXPECT_TRUE(achievements().achievements[0].achievementComplete);
  EXPECT_FALSE(achievements().achievements[1].achievementComplete);
}

TEST_F(GoalsFixture, AnOvershootReachesTheAchievementInTheSameCall) {
  lists(kFourMissions, "Score 20\n20\nScore");
  start();
  achievements().incrementAchievementCount(AT::Score, 25);
  EXPECT_TRUE(achievements().achievements[0].achievementComplete);
  // The stored value is the full count of 25, not cut to the target of 20.
  EXPECT_EQ(store().getInt("GlobalAchievement_0"), 25);
}

}  // namespace
}  // namespace gm
