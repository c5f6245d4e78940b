// Scenario tests of the track in the game scene: a run over many patches
// (with Ghost, so obstacles do not end it), a seed replaying a run exactly,
// and a pit fall ending the run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/elements_generator.h"
#include "game/track/patches_randomizer.h"
#include "game/track/pits_main_controller.h"
#include "game/track/powerups_main_controller.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

using PowerUps = PowerupsMainControllerCS::PowerUps;

// What a run looked like: the patches met and where the pools' instances are.
struct RunTrace {
  std::vector<std::string> patches;
  std::vector<Vec3> elements;
  float x = 0;
  bool operator==(const RunTrace&) const = default;
};

void startGhostRun(Harness& h) {
  h.frames(2);
  h.component<InGameScriptCS>("Player")->launchGame();
  auto* pu = h.component<PowerupsMainControllerCS>("Player");
  pu->fPowerupTotalDuration[size_t(PowerUps::Ghost)] = 1e6f;
  pu->collectedPowerup(PowerUps::Ghost);
}

RunTrace ghostRun(Harness& h, int seconds) {
  startGhostRun(h);
  RunTrace trace;
  auto* pr = h.component<PatchesRandomizerCS>("Player");
  for (int s = 0; s < seconds; ++s) {
    h.seconds(1);
    const std::string& name = pr->getNextPatch()->sourceTemplate()->name();
    if (trace.patches.empty() || trace.patches.back() != name) trace.patches.push_back(name);
  }
  for (Transform* t : h.world().find("PFHandlesGroup")->transform().children()) trace.elements.push_back(t->position());
  trace.x = h.world().find("Player")->transform().position().x;
  return trace;
}

TEST(TrackRun, PatchesComeAndGoWhileThePoolsStayPut) {
  Harness h;
  h.world().random().setFixedSeed(11);
  h.loadScene(1);
  startGhostRun(h);
  const size_t pooled = h.world().find("PFHandlesGroup")->transform().childCount();
  auto* pr = h.component<PatchesRandomizerCS>("Player");
  auto* game = h.component<InGameScriptCS>("Player");
  Log::clear();
  int maxPatches = 0;
  for (int s = 0; s < 70; ++s) {
    h.seconds(1);
    int live = 0;
    for (GameObject* r : h.world().roots()) live += r->sourceTemplate() && r->name().rfind("Patch_", 0) == 0 && r->activeSelf();
    maxPatches = std::max(maxPatches, live);
    if (game->isEnergyZero()) break;  // a pit ends even a Ghost run
  }
  EXPECT_LE(maxPatches, 3);
  EXPECT_GE(pr->iCurrentPNum, 2);
  EXPECT_EQ(h.world().find("PFHandlesGroup")->transform().childCount(), pooled);
  EXPECT_FALSE(Log::contains("CheckPointsMainCS"));
  EXPECT_FALSE(Log::contains("ElementsGeneratorCS"));
  EXPECT_FALSE(Log::contains("PatchesRandomizerCS"));
}

TEST(TrackRun, OneSeedPlaysTheSameRunAndAnotherSeedAnother) {
  auto play = [](uint32_t seed) {
    Harness h;
    h.world().random().setFixedSeed(seed);
    h.loadScene(1);
    return ghostRun(h, 25);
  };
  const RunTrace first = play(42);
  EXPECT_GE(first.patches.size(), 2u);
  EXPECT_EQ(play(42), first);
  EXPECT_NE(play(43).elements, first.elements);
}

// Over a long run every kind (but the powerups, left out while one is active) of element shows up, and almost no placement has
// to be left out because its pool's next instance still waits ahead.
TEST(TrackRun, EveryKindShowsAndThePoolsOutlastWhatStandsAhead) {
  Harness h;
  h.world().random().setFixedSeed(12);
  h.loadScene(1);
  auto* pr = h.component<PatchesRandomizerCS>("Player");
  std::vector<const ObjectTemplate*> noPits;
  for (const ObjectTemplate* t : pr->patchesPrefabs)
    if (t->name() != "Patch_Pits") noPits.push_back(t);
  pr->patchesPrefabs = noPits;  // a Ghost runner still falls into pits
  startGhostRun(h);
  auto* gen = h.component<ElementsGeneratorCS>("Player");
  std::vector<std::set<std::pair<size_t, float>>> seen(gen->elements.size());
  for (int s = 0; s < 480; ++s) {
    h.seconds(1);
    for (size_t k = 0; k < gen->elements.size(); ++k)
      for (size_t i = 0; i < gen->elements[k].tPrefabHandle.size(); ++i)
        if (float x = gen->elements[k].tPrefabHandle[i]->position().x; x > -999) seen[k].insert({i, x});
  }
  ASSERT_GE(pr->iCurrentPNum, 30);
  for (size_t k = 0; k < seen.size(); ++k)
    if (gen->elements[k].elementType != ElementType::Powerup) {  // none while the Ghost lasts
      EXPECT_GE(seen[k].size(), 5u) << "kind " << k << " (" << gen->obstaclePrefabs.size() << " obstacle kinds first)";
    }
  EXPECT_LE(gen->iPlacementsSkipped * 200, gen->iPlacementsMade)
      << gen->iPlacementsSkipped << " of " << gen->iPlacementsMade << " placements left out";
}

// The patches and the start patch's elements right after a scene load.
RunTrace startOfRun(Harness& h) {
  h.frames(1);
  RunTrace t;
  auto* pr = h.component<PatchesRandomizerCS>("Player");
  t.patches = {pr->getCurrentPatch()->sourceTemplate()->name(), pr->getNextPatch()->sourceTemplate()->name()};
  for (Transform* e : h.world().find("PFHandlesGroup")->transform().children()) t.elements.push_back(e->position());
  return t;
}

TEST(TrackRun, EveryRunInTheProcessStartsFromTheSeedAgain) {
  Harness h;
  h.world().random().setFixedSeed(42);
  h.loadScene(1);
  const RunTrace first = startOfRun(h);
  ghostRun(h, 10);
  h.world().loadSceneNow(1);  // the next run
  EXPECT_EQ(startOfRun(h), first);
}

TEST(TrackRun, FallingIntoAPitEndsTheRunWithinASecondAndAHalf) {
  Harness h;
  h.loadScene(1);
  auto* pr = h.component<PatchesRandomizerCS>("Player");
  const ObjectTemplate* pits = h.runtime().content().findTemplate("Patch_Pits");
  ASSERT_NE(pits, nullptr);
  pr->patchesPrefabs = {pits};  // before the first frame: the start patch has pits
  startGhostRun(h);
  auto* pitsController = h.component<PitsMainControllerCS>("Player");
  auto* game = h.component<InGameScriptCS>("Player");
  int frames = 0;
  while (!pitsController->isFallingInPit() && frames++ < 60 * 20) h.frames(1);
  ASSERT_TRUE(pitsController->isFallingInPit());
  EXPECT_TRUE(Harness::logged("Fell in a Pit"));
  const float x = h.world().find("Player")->transform().position().x;
  EXPECT_NEAR(x, 0.30f * 3000, 60.f);  // the first pit
  const double fell = h.world().time().timeAsDouble();
  while (!game->isEnergyZero() && h.world().time().timeAsDouble() < fell + 3) h.frames(1);
  EXPECT_TRUE(game->isEnergyZero());
  EXPECT_LE(h.world().time().timeAsDouble() - fell, 1.5);
}

// Jumps taken at a spread of points before the first pit: every one either
// lands beyond it or, coming down inside it, is a fall that ends the run;
// none sinks under the track and runs on.
TEST(TrackRun, AJumpThatComesDownInAPitIsAFall) {
  int falls = 0;
  for (float takeoff = 700; takeoff <= 900; takeoff += 12.5f) {
    Harness h;
    h.loadScene(1);
    h.component<PatchesRandomizerCS>("Player")->patchesPrefabs = {h.runtime().content().findTemplate("Patch_Pits")};
    startGhostRun(h);
    auto* ctrl = h.component<ControllerScriptCS>("Player");
    auto* pits = h.component<PitsMainControllerCS>("Player");
    auto* game = h.component<InGameScriptCS>("Player");
    Transform& player = h.world().find("Player")->transform();
    while (player.position().x < takeoff) h.frames(1);
    ctrl->bJumpFlag = true;
    double fell = -1;
    for (int f = 0; f < 60 * 3 && !game->isEnergyZero(); ++f) {
      h.frames(1);
      if (fell < 0 && pits->isFallingInPit()) fell = h.world().time().timeAsDouble();
      if (fell < 0) {
        ASSERT_GT(player.position().y, -3.f) << "sank into the pit unnoticed, jump at x " << takeoff;
      }
    }
    if (fell >= 0) {
      ++falls;
      EXPECT_TRUE(game->isEnergyZero()) << "jump at x " << takeoff;
    } else {
      EXPECT_GT(player.position().x, 940.f) << "jump at x " << takeoff;
    }
  }
  EXPECT_GE(falls, 1);  // some takeoffs do come down inside the pit
}

}  // namespace
}  // namespace gm
