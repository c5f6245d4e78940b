// The elements generator: pools, the choice of a kind (largest scaled draw,
// the forced powerup), the placement of each kind of group, and bad templates.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/ui/mesh_renderer.h"
#include "game/track/elements_generator.h"
#include "game/track/obstacle_script.h"
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "track_fixture.h"

namespace gm {
namespace {

using PowerUps = PowerupsMainControllerCS::PowerUps;

// A box collider (centre height, height) makes it a real obstacle: a duck
// bar high up, a hurdle low down.
struct ObstacleBox {
  // A height of 0, the default, means no box: obstacle() then adds neither the collider nor layer
  // 10. The width runs across the track, along z.
  float centreY = 0, height = 0, width = 14;
};

// Returns a template that runs the lambda once for each instance built from it. The lambda
// captures by value because it outlives this call's arguments. With withData false the object
// lacks its ObstacleScriptCS, which is how a bad template is made.
std::unique_ptr<test::CodeTemplate> obstacle(const std::string& name, ElementType type, int frequency, bool withData = true,
                                             ObstacleBox box = {}) {
  return std::make_unique<test::CodeTemplate>(name, [=](World& w, Transform* parent) {
    GameObject* o = w.newObject(name, parent);
    if (withData) {
      auto* data = o->addComponent<ObstacleScriptCS>();
      data->obstacleAreaType = type;
      data->frequency = frequency;
    }
    if (box.height > 0) {
      o->setLayer(10);
      auto* c = o->addComponent<BoxCollider>();
      c->center = {0, box.centreY, 0};
      // The box is 2 long along the path (x) and box.width across it (z). A centreY of half the
      // height stands it on the ground; a larger one leaves a gap beneath.
      c->size = {2, box.height, box.width};
    }
    return o;
  });
}

std::unique_ptr<test::CodeTemplate> pickup(const std::string& name, PowerUps type, int frequency) {
  return std::make_unique<test::CodeTemplate>(name, [=](World& w, Transform* parent) {
    GameObject* o = w.newObject(name, parent);
    auto* data = o->addComponent<PowerupScriptCS>();
    data->powerupType = type;
    data->frequency = frequency;
    data->setEnabled(false);  // the generator switches it on
    return o;
  });
}

// What build() turns into templates. The generator numbers its kinds in the same order: obstacles
// first, then powerups, then the currency last.
struct Kinds {
  std::vector<std::tuple<ElementType, int, bool>> obstacles;  // type, frequency, has data
  std::vector<int> powerupFrequencies;                       // Magnetism, Ghost, ...
  int currencyFrequency = 1;
};

struct ElementsFixture : ::testing::Test {
  test::TrackWorld tw;
  // Owns the templates. The prefab lists hold raw pointers, which stay valid when this vector
  // grows because only the unique_ptrs move, not the templates.
  std::vector<std::unique_ptr<test::CodeTemplate>> templates;
  // These four are null until build() has run, so each test calls it before touching them. The
  // components belong to the player object in tw.
  CheckPointsMainCS* cp = nullptr;
  PatchesRandomizerCS* pr = nullptr;
  ElementsGeneratorCS* gen = nullptr;
  PowerupsMainControllerCS* pu = nullptr;

  // Sets up the whole track and runs one frame. The handles group and all prefab lists must be in
  // place before that frame, because the generator makes its pools from them when it starts. The
  // ground is at 2 by default, so a height taken from the ground differs from a plain 0.
  void build(const Kinds& k, test::PatchOptions patch = {.groundY = 2}) {
    tw.world.createObject("PFHandlesGroup");
    templates.push_back(test::patchTemplate("Patch_Test", patch));
    cp = tw.add<CheckPointsMainCS>();
    pr = tw.add<PatchesRandomizerCS>();
    pr->patchesPrefabs = {templates.back().get()};
    pu = tw.add<PowerupsMainControllerCS>();
    gen = tw.add<ElementsGeneratorCS>();
    int i = 0;
    for (auto& [type, f, data] : k.obstacles) {
      templates.push_back(obstacle("Obstacle_" + std::to_string(i++), type, f, data));
      gen->obstaclePrefabs.push_back(templates.back().get());
    }
    for (size_t p = 0; p < k.powerupFrequencies.size(); ++p) {
      // Alternates between the first two powerup types, so any number of frequencies can be given
      // without reaching Currency.
      templates.push_back(pickup("Powerup_" + std::to_string(p), PowerUps(p % 2), k.powerupFrequencies[p]));
      gen->powerupPrefabs.push_back(templates.back().get());
    }
    templates.push_back(pickup("Currency", PowerUps::Currency, k.currencyFrequency));
    gen->currencyPrefab = templates.back().get();
    // This frame runs the starts: the pools are made and the fill of the start patch is requested.
    // Tests that need an empty track therefore call clearTrack() first.
    tw.frames(1);
  }
  int index(int obstacle) const { return obstacle; }
  // Powerups follow the obstacles. With kTypical's two obstacles, powerup 0 is element 2 and the
  // currency, after two powerups, is element 4.
  int powerupIndex(int p) const { return gen->iObstacleCount + p; }
  int currencyIndex() const { return gen->iObstacleCount + gen->iPowerupCount; }
  // Every pool instance back to where the pools start.
  void clearTrack() {
    // Moving instances far behind the runner also frees them for reuse, since one still ahead of
    // the runner is not taken again.
    for (auto& e : gen->elements)
      for (Transform* t : e.tPrefabHandle) t->setPosition({-1000, 0, 0});
  }
  std::vector<Vec3> placed(int kind) const {
    std::vector<Vec3> out;
    // Matches clearTrack(), which parks instances at x = -1000; the limit of -999 leaves room for
    // rounding. Without a clearTrack() beforehand, the result includes what the start patch's fill
    // placed.
    for (Transform* t : gen->elements[size_t(kind)].tPrefabHandle)
      if (t->position().x > -999) out.push_back(t->position());
    return out;
  }
  // A fill is spread over fixed steps, so it needs time to finish: 60 steps of 0.02 s are 1.2 s of
  // game time.
  void drainFills(int steps = 60) { tw.steps(steps); }
};

// Gives five kinds: 0 is single-lane, 1 is multi-lane, 2 and 3 are powerups, 4 is the currency.
const Kinds kTypical{{{ElementType::SingleLaneObstacle, 3, true}, {ElementType::MultiLaneObstacle, 2, true}}, {1, 1}, 5};

TEST_F(ElementsFixture, PoolsAreMadeOnceAndSizedByFrequency) {
  build(kTypical);
  ASSERT_EQ(gen->iTotalCount, 5);
  EXPECT_EQ(gen->elements[0].tPrefabHandle.size(), 13u);  // 4 x 3 + 1
  EXPECT_EQ(gen->elements[1].tPrefabHandle.size(), 9u);   // 4 x 2 + 1
  EXPECT_EQ(gen->elements[2].tPrefabHandle.size(), 2u);   // 1 + 1
  EXPECT_EQ(gen->elements[4].tPrefabHandle.size(), 56u);  // 11 x 5 + 1
  EXPECT_EQ(gen->elements[2].elementType, ElementType::Powerup);
  EXPECT_EQ(gen->elements[4].elementType, ElementType::Currency);
  GameObject* group = tw.world.find("PFHandlesGroup");
  const size_t pooled = group->transform().childCount();
  EXPECT_EQ(pooled, 13u + 9u + 2u + 2u + 56u);
  // pickup() builds its component disabled, so finding it enabled shows that the generator
  // switched it on.
  EXPECT_TRUE(gen->elements[4].tPrefabHandle[0]->gameObject().getComponent<PowerupScriptCS>()->enabled());
  // Filling later patches moves pool instances; it never makes new ones.
  const size_t objects = tw.world.objectCount();
  for (int i = 0; i < 3; ++i) {
    gen->generateElements();
    drainFills();
  }
  EXPECT_EQ(group->transform().childCount(), pooled);
  EXPECT_EQ(tw.world.objectCount(), objects);
}

TEST_F(ElementsFixture, WithEveryDrawZeroTheFirstObstacleIsChosen) {
  // A draw scaled by a frequency of 0 is 0 whatever the random number, so all three kinds tie, and
  // the tie must go to the lowest index.
  build({{{ElementType::MultiLaneObstacle, 0, true}, {ElementType::SingleLaneObstacle, 0, true}}, {0}, 0});
  gen->bPowerupPlaced = false;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(gen->getRandomElement(), 0);
}

TEST_F(ElementsFixture, AZeroFrequencyKindIsNeverChosenBesideOthers) {
  build({{{ElementType::SingleLaneObstacle, 2, true}, {ElementType::SingleLaneObstacle, 0, true}}, {}, 1});
  std::set<int> chosen;
  for (int i = 0; i < 500; ++i) chosen.insert(gen->getRandomElement());
  // There are no powerups here, so index 2 is the currency. Over 500 draws both kinds with a
  // frequency above 0 are expected to turn up.
  EXPECT_EQ(chosen, (std::set<int>{0, 2}));
}

TEST_F(ElementsFixture, PowerupsAreLeftOutWhileOneIsActiveOrOneWasPlaced) {
  build(kTypical);
  // Keeps the count below the level that forces a powerup, so only the ordinary draw is examined.
  gen->iLastPowerupGenerated = 0;
  gen->bPowerupPlaced = false;
  pu->activatePowerUp(PowerUps::Magnetism);
  auto isPowerup = [&](int e) { return gen->elements[size_t(e)].elementType == ElementType::Powerup; };
  int powerups = 0;
  for (int i = 0; i < 300; ++i) powerups += isPowerup(gen->getRandomElement());
  EXPECT_EQ(powerups, 0);
  pu->deactivatePowerup(PowerUps::Magnetism);
  // Now no powerup is active, so the flag alone has to keep them out.
  gen->bPowerupPlaced = true;
  for (int i = 0; i < 300; ++i) powerups += isPowerup(gen->getRandomElement());
  EXPECT_EQ(powerups, 0);
  // Free to choose again, a powerup does come up.
  gen->bPowerupPlaced = false;
  // getRandomElement() sets the flag itself when it picks a powerup, which ends the loop early.
  for (int i = 0; i < 300 && !gen->bPowerupPlaced; ++i) gen->getRandomElement();
  EXPECT_TRUE(gen->bPowerupPlaced);
}

TEST_F(ElementsFixture, APowerupChoiceUsesUpThePatchsSinglePowerup) {
  // The frequency of 50 against 1 and 1 makes the powerup win nearly every draw, so 100 tries are
  // ample.
  build({{{ElementType::SingleLaneObstacle, 1, true}}, {50}, 1});
  gen->bPowerupPlaced = false;
  gen->iLastPowerupGenerated = 0;
  int first = -1;
  for (int i = 0; i < 100 && first < 0; ++i) {
    int e = gen->getRandomElement();
    if (e == powerupIndex(0)) first = i;
  }
  ASSERT_GE(first, 0);
  EXPECT_TRUE(gen->bPowerupPlaced);
  clearTrack();
  // As a group's kind it places nothing and doubles the location.
  EXPECT_FLOAT_EQ(gen->generateElements(powerupIndex(0), 0.3f, true), 0.3f);
  // The returned value is an advance, added to the location by the caller. It equals the location
  // here: 0.3 moves on to 0.6, while a group at 0 does not move on at all.
  EXPECT_FLOAT_EQ(gen->generateElements(powerupIndex(0), 0.f, false), 0.f);
  EXPECT_TRUE(placed(powerupIndex(0)).empty());
}

TEST_F(ElementsFixture, EveryThirdFillBeginsWithAForcedPowerupChoice) {
  build(kTypical);
  std::vector<int> afterFirstStep;
  // The start requested the first fill; then one request per patch change.
  for (int fill = 1; fill <= 6; ++fill) {
    if (fill > 1) gen->generateElements();
    tw.steps(2);  // the request is taken, then the first group is placed
    afterFirstStep.push_back(gen->iLastPowerupGenerated);
    drainFills();
    pu->deactivateAllPowerups();
  }
  // The counter goes up by one per fill and a powerup is forced once it is above 2. The first two
  // fills leave 1 and 2; the third raises it to 3, forces the choice and resets it to 0, and the
  // cycle repeats.
  EXPECT_EQ(afterFirstStep, (std::vector<int>{1, 2, 0, 1, 2, 0}));
}

TEST_F(ElementsFixture, AForcedChoiceTakesThePowerupWithTheLargestScaledDraw) {
  // The obstacle and the currency have frequencies of 100 against 7, so an ordinary draw would
  // seldom pick the powerup. Getting it on the first call shows that a forced choice compares
  // powerups only.
  build({{{ElementType::SingleLaneObstacle, 100, true}}, {0, 7}, 100});
  gen->iLastPowerupGenerated = 3;
  gen->bPowerupPlaced = false;
  EXPECT_EQ(gen->getRandomElement(), powerupIndex(1));  // the other powerup has frequency 0
  EXPECT_EQ(gen->iLastPowerupGenerated, 0);
  EXPECT_TRUE(gen->bPowerupPlaced);
  // Not forced at exactly the threshold.
  gen->iLastPowerupGenerated = 2;
  gen->bPowerupPlaced = false;
  int powerups = 0;
  for (int i = 0; i < 20; ++i) {
    powerups += gen->elements[size_t(gen->getRandomElement())].elementType == ElementType::Powerup;
    // Cleared after each draw; otherwise one chosen powerup would keep powerups out of the
    // remaining draws and hide a forced choice.
    gen->bPowerupPlaced = false;
  }
  EXPECT_LT(powerups, 20);
  // A forced choice would have reset the counter to 0, so the unchanged 2 shows that none of the
  // draws was forced.
  EXPECT_EQ(gen->iLastPowerupGenerated, 2);
}

TEST_F(ElementsFixture, ASingleLaneClusterNearTheEndReachesOntoTheExtrapolatedPath) {
  build(kTypical);
  std::set<int> xs, zs;
  // The cluster is random, so the positions of 30 trials are gathered and only their union is
  // compared with the full set of rows and lanes.
  for (int trial = 0; trial < 30; ++trial) {
    clearTrack();
    // The advance covers three rows 0.05 apart, however many of their places were filled.
    EXPECT_FLOAT_EQ(gen->generateElements(0, 0.96f, true), 0.15f);
    auto at = placed(0);
    EXPECT_GE(at.size(), 1u);
    for (Vec3 p : at) {
      xs.insert(int(std::lround(p.x)));
      zs.insert(int(std::lround(p.z)));
      EXPECT_NEAR(p.y, 2.f, 1e-3f);  // on the ground
    }
  }
  EXPECT_EQ(xs, (std::set<int>{2880, 3030, 3180}));  // 0.96, 1.01, 1.06 of a 3000 path
  EXPECT_EQ(zs, (std::set<int>{-15, 0, 15}));
  clearTrack();
  gen->generateElements(0, 1.0f, true);
  EXPECT_TRUE(placed(0).empty());  // a group at the end itself places nothing
}

TEST_F(ElementsFixture, ACurrencyLineStopsAtTheEndButAdvancesByItsCount) {
  // Companions of multi-lane kinds are skipped, so only the line is placed.
  build({{{ElementType::MultiLaneObstacle, 1000, true}}, {}, 1});
  for (int trial = 0; trial < 10; ++trial) {
    clearTrack();
    const float advance = gen->generateElements(currencyIndex(), 0.98f, true);
    // Each coin advances the location by 0.01, so the advance times 100 gives the count that was
    // drawn, including coins that were not placed.
    const int count = int(std::lround(advance * 100));
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 6);
    std::set<int> xs;
    std::set<int> lanes;
    for (Vec3 p : placed(currencyIndex())) {
      xs.insert(int(std::lround(p.x)));
      lanes.insert(int(std::lround(p.z)));
    }
    // Coins are 0.01, or 30 units, apart: 0.98 gives 2940 and 0.99 gives 2970. The third would be
    // at 1.0, the end itself, so even the shortest line is cut to two.
    EXPECT_EQ(xs, (std::set<int>{2940, 2970}));
    EXPECT_EQ(lanes.size(), 1u);  // one lane for the whole line
  }
}

TEST_F(ElementsFixture, AMultiLaneObstacleSitsOnTheCentreLine) {
  build(kTypical);
  clearTrack();
  EXPECT_FLOAT_EQ(gen->generateElements(1, 0.5f, true), 0.05f);
  auto at = placed(1);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(at[0].x, 1500.f, 1e-2f);
  EXPECT_NEAR(at[0].z, 0.f, 1e-4f);
}

TEST_F(ElementsFixture, OverAPitTheElementStandsAtHeightZero) {
  build(kTypical, {.ground = false});
  clearTrack();
  gen->generateElements(1, 0.5f, true);
  ASSERT_EQ(placed(1).size(), 1u);
  // With no ground there is no hit, and the height comes from the zeroed hit point, so an exact
  // comparison holds.
  EXPECT_EQ(placed(1)[0].y, 0.f);
  RaycastHit none = gen->getHitInfo({100, 0, 0});
  EXPECT_EQ(none.point, Vec3{});
  EXPECT_EQ(none.normal, Vec3{});
}

TEST_F(ElementsFixture, PlacedInstancesFaceAlongThePath) {
  build(kTypical);
  // The next patch heads along +z.
  cp->NextCPPositions.clear();
  // Keeps the record's layout of 53 points, one before the start and one past the end: z runs from
  // -60 to 3060 at x = 3000.
  for (int i = -1; i <= 51; ++i) cp->NextCPPositions.push_back({3000, 0, 60.f * float(i)});
  clearTrack();
  // The last argument picks the path: true is the current patch, false the next one, whose points
  // were just replaced.
  gen->generateElements(1, 0.5f, false);
  // The index names the slot to be used next, so the instance just placed is one before it in the
  // pool of 9. Adding 8 modulo 9 steps back without going negative: index 0 gives slot 8.
  Transform* t = gen->elements[1].tPrefabHandle[size_t((gen->elements[1].iPrefabHandleIndex + 8) % 9)];
  Vec3 along = t->right();  // templates are modelled facing +x
  EXPECT_NEAR(along.x, 0.f, 1e-2f);
  EXPECT_NEAR(along.z, 1.f, 1e-2f);
  EXPECT_TRUE(t->gameObject().activeSelf());
}

TEST_F(ElementsFixture, AnInstanceAheadOfTheRunnerIsNeverTakenForAnotherSpot) {
  // A frequency of 0 gives the smallest pool, 4 x 0 + 1 = 1 instance, so a second placement has to
  // compete for the first one's.
  build({{{ElementType::MultiLaneObstacle, 0, true}}, {}, 1});
  ASSERT_EQ(gen->elements[0].tPrefabHandle.size(), 1u);
  clearTrack();
  const int skipped = gen->iPlacementsSkipped;  // the start patch's fill already ran out
  gen->generateElements(0, 0.2f, true);
  gen->generateElements(0, 0.6f, true);  // the only instance still waits at 600
  ASSERT_EQ(placed(0).size(), 1u);
  EXPECT_NEAR(placed(0)[0].x, 600.f, 1e-2f);
  // A placement that finds no free instance is dropped and counted, rather than pulling an
  // obstacle away from in front of the runner.
  EXPECT_EQ(gen->iPlacementsSkipped, skipped + 1);
  // Once the runner is well past it, the same instance moves on.
  tw.player->transform().setPosition({600 + ElementsGeneratorCS::kPassedMargin + 1, 0, 0});
  gen->generateElements(0, 0.6f, true);
  ASSERT_EQ(placed(0).size(), 1u);
  EXPECT_NEAR(placed(0)[0].x, 1800.f, 1e-2f);
  EXPECT_EQ(gen->iPlacementsSkipped, skipped + 1);
}

// Ground along the whole path but for a pit from x 1500 to 1540.
std::unique_ptr<test::CodeTemplate> patchWithAPit() {
  return std::make_unique<test::CodeTemplate>("Patch_Pit", [](World& w, Transform* parent) {
    GameObject* patch = test::makePatch(w, parent, "Patch_Pit", {.ground = false});
    // Two boxes leave the gap between them. The first is centred at 650 and 1700 long, the second
    // at 2370 and 1660 long; both reach 200 past the path's ends.
    for (auto [from, to] : {std::pair{-200.f, 1500.f}, std::pair{1540.f, 3200.f}}) {
      GameObject* ground = w.newObject("Ground", &patch->transform());
      ground->setLayer(9);
      // The box is 1 high, so a centre at -0.5 puts its top at height 0.
      ground->transform().setLocalPosition({(from + to) / 2, -0.5f, 0});
      ground->addComponent<BoxCollider>()->size = {to - from, 1, 80};
    }
    return patch;
  });
}

TEST(ElementsWayThrough, AnObstacleThatWouldWallTheTrackOffIsLeftOut) {
  struct Case {
    const char* name;
    ObstacleBox box;
    float location;
    bool placed;
  };
  // The gate spans heights 9 to 30 and must be passed underneath, while the pit must be jumped. At
  // 0.5 (x 1500) and 0.518 (x 1554, 14 past the pit) the two come too close together; at 0.3 (x
  // 900) there is room. The log spans 0 to 5 at x 1497, so the jump over the pit also clears it.
  const Case cases[] = {
      {"a gate at the lip of the pit", {19.5f, 21, 64}, 0.5f, false},
      {"a gate just beyond the pit", {19.5f, 21, 64}, 0.518f, false},
      {"a gate well before the pit", {19.5f, 21, 64}, 0.3f, true},
      {"a log at the lip: one jump clears both", {2.5f, 5, 62}, 0.499f, true},
  };
  // Each case gets its own world, so no obstacle or count is carried over from the one before.
  for (const Case& c : cases) {
    test::TrackWorld tw;
    tw.world.createObject("PFHandlesGroup");
    auto patch = patchWithAPit();
    auto kind = obstacle("Obstacle_Across", ElementType::MultiLaneObstacle, 0, true, c.box);
    auto coin = pickup("Currency", PowerUps::Currency, 0);
    tw.add<CheckPointsMainCS>();
    tw.add<PatchesRandomizerCS>()->patchesPrefabs = {patch.get()};
    tw.add<PowerupsMainControllerCS>();
    auto* gen = tw.add<ElementsGeneratorCS>();
    gen->obstaclePrefabs = {kind.get()};
    gen->currencyPrefab = coin.get();
    tw.frames(1);
    Transform* only = gen->elements[0].tPrefabHandle[0];
    only->setPosition({-1000, 0, 0});  // whatever the start patch's fill did with it
    const int refused = gen->iPlacementsRefused;
    gen->generateElements(0, c.location, true);
    EXPECT_EQ(only->position().x > -999, c.placed) << c.name;
    // A refusal has its own counter, apart from iPlacementsSkipped, so this also tells a blocked
    // track from an empty pool.
    EXPECT_EQ(gen->iPlacementsRefused, refused + (c.placed ? 0 : 1)) << c.name;
  }
}

TEST_F(ElementsFixture, PlacingResetsAPickupForANewPickUp) {
  build(kTypical);
  Transform* t = gen->elements[size_t(currencyIndex())].tPrefabHandle[0];
  auto* ps = t->gameObject().getComponent<PowerupScriptCS>();
  clearTrack();
  // Puts the instance in a used state, shrunk and flagged, so that each value checked below has to
  // be restored by the placement.
  ps->PUState = 1;
  ps->bDestroyWhenFarFlag = true;
  t->setLocalScale({0.01f, 0.01f, 0.01f});
  // Points the pool at slot 0, so that the next placement takes the very instance altered above.
  gen->elements[size_t(currencyIndex())].iPrefabHandleIndex = 0;
  gen->instantiateElement(currencyIndex(), {10, 0, 0}, 0, {0, 1, 0});
  EXPECT_EQ(ps->PUState, 0);
  EXPECT_FALSE(ps->bDestroyWhenFarFlag);
  EXPECT_EQ(t->localScale(), Vec3(1, 1, 1));
  // Indices beyond the currency place nothing.
  gen->instantiateElement(currencyIndex() + 1, {10, 0, 0}, 0, {});
  gen->instantiateElement(-1, {10, 0, 0}, 0, {});
}

TEST_F(ElementsFixture, ATemplateWithoutItsDataComponentIsLeftOutAndNamed) {
  // The log is emptied before build() because the message is written during the frame that build()
  // runs.
  Log::clear();
  build({{{ElementType::SingleLaneObstacle, 3, false}, {ElementType::SingleLaneObstacle, 1, true}}, {}, 1});
  EXPECT_TRUE(Log::contains("template \"Obstacle_0\" has no ObstacleScriptCS"));
  // The bad template keeps its slot with an empty pool, so the indices of the other kinds do not
  // shift; the draw must then pass over slot 0.
  EXPECT_TRUE(gen->elements[0].tPrefabHandle.empty());
  for (int i = 0; i < 200; ++i) EXPECT_NE(gen->getRandomElement(), 0);
}

TEST_F(ElementsFixture, EmptyTemplateListsLeaveOnlyTheCurrency) {
  build({{}, {}, 2});
  EXPECT_EQ(gen->iTotalCount, 1);
  // Without obstacles or powerups the currency is kind 0. There is no clearTrack() here, so this
  // sees what the start patch's fill placed.
  EXPECT_FALSE(placed(0).empty());  // the start patch got currency lines
  gen->generateElements();
  drainFills();
}

}  // namespace
}  // namespace gm
