// The patch window (three live patches, removal 100 past a boundary), the
// covered distance, bad template lists, and the pit fall's energy drain.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "game/run/in_game_script.h"
#include "game/track/check_points_main.h"
#include "game/track/patches_randomizer.h"
#include "game/track/pits_main_controller.h"
#include "track_fixture.h"

namespace gm {
namespace {

// Patches in play: a patch left behind is switched off and kept for reuse.
int livePatches(World& w) {
  int n = 0;
  // rfind with position 0 can match only at the start of the name, so this is a prefix test. Only
  // roots are looked at.
  for (GameObject* r : w.roots())
    if (r->name().rfind("Patch_", 0) == 0 && !r->isDestroyed() && r->activeSelf()) ++n;
  return n;
}

// Patch changes follow the distance stepped along the path, while removal follows the player's
// position. The two helpers therefore drive them separately, and finishPatch alone leaves the
// player where it was.
struct PatchWindow : ::testing::Test {
  test::TrackWorld tw;
  // The path is 2900 long although patches start 3000 apart, so a sum of path lengths can't be
  // mistaken for a sum of patch spacings.
  std::unique_ptr<test::CodeTemplate> straight = test::patchTemplate("Patch_A", {.length = 2900});
  InGameScriptCS* game = nullptr;
  CheckPointsMainCS* cp = nullptr;
  PatchesRandomizerCS* pr = nullptr;

  void SetUp() override {
    game = tw.add<InGameScriptCS>();
    cp = tw.add<CheckPointsMainCS>();
    pr = tw.add<PatchesRandomizerCS>();
    // The list has to be filled before the first frame, which builds the starting patches from it.
    pr->patchesPrefabs = {straight.get()};
    tw.frames(1);
    game->bGamePaused = false;  // running
  }
  // The player reaches the end of the current path.
  void finishPatch() { cp->SetNextMidPointandRotation(CheckPointsMainCS::fPathLength - 1, 1); }
  // Removal is decided during a frame, so moving the player shows no effect until one has run.
  void movePlayerTo(float x) {
    tw.player->transform().setPosition({x, 0, 0});
    tw.frames(1);
  }
};

TEST_F(PatchWindow, FollowsThePlayerAsTheTableSays) {
  struct Row {
    const char* moment;
    float previousX, currentX, nextX;  // -1: destroyed
    int pnum, live;
  };
  auto expectRow = [&](const Row& r) {
    SCOPED_TRACE(r.moment);
    EXPECT_EQ(pr->iCurrentPNum, r.pnum);
    EXPECT_EQ(livePatches(tw.world), r.live);
    if (r.previousX < 0) EXPECT_EQ(pr->goPreviousPatch, nullptr);
    else EXPECT_FLOAT_EQ(pr->goPreviousPatch->transform().position().x, r.previousX);
    EXPECT_FLOAT_EQ(pr->getCurrentPatch()->transform().position().x, r.currentX);
    EXPECT_FLOAT_EQ(pr->getNextPatch()->transform().position().x, r.nextX);
  };
  // At the start the previous and the current patch are the same object at 0, which is why three
  // pointers go with only two live patches.
  expectRow({"after start", 0, 0, 3000, 1, 2});
  EXPECT_EQ(pr->goPreviousPatch, pr->getCurrentPatch());
  finishPatch();
  tw.frames(1);
  expectRow({"patch 0 finished", 0, 3000, 6000, 1, 3});
  movePlayerTo(3100);  // not yet past the line
  expectRow({"at 3100", 0, 3000, 6000, 1, 3});
  // The limit is 3000 * iCurrentPNum + 100 and must be exceeded: with number 1, 3100 keeps the
  // patch and 3100.5 removes it. The number goes up on the removal, not on the patch change, so
  // the next limit is 6100.
  movePlayerTo(3100.5f);
  expectRow({"past 3100", -1, 3000, 6000, 2, 2});
  finishPatch();
  tw.frames(1);
  expectRow({"patch 1 finished", 3000, 6000, 9000, 2, 3});
  movePlayerTo(6101);
  expectRow({"past 6100", -1, 6000, 9000, 3, 2});
  // For n = 3 the player goes to 9101, just past 9100, and the next patch must stand at 12000.
  for (int n = 3; n <= 5; ++n) {
    finishPatch();
    movePlayerTo(3000.f * float(n) + 101);
    EXPECT_FLOAT_EQ(pr->getNextPatch()->transform().position().x, 3000.f * float(n + 1)) << "change " << n;
  }
}

TEST_F(PatchWindow, CoveredDistanceAddsTheCompletedPathLengthsWhateverThePlayersX) {
  finishPatch();
  finishPatch();
  EXPECT_FLOAT_EQ(pr->getCoveredDistance(), 2900.f + 2900.f);
  EXPECT_EQ(tw.player->transform().position().x, 0.f);
}

TEST_F(PatchWindow, APatchLeftBehindIsReusedWhenItsTemplateComesAgain) {
  GameObject* first = pr->getCurrentPatch();
  finishPatch();
  movePlayerTo(3500);  // the first patch is left behind
  EXPECT_FALSE(first->activeSelf());
  // Counted after the first patch was left behind, so only what the following patch change creates
  // could alter it.
  const size_t objects = tw.world.objectCount();
  finishPatch();  // the next patch comes from the one template: the spare one
  EXPECT_EQ(pr->getNextPatch(), first);
  EXPECT_TRUE(first->activeSelf());
  EXPECT_FLOAT_EQ(first->transform().position().x, 3000.f * 3);  // patch k starts at 3000 k
  EXPECT_EQ(tw.world.objectCount(), objects) << "no new objects once a spare exists";
}

TEST_F(PatchWindow, ASpareOfEachTemplateIsMadeAheadSoAPatchChangeBuildsNothing) {
  // The first frame in SetUp has already run, so this count includes the spare.
  const size_t objects = tw.world.objectCount();
  finishPatch();  // both live patches use the one template: the next is the spare
  tw.frames(1);
  EXPECT_EQ(livePatches(tw.world), 3);
  EXPECT_EQ(tw.world.objectCount(), objects);
  for (GameObject* patch : {pr->goPreviousPatch, pr->getCurrentPatch(), pr->getNextPatch()})
    EXPECT_GT(patch->transform().position().y, -1.f) << "a spare is placed on the track, not left out of sight";
}

TEST_F(PatchWindow, NothingIsRemovedWhilePaused) {
  game->bGamePaused = true;
  finishPatch();
  movePlayerTo(3500);
  EXPECT_EQ(livePatches(tw.world), 3);
  game->bGamePaused = false;
  // The player stands at the same spot as before. Removal compares the position in each running
  // frame, so a limit passed during a pause still counts afterwards.
  movePlayerTo(3500);
  EXPECT_EQ(livePatches(tw.world), 2);
}

TEST(PatchTemplates, OneTemplateMakesEveryPatchAndAnEmptyListIsReported) {
  test::TrackWorld tw;
  auto only = test::patchTemplate("Patch_Only");
  auto* cp = tw.add<CheckPointsMainCS>();
  auto* pr = tw.add<PatchesRandomizerCS>();
  pr->patchesPrefabs = {only.get()};
  tw.frames(1);
  // 2999 + 3 goes past the end of a 3000 path, so each call changes the patch once.
  for (int i = 0; i < 4; ++i) cp->SetNextMidPointandRotation(2999, 3);
  EXPECT_EQ(pr->getNextPatch()->sourceTemplate(), only.get());
  EXPECT_EQ(pr->getCurrentPatch()->sourceTemplate(), only.get());

  test::TrackWorld empty;
  auto* cp2 = empty.add<CheckPointsMainCS>();
  auto* pr2 = empty.add<PatchesRandomizerCS>();
  Log::clear();
  empty.frames(2);
  EXPECT_TRUE(Log::contains("patchesPrefabs is empty"));
  EXPECT_EQ(pr2->getCurrentPatch(), nullptr);
  // Without a path there is no end to reach, so the step is a plain sum: 10 + 2.
  EXPECT_FLOAT_EQ(cp2->SetNextMidPointandRotation(10, 2), 12.f);  // the game goes on
}

// --- pits ------------------------------------------------------------------------

struct PitFall : ::testing::Test {
  test::TrackWorld tw;
  InGameScriptCS* game = nullptr;
  PitsMainControllerCS* pits = nullptr;

  void SetUp() override {
    game = tw.add<InGameScriptCS>();
    pits = tw.add<PitsMainControllerCS>();
    tw.frames(1);
    game->bGamePaused = false;  // running
  }
};

TEST_F(PitFall, IsMarkedOnceWithItsLogLine) {
  EXPECT_FALSE(pits->isFallingInPit());
  Log::clear();
  pits->setPitValues();
  pits->setPitValues();  // asked again while the death scene holds the character
  EXPECT_TRUE(pits->isFallingInPit());
  int lines = 0;
  // Each matching line adds 1, so a second report from the repeated call would make the count 2.
  for (auto& l : Log::lines()) lines += l.find("Fell in a Pit") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// The drain needs both a marked fall and a running game; each half of the test withholds one of
// them.
TEST_F(PitFall, DrainsNothingBeforeTheFallOrWhilePaused) {
  tw.frames(30);
  EXPECT_EQ(game->getCurrentEnergy(), 100);
  pits->setPitValues();
  game->bGamePaused = true;
  tw.frames(120);
  EXPECT_EQ(game->getCurrentEnergy(), 100);
}

class PitFallRate : public PitFall, public ::testing::WithParamInterface<double> {};

TEST_P(PitFallRate, EndsTheRunInAboutOneSecondAtAnyFrameRate) {
  const double frame = 1.0 / GetParam();
  pits->setPitValues();
  const double start = tw.world.time().timeAsDouble();
  // The guard ends the loop if the energy never runs out. Even at 500 frames a second, 10000
  // frames are 20 s, so the upper time limit below then fails instead of the test hanging.
  int guard = 0;
  while (!game->isEnergyZero() && guard++ < 10000) tw.world.frame(frame);
  const double took = tw.world.time().timeAsDouble() - start;
  // At 4 frames a second a frame lasts 0.25 s, and the end can be seen only at a frame's end. The
  // upper limit leaves room for that overshoot.
  EXPECT_LE(took, 1.5);
  EXPECT_GE(took, 0.9);
}

// Test names may not contain a dot, so the rate is cut to an int: 144.0 gives At144Fps. Rates
// sharing a whole part would get the same name, which gtest rejects.
INSTANTIATE_TEST_SUITE_P(FramesPerSecond, PitFallRate, ::testing::Values(4.0, 30.0, 60.0, 144.0, 500.0),
                         [](const auto& info) { return "At" + std::to_string(int(info.param)) + "Fps"; });

TEST(PitDrain, TakesWholeUnitsAndCarriesTheRest) {
  PitsMainControllerCS pits;
  int total = 0;
  // At 100 units a second each call is due about 1.67 units but returns an int. Dropping the
  // fraction every time would total only 60; carrying it over gives about 100, with 1 allowed for
  // float rounding.
  for (int i = 0; i < 60; ++i) total += pits.pitEnergyDrain(1.f / 60.f);
  EXPECT_NEAR(total, 100, 1);
  // A negative time step must not hand energy back.
  EXPECT_EQ(pits.pitEnergyDrain(-1.f), 0);
}

}  // namespace
}  // namespace gm
