// Powerups and collectibles: pick-up distances, the flight to the player,
// timers that ignore paused time, the HUD meter, Ghost and the sensors, and
// the siren light.
#include <gtest/gtest.h>

#include <random>

#include "engine/physics/collider.h"
#include "engine/ui/mesh_renderer.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/track/siren_rotate.h"
#include "track_fixture.h"

namespace gm {
namespace {

using PowerUps = PowerupsMainControllerCS::PowerUps;

struct Powerups : ::testing::Test {
  test::TrackWorld tw;
  InGameScriptCS* game = nullptr;
  PowerupsMainControllerCS* pu = nullptr;
  Transform* meter = nullptr;
  Transform* bar = nullptr;
  BoxCollider* frontBox = nullptr;
  BoxCollider* sidesBox = nullptr;

  void SetUp() override {
    World& w = tw.world;
    // The 3D-text HUD's meter, and the two sensors Ghost switches off.
    w.createObject("MenuGroup");
    GameObject* hud = w.createObject("HUDMainGroup");
    GameObject* m = w.createObject("HUDPUMeter", &hud->transform());
    GameObject* b = w.createObject("HUD_PU_Meter_Bar_Parent", &m->transform());
    meter = &m->transform();
    bar = &b->transform();
    for (const char* name : {"PlayerFrontCollider", "PlayerSidesCollider"}) {
      GameObject* s = w.createObject(name);
      s->transform().setPosition({0, 500, 0});  // clear of everything
      auto* box = s->addComponent<BoxCollider>();
      box->isTrigger = true;
      (std::string(name) == "PlayerFrontCollider" ? frontBox : sidesBox) = box;
      if (std::string(name) == "PlayerFrontCollider") s->addComponent<PlayerFrontColliderScriptCS>();
      else s->addComponent<PlayerSidesColliderScriptCS>();
    }
    game = tw.add<InGameScriptCS>();
    pu = tw.add<PowerupsMainControllerCS>();
    tw.frames(1);
    game->bGamePaused = false;
  }

  PowerupScriptCS* item(PowerUps type, Vec3 at) {
    GameObject* o = tw.world.createObject("Item");
    o->transform().setPosition({0, 10000, 0});  // out of reach until its start has run
    for (const char* child : {"Center", "A_Crystal", "Shadow"}) {
      GameObject* c = tw.world.createObject(child, &o->transform());
      c->addComponent<MeshRenderer>();
    }
    auto* ps = o->addComponent<PowerupScriptCS>();
    ps->powerupType = type;
    tw.frames(1);  // its start finds the player
    ps->initPowerupScript();
    o->transform().setPosition(at);
    return ps;
  }
  static bool shown(PowerupScriptCS* ps, const char* child) {
    return ps->transform().find(child)->gameObject().getComponent<MeshRenderer>()->enabled();
  }
};

struct CatchCase {
  float distance;
  bool magnetism;
  bool collected;
};

class PickUpDistance : public Powerups, public ::testing::WithParamInterface<CatchCase> {};

TEST_P(PickUpDistance, ComparesTheSquaredDistanceWithTheCatchValue) {
  const CatchCase& c = GetParam();
  if (c.magnetism) pu->collectedPowerup(PowerUps::Magnetism);
  PowerupScriptCS* coin = item(PowerUps::Currency, {0, 0, c.distance});
  tw.steps(1);
  EXPECT_EQ(coin->PUState, c.collected ? 1 : 0);
  EXPECT_EQ(pu->getCurrencyUnits(), c.collected ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Distances, PickUpDistance,
                         ::testing::Values(CatchCase{14, false, true}, CatchCase{15, false, false},
                                           CatchCase{49, true, true}, CatchCase{51, true, false}),
                         [](const auto& info) {
                           return "At" + std::to_string(int(info.param.distance)) +
                                  (info.param.magnetism ? "UnderMagnetism" : "");
                         });

// Moves the player in its FixedUpdate, before the items' turn, as the
// runner's controller does.
class PlayerPath : public Component {
  GM_COMPONENT(PlayerPath)
 public:
  std::function<Vec3(int)> at;  // the player's position in step n
  int step = 0;
  void fixedUpdate() override { world().find("Player")->transform().setPosition(at(++step)); }
};

// A coin far from the player dozes out of the fixed pass; however the player
// comes (walking, in one jump, or with the catch widened on the way), it is
// caught or hidden in exactly the step it would have been awake.
TEST_F(Powerups, ADozingCoinChangesInTheStepItWouldHaveAwake) {
  struct Case {
    const char* name;
    Vec3 coin;
    std::function<Vec3(int)> path;
    int magnetismAtStep;  // 0: never
    int expectedStep;     // caught (or, for a coin beside the track, hidden)
    bool caught;
    int nearAndDozingAt = 0;  // a step with the player near the coin, which dozes all the same
  };
  const Case cases[] = {
      // x = 7n reaches |1000 - x| < sqrt(200) at n = 141.
      {"walking", {1000, 0, 0}, [](int n) { return Vec3{7.f * float(n), 0, 0}; }, 0, 141, true},
      {"one jump", {1000, 0, 0}, [](int n) { return Vec3{n < 30 ? 0.f : 995.f, 0, 0}; }, 0, 30, true},
      // The widened catch (sqrt(2500) = 50) is reached at n = 136 instead.
      {"magnetism on the way", {1000, 0, 0}, [](int n) { return Vec3{7.f * float(n), 0, 0}; }, 20, 136, true},
      // Beside the track at z = 100: near from x = 827, more than 300 away past x = 1283 (n = 184).
      {"left behind", {1000, 0, 100}, [](int n) { return Vec3{7.f * float(n), 0, 0}; }, 0, 184, false, 150},
      // Near from x = 803 (n = 115), then standing 97 away until a jump in.
      {"standing near", {1000, 0, 0}, [](int n) { return Vec3{n < 170 ? 7.f * float(std::min(n, 129)) : 995.f, 0, 0}; }, 0, 170, true, 160},
      // Standing 41 away, outside the plain catch (14) but inside the widened one (50).
      {"magnetism while near", {1000, 0, 0}, [](int n) { return Vec3{7.f * float(std::min(n, 137)), 0, 0}; }, 160, 160, true, 155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tw.player->transform().setPosition({0, 0, 0});
    auto* path = tw.world.createObject("Path")->addComponent<PlayerPath>();
    path->at = [](int) { return Vec3{0, 0, 0}; };
    PowerupScriptCS* coin = item(PowerUps::Currency, c.coin);
    path->at = c.path;
    path->step = 0;
    int changedAt = 0;
    bool dozed = false;
    for (int n = 1; n <= 300 && !changedAt; ++n) {
      if (n == c.magnetismAtStep) pu->collectedPowerup(PowerUps::Magnetism);
      tw.steps(1);
      dozed = dozed || pu->dozingPickups.dozing() > 0;
      if (n == c.nearAndDozingAt) {
        EXPECT_TRUE(coin->bDestroyWhenFarFlag);
        EXPECT_EQ(pu->dozingPickups.dozing(), 1u);
      }
      if (c.caught ? coin->PUState == 1 : !shown(coin, "A_Crystal")) changedAt = n;
    }
    EXPECT_TRUE(dozed);
    EXPECT_EQ(changedAt, c.expectedStep);
    EXPECT_EQ(coin->PUState, c.caught ? 1 : 0);
    pu->deactivateAllPowerups();
    pu->iCurrencyUnits = 0;
    tw.world.destroy(&coin->gameObject());
    tw.world.destroy(&path->gameObject());
    tw.steps(1);
  }
}

// Many coins doze at once, each until its own distance; some are moved or
// destroyed while dozing. Every one left is caught in exactly the step it
// would have been awake.
TEST_F(Powerups, ManyDozingCoinsEachWakeInTheirOwnStep) {
  tw.player->transform().setPosition({0, 0, 0});
  auto* path = tw.world.createObject("Path")->addComponent<PlayerPath>();
  path->at = [](int) { return Vec3{0, 0, 0}; };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> along(300, 2500), beside(-8, 8);
  struct Coin {
    PowerupScriptCS* item;
    Vec3 at;
    int expected = 0, caughtAt = 0;
  };
  std::vector<Coin> coins;
  for (int i = 0; i < 40; ++i) {
    const Vec3 at{along(rng), 0, beside(rng)};
    coins.push_back({item(PowerUps::Currency, at), at});
  }
  // x = 7n: the first step whose player position is within the catch.
  auto firstCatch = [](Vec3 at, int from) {
    for (int n = from;; ++n)
      if ((at - Vec3{7.f * float(n), 0, 0}).sqrMagnitude() < 200) return n;
  };
  path->at = [](int n) { return Vec3{7.f * float(n), 0, 0}; };
  path->step = 0;
  for (Coin& c : coins) c.expected = firstCatch(c.at, 1);
  for (int n = 1; n <= 500; ++n) {  // the furthest coin lies before x = 3500
    if (n == 20) {
      ASSERT_GT(pu->dozingPickups.dozing(), 30u);
      for (size_t i = 0; i < coins.size(); i += 7) {  // moved while dozing
        coins[i].at.x += 500;
        coins[i].item->transform().setPosition(coins[i].at);
        coins[i].expected = firstCatch(coins[i].at, 20);
      }
      for (size_t i = 3; i < coins.size(); i += 9) {  // gone while dozing
        tw.world.destroy(&coins[i].item->gameObject());
        coins[i].item = nullptr;
      }
    }
    tw.steps(1);
    for (Coin& c : coins)
      if (c.item && !c.caughtAt && c.item->PUState == 1) c.caughtAt = n;
  }
  for (size_t i = 0; i < coins.size(); ++i) {
    if (coins[i].item) {
      EXPECT_EQ(coins[i].caughtAt, coins[i].expected) << "coin " << i;
    }
  }
}

// A spinning item still in its pool (never set up) dozes like a coin: its
// turn shows nowhere. It is caught in the step it would have been awake;
// once placed it spins every step however far the player is.
TEST_F(Powerups, ASpinningItemDozesOnlyWhileInItsPool) {
  tw.player->transform().setPosition({0, 0, 0});
  auto* path = tw.world.createObject("Path")->addComponent<PlayerPath>();
  path->at = [](int) { return Vec3{0, 0, 0}; };
  GameObject* o = tw.world.createObject("Pooled");
  o->transform().setPosition({1000, 0, 0});
  tw.world.createObject("Center", &o->transform())->addComponent<MeshRenderer>();
  auto* pooled = o->addComponent<PowerupScriptCS>();
  pooled->powerupType = PowerUps::Magnetism;
  PowerupScriptCS* placed = item(PowerUps::Ghost, {0, 0, 5000});
  tw.steps(2);
  EXPECT_EQ(pu->dozingPickups.dozing(), 1u);
  const float yaw = placed->transform().localEulerAngles().y;
  tw.steps(10);
  EXPECT_NEAR(placed->transform().localEulerAngles().y - yaw, 10 * 0.02f * 160, 1e-2f);

  // x = 7n comes within sqrt(200) of x = 1000 at n = 141.
  path->at = [](int n) { return Vec3{7.f * float(n), 0, 0}; };
  path->step = 0;
  int caughtAt = 0;
  for (int n = 1; n <= 300 && !caughtAt; ++n) {
    tw.steps(1);
    if (pooled->PUState == 1) caughtAt = n;
  }
  EXPECT_EQ(caughtAt, 141);
  EXPECT_TRUE(pu->isPowerupActive(PowerUps::Magnetism));
}

TEST_F(Powerups, APowerupItemKeepsTheNormalCatchUnderMagnetism) {
  pu->collectedPowerup(PowerUps::Magnetism);
  PowerupScriptCS* ghost = item(PowerUps::Ghost, {30, 0, 0});
  tw.steps(1);
  EXPECT_EQ(ghost->PUState, 0);
  EXPECT_EQ(ghost->fCatchRadius, 200.f);
}

TEST_F(Powerups, ACollectedCoinFliesToThePlayerAndHidesButStaysActive) {
  PowerupScriptCS* coin = item(PowerUps::Currency, {10, 0, 0});
  tw.steps(1);
  ASSERT_EQ(coin->PUState, 1);
  tw.steps(15);  // 0.3 s
  EXPECT_NEAR(coin->transform().position().x, 0.f, 1e-3f);
  EXPECT_FALSE(shown(coin, "A_Crystal"));
  EXPECT_FALSE(shown(coin, "Shadow"));
  EXPECT_TRUE(coin->gameObject().activeSelf());
  EXPECT_EQ(pu->iCurrencyUnits, 1);
}

TEST_F(Powerups, AHiddenCollectedCoinSetUpAgainIsCollectedAgain) {
  PowerupScriptCS* coin = item(PowerUps::Currency, {10, 0, 0});
  tw.steps(60);  // collected, hidden and long done flying in
  ASSERT_FALSE(shown(coin, "A_Crystal"));
  // The pool hands it out again further along the track.
  coin->initPowerupScript();
  coin->transform().setPosition({400, 0, 0});
  EXPECT_TRUE(shown(coin, "A_Crystal"));
  tw.steps(1);
  EXPECT_EQ(coin->PUState, 0);
  tw.player->transform().setPosition({395, 0, 0});
  tw.steps(1);
  EXPECT_EQ(coin->PUState, 1);
  tw.steps(15);
  EXPECT_NEAR(coin->transform().position().x, 395.f, 1e-3f) << "flew to the player again";
  EXPECT_FALSE(shown(coin, "A_Crystal"));
  EXPECT_EQ(pu->iCurrencyUnits, 2);
}

TEST_F(Powerups, ACollectedPowerupItemIsSwitchedOffWithoutMagnetism) {
  PowerupScriptCS* ghost = item(PowerUps::Ghost, {10, 0, 0});
  tw.steps(1);
  EXPECT_TRUE(pu->isPowerupActive(PowerUps::Ghost));
  tw.steps(15);
  EXPECT_FALSE(ghost->gameObject().activeSelf());
}

TEST_F(Powerups, AGhostCollectedUnderMagnetismStaysVisibleAndFollowsThePlayer) {
  pu->collectedPowerup(PowerUps::Magnetism);
  PowerupScriptCS* ghost = item(PowerUps::Ghost, {10, 0, 0});
  tw.steps(1);
  tw.player->transform().setPosition({100, 0, 0});
  tw.steps(60);
  EXPECT_TRUE(ghost->gameObject().activeSelf());
  EXPECT_TRUE(shown(ghost, "Center"));  // a Ghost has no mesh of its own to hide
  Vec3 p = ghost->transform().position();
  EXPECT_NEAR(p.x, 102.f, 1e-2f);
  EXPECT_NEAR(p.y, 5.f, 1e-2f);
}

TEST_F(Powerups, ItemsLeftBehindAreHiddenOrSwitchedOff) {
  PowerupScriptCS* coin = item(PowerUps::Currency, {150, 0, 100});
  PowerupScriptCS* magnet = item(PowerUps::Magnetism, {150, 0, -100});
  tw.steps(1);
  EXPECT_TRUE(coin->bDestroyWhenFarFlag);
  tw.player->transform().setPosition({500, 0, 0});
  tw.steps(1);
  EXPECT_FALSE(shown(coin, "A_Crystal"));
  EXPECT_TRUE(coin->gameObject().activeSelf());
  EXPECT_FALSE(magnet->gameObject().activeSelf());
  EXPECT_EQ(pu->getCurrencyUnits(), 0);
}

TEST_F(Powerups, NothingMovesOrIsCollectedWhilePaused) {
  PowerupScriptCS* magnet = item(PowerUps::Magnetism, {5, 0, 0});
  game->bGamePaused = true;
  const Vec3 before = magnet->transform().localEulerAngles();
  tw.steps(20);
  EXPECT_EQ(magnet->PUState, 0);
  EXPECT_EQ(magnet->transform().localEulerAngles(), before);
  game->bGamePaused = false;
  tw.steps(1);
  EXPECT_EQ(magnet->PUState, 1);
}

// The step at which the powerup switched off.
double runUntilOff(test::TrackWorld& tw, PowerupsMainControllerCS* pu, PowerUps which, int maxSteps = 2000) {
  for (int i = 0; i < maxSteps && pu->isPowerupActive(which); ++i) tw.steps(1);
  return tw.world.time().timeAsDouble();
}

TEST_F(Powerups, ATimerRunsItsDurationPlusPausedTime) {
  while (tw.world.time().timeAsDouble() < 100 - 1e-6) tw.steps(1);
  pu->upgradePowerup(PowerUps::Magnetism);  // 10 + 3
  pu->collectedPowerup(PowerUps::Magnetism);
  const double start = tw.world.time().timeAsDouble();
  EXPECT_NEAR(start, 100.0, 0.021);
  EXPECT_EQ(pu->getMagnetismRadius(), 2500.f);
  double off = runUntilOff(tw, pu, PowerUps::Magnetism);
  EXPECT_GE(off, start + 13 - 1e-3);
  EXPECT_LT(off, start + 13 + 0.02 + 1e-3);
  EXPECT_EQ(pu->getMagnetismRadius(), 200.f);

  // Again, with two seconds of pause in the middle.
  pu->collectedPowerup(PowerUps::Magnetism);
  const double again = tw.world.time().timeAsDouble();
  tw.steps(100);
  game->bGamePaused = true;
  tw.steps(100);
  game->bGamePaused = false;
  off = runUntilOff(tw, pu, PowerUps::Magnetism);
  EXPECT_GE(off, again + 15 - 1e-3);
  EXPECT_LT(off, again + 15 + 0.04 + 1e-3);
}

TEST_F(Powerups, PickingUpAgainRestartsTheTimer) {
  pu->collectedPowerup(PowerUps::Ghost);
  tw.steps(400);  // 8 s
  pu->collectedPowerup(PowerUps::Ghost);
  const double again = tw.world.time().timeAsDouble();
  EXPECT_NEAR(runUntilOff(tw, pu, PowerUps::Ghost), again + 10, 0.03);
}

TEST_F(Powerups, TheMeterHidesWhenMagnetismEndsThoughGhostRunsOn) {
  EXPECT_FLOAT_EQ(meter->position().y, -100.f);  // moved down on start
  pu->fPowerupTotalDuration[size_t(PowerUps::Ghost)] = 20;
  pu->collectedPowerup(PowerUps::Ghost);
  pu->collectedPowerup(PowerUps::Magnetism);
  EXPECT_FLOAT_EQ(meter->position().y, -88.6f);
  tw.steps(250);  // 5 s: both run, the later one (Ghost) is shown
  EXPECT_NEAR(bar->localScale().x, 15.f / 20.f, 0.01f);
  runUntilOff(tw, pu, PowerUps::Magnetism);
  EXPECT_TRUE(pu->isPowerupActive(PowerUps::Ghost));
  EXPECT_FLOAT_EQ(meter->position().y, 1000.f);
  tw.steps(250);  // 15 s
  EXPECT_NEAR(bar->localScale().x, 5.f / 20.f, 0.01f);
}

TEST_F(Powerups, GhostSwitchesTheSensorsOffAndDeathSwitchesEverythingBack) {
  pu->collectedPowerup(PowerUps::Ghost);
  pu->collectedPowerup(PowerUps::Magnetism);
  EXPECT_FALSE(frontBox->enabled());
  EXPECT_FALSE(sidesBox->enabled());
  pu->deactivateAllPowerups();
  EXPECT_FALSE(pu->isPowerupActive());
  EXPECT_EQ(pu->getMagnetismRadius(), 200.f);
  EXPECT_TRUE(frontBox->enabled());
  tw.steps(10);  // the sides sensor comes back once it is clear of obstacles
  EXPECT_TRUE(sidesBox->enabled());
}

TEST(SirenLight, SpinsFasterTowardsEightDegreesPerStep) {
  test::TrackWorld tw;
  GameObject* enemy = tw.world.createObject("Enemy");
  GameObject* light = tw.world.createObject("SirenLight", &enemy->transform());
  auto* siren = enemy->addComponent<SirenRotateCS>();
  siren->tBackgroundRotation = &light->transform();
  tw.frames(1);
  float turned = 0;
  for (int i = 0; i < 500; ++i) {
    tw.steps(1);
    turned += siren->fBackgroundRotateValue;
  }
  EXPECT_NEAR(siren->fBackgroundRotateValue, 8.f, 1e-3f);
  const Vec3 forward = light->transform().forward();
  const float expected = std::fmod(turned, 360.f) / 57.29578f;
  // Turned about its vertical axis only, by the sum of the per-step values.
  EXPECT_NEAR(forward.y, 0.f, 1e-4f);
  EXPECT_NEAR(std::atan2(forward.x, forward.z), std::atan2(std::sin(expected), std::cos(expected)), 1e-2f);
  EXPECT_EQ(enemy->transform().forward(), Vec3(0, 0, 1));

  GameObject* bare = tw.world.createObject("Light");
  auto* own = bare->addComponent<SirenRotateCS>();
  tw.frames(1);
  EXPECT_EQ(own->tBackgroundRotation, &bare->transform());
}

}  // namespace
}  // namespace gm
