// The collision sensors against the enemy's states, the sides sensor's
// return after a stumble or a ghost, the enemy's timings and its following,
// and the follow camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/harness.h"
#include "tests/game/run_fixture.h"

namespace gm {
namespace {

using testing::addObstacle;
using testing::RunWorld;

// Beside the character: inside the sides sensor (|z| < 4.5), clear of the
// front one (|z| < 2.5, x from +4 to +10).
GameObject* besideThePlayer(RunWorld& r, float z = 3.5f) {
  // The z is a world position, so the character has to be near the middle lane. With z 3.5 and a
  // width of 1 the obstacle spans 3 to 4: outside the front sensor's 2.5 and inside the sides
  // sensor's 4.5. A negative z gives the same on the other side.
  Vec3 p = r.player->transform().position();
  return addObstacle(r.world, {p.x, 0, z}, {4, 6, 1});
}

struct StumbleCase {
  int enemyState;
  bool fatal;
};

TEST(RunSensors, SideContactAgainstTheEnemyState) {
  // With the enemy in state 0 or 1 a side contact is a first stumble; in 2 or 3 it ends the run.
  const StumbleCase cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    RunWorld r;
    r.launch();
    r.frames(3);
    // Set after the launch, because each launch opens with the chase in state 2 and would make
    // every case fatal.
    r.enemy->iEnemyState = c.enemyState;
    // The lane a stumble goes back to. The character is in lane 0, so -1 makes the undone lane
    // change visible.
    r.ctrl->iLastLanePosition = -1;
    besideThePlayer(r);
    r.frames(2);
    EXPECT_EQ(r.game->isEnergyZero(), c.fatal) << "enemy state " << c.enemyState;
    if (c.fatal) {
      EXPECT_NE(r.enemy->iEnemyState, 2) << "the chase is over with the run";
    } else {
      EXPECT_EQ(r.enemy->iEnemyState, 2) << "a first stumble starts the chase";
      EXPECT_TRUE(r.front->isColliderActive());
      EXPECT_EQ(r.ctrl->iLanePosition, -1) << "the lane change is undone";
      // The shake has already begun to fade when it is read, hence the wide tolerance.
      EXPECT_NEAR(r.camera->fCamShakeImpulse, 1.0f, 0.1f) << "a stumble shakes with 1.0";
    }
  }
}

TEST(RunSensors, TwoPiecesMetInOneStepAreOneStumble) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  besideThePlayer(r, 3.5f);
  // Both contacts arrive in the same step. The first one puts the enemy in state 2, so counting
  // the second as well would end the run at once.
  besideThePlayer(r, -3.5f);
  r.frames(2);
  EXPECT_EQ(r.enemy->iEnemyState, 2);
  EXPECT_FALSE(r.game->isEnergyZero());
}

TEST(RunSensors, SideContactWithNoEnergyLeftIsIgnored) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  r.game->CurrentEnergy = 0;
  // A handled stumble would move the character to lane 1, so the lane staying at 0 shows that
  // nothing was done.
  r.ctrl->iLastLanePosition = 1;
  besideThePlayer(r);
  r.frames(2);
  EXPECT_EQ(r.enemy->fStumbleStartTime, 0.f);
  EXPECT_EQ(r.ctrl->iLanePosition, 0);
  EXPECT_TRUE(r.front->isColliderActive());
}

TEST(RunSensors, FrontContactAtFullEnergyEndsTheRun) {
  RunWorld r;
  r.launch();
  r.frames(3);
  Vec3 p = r.player->transform().position();
  // Seven to nine units ahead, inside the front sensor's range of 4 to 10, and 14 wide, so it
  // reaches across the sides sensor as well. The front sensor switches the sides off, which keeps
  // one obstacle from counting as both a crash and a stumble.
  addObstacle(r.world, {p.x + 8, 0, 0}, {2, 6, 14});
  r.frames(2);
  EXPECT_TRUE(r.game->isEnergyZero());
  EXPECT_EQ(r.game->CurrentEnergy, 0);
  EXPECT_FALSE(r.sides->isColliderActive());
  // Above the 1.0 of a stumble, so the stronger crash shake was used.
  EXPECT_GT(r.camera->fCamShakeImpulse, 1.2f);
}

TEST(RunSensors, SecondStumbleWhileTheEnemyChasesEndsTheRun) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  GameObject* first = besideThePlayer(r);
  r.frames(2);
  ASSERT_EQ(r.enemy->iEnemyState, 2);
  ASSERT_FALSE(r.game->isEnergyZero()) << "still touching the first obstacle is no new stumble";
  r.frames(10);
  EXPECT_FALSE(r.game->isEnergyZero());
  // The first obstacle is removed and a few frames pass so that its contact ends. The one on the
  // other side is then a new contact, and it meets an enemy that is still chasing.
  r.world.destroy(first);
  r.frames(5);
  besideThePlayer(r, -3.5f);
  r.frames(2);
  EXPECT_TRUE(r.game->isEnergyZero());
}

TEST(RunSensors, SidesComeBackWithoutReportingWhatTheyAlreadyTouch) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  r.sides->deactivateCollider();  // a ghost passes through
  GameObject* passed = besideThePlayer(r);
  r.frames(3);
  EXPECT_EQ(r.enemy->iEnemyState, 0);
  // The sensor counts as active from this call on, yet what it overlaps at that moment must not be
  // reported. Without that rule, a ghost ending beside an obstacle would start a chase.
  r.sides->activateCollider();
  EXPECT_TRUE(r.sides->isColliderActive());
  r.frames(5);
  EXPECT_EQ(r.enemy->iEnemyState, 0) << "the obstacle touched while switched off is not a stumble";
  r.world.destroy(passed);
  r.frames(3);
  besideThePlayer(r, -3.5f);
  r.frames(2);
  EXPECT_EQ(r.enemy->iEnemyState, 2) << "the next obstacle is";
}

TEST(RunSensors, AGhostEndingInsideAnObstacleIsNoCrash) {
  RunWorld r;
  r.launch();
  r.frames(3);
  r.front->deactivateCollider();
  r.sides->deactivateCollider();
  Vec3 p = r.player->transform().position();
  GameObject* inside = addObstacle(r.world, {p.x + 8, 0, 0}, {2, 6, 14});
  r.frames(3);
  r.front->activateCollider();
  r.sides->activateCollider();
  // Time for a late report to show up: the obstacle is in reach of both sensors when they come
  // back, and either one could end the run or start a stumble.
  r.frames(5);
  EXPECT_FALSE(r.game->isEnergyZero()) << "the obstacle the ghost was passing through";
  r.world.destroy(inside);
  r.frames(3);
  addObstacle(r.world, {p.x + 8, 0, 0}, {2, 6, 14});
  r.frames(2);
  EXPECT_TRUE(r.game->isEnergyZero()) << "the next one in front still ends the run";
}

TEST(RunSensors, PickupsAndGroundAreNoObstacles) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  GameObject* pickup = addObstacle(r.world, r.player->transform().position(), {3, 3, 3});
  pickup->getComponent<BoxCollider>()->isTrigger = true;
  GameObject* wall = addObstacle(r.world, r.player->transform().position() + Vec3{0, 0, 3.5f}, {4, 6, 1});
  wall->setLayer(ControllerScriptCS::kGroundLayer);
  // Two grounds for refusing a contact are tried together: the pickup is a trigger, and the wall
  // is on a layer outside this mask.
  r.sides->iContactLayerMask = 1 << 10;
  r.front->iContactLayerMask = 1 << 10;
  r.frames(3);
  EXPECT_EQ(r.enemy->iEnemyState, 0);
  EXPECT_FALSE(r.game->isEnergyZero());
}

// Every contact that reaches a sensor object, by the other collider's object.
class ContactLog : public Component {
  GM_COMPONENT(ContactLog)
 public:
  std::vector<std::string> others;
  // Sits on the same object as the game's own handler and is called for the same contacts, so it
  // sees them even when the handler ignores them.
  void onTriggerEnter(Collider& other) override { others.push_back(other.gameObject().name()); }
};

// The two sensors of the game scene touch at a shared face, and a sensor
// ignores another sensor, so the layer matrix keeps them from being tested
// against each other at all; obstacles still reach both.
TEST(RunSensors, TheSensorsOfTheSceneNeverMeetEachOtherButStillMeetObstacles) {
  Harness h;
  h.loadScene(1);
  h.frames(2);
  h.component<InGameScriptCS>("Player")->launchGame();
  GameObject* front = h.world().find("PlayerFrontCollider");
  GameObject* sides = h.world().find("PlayerSidesCollider");
  // The game's own handlers take no contact, so neither switches the other off.
  front->getComponent<PlayerFrontColliderScriptCS>()->iContactLayerMask = 0;
  // With an empty mask no layer passes, while the contacts are still delivered to the log.
  sides->getComponent<PlayerSidesColliderScriptCS>()->iContactLayerMask = 0;
  auto* frontLog = front->addComponent<ContactLog>();
  auto* sidesLog = sides->addComponent<ContactLog>();
  h.frames(10);
  // Off and on again, as at the end of a ghost: a contact they had would begin anew.
  sides->getComponent<PlayerSidesColliderScriptCS>()->deactivateCollider();
  h.frames(2);
  sides->getComponent<PlayerSidesColliderScriptCS>()->activateCollider();
  h.frames(10);
  // If the sensors were apart, the zero counts below would prove nothing about the layer matrix.
  ASSERT_TRUE(front->getComponent<BoxCollider>()->worldBounds().overlaps(sides->getComponent<BoxCollider>()->worldBounds()))
      << "the premise: the two sensors touch";
  EXPECT_EQ(std::count(frontLog->others.begin(), frontLog->others.end(), "PlayerSidesCollider"), 0);
  EXPECT_EQ(std::count(sidesLog->others.begin(), sidesLog->others.end(), "PlayerFrontCollider"), 0);
  const Vec3 p = sides->transform().position();
  addObstacle(h.world(), {p.x + 30, p.y - 20, p.z}, {2, 40, 40});  // across both, just ahead
  h.frames(20);
  // Exactly one: the obstacle gets through to each sensor, and passing it gives a single enter and
  // not one for every frame.
  EXPECT_EQ(std::count(frontLog->others.begin(), frontLog->others.end(), "Obstacle"), 1);
  EXPECT_EQ(std::count(sidesLog->others.begin(), sidesLog->others.end(), "Obstacle"), 1);
}

// --- the enemy ---------------------------------------------------------------------

void steps(RunWorld& r, int n) {
  // Fifty steps make a second. Unlike r.frames, nothing is fed or released here, so a test that
  // needs input gives it beforehand.
  for (int i = 0; i < n; ++i) {
    r.world.input().beginFrame();
    r.world.frame(0.02);
  }
}

TEST(RunEnemy, ApproachLastsSixSecondsAndRetreatSeven) {
  RunWorld r;
  r.launch();  // the opening chase
  ASSERT_EQ(r.enemy->iEnemyState, 2);
  EXPECT_NEAR(r.enemy->fEnemyPosition, r.enemy->fEnemyPositionX, 0.01f) << "the gap closes on the first step";
  EXPECT_TRUE(r.sound->isPlaying(EnemySounds::Siren));
  // 290 steps are 5.8 s, just short of the 6 s approach, and 20 more make 6.2 s. The retreat is
  // bracketed in the same way: 340 steps are 6.8 s and 360 are 7.2 s, around its 7 s.
  steps(r, 290);
  EXPECT_EQ(r.enemy->iEnemyState, 2);
  steps(r, 20);
  EXPECT_NE(r.enemy->iEnemyState, 2);

  r.enemy->iEnemyState = 1;
  // The progress of the movement is kept in this field, so it goes back to 0 when the state is set
  // by hand; otherwise the retreat would start partway through.
  r.enemy->fCosLerp = 0;
  steps(r, 340);
  EXPECT_EQ(r.enemy->iEnemyState, 1);
  EXPECT_GT(r.enemy->fEnemyPosition, r.enemy->fEnemyPositionX);
  steps(r, 20);
  EXPECT_EQ(r.enemy->iEnemyState, 0);
  EXPECT_FALSE(r.sound->isPlaying(EnemySounds::Siren));
}

TEST(RunEnemy, ChaseAfterAStumbleFallsBackOnceTheChaseTimeIsOver) {
  RunWorld r;
  r.launch();
  r.enemy->iEnemyState = 0;
  // The result says whether the stumble ends the run: false for a first one, which starts the
  // chase, and true when the enemy is already chasing.
  EXPECT_FALSE(r.enemy->processStumble());
  EXPECT_FLOAT_EQ(r.enemy->fStumbleStartTime, r.world.time().time());
  EXPECT_TRUE(r.enemy->isEnemyActive());
  steps(r, 310);  // the approach (6 s) outlasts the chase time (5 s)
  EXPECT_EQ(r.enemy->iEnemyState, 1);
  // The order of the two operands matters: the call changes the state that the second one reads.
  EXPECT_TRUE(r.enemy->processStumble() == false && r.enemy->iEnemyState == 2) << "state 1 counts as a first stumble";
  EXPECT_TRUE(r.enemy->processStumble());
  EXPECT_EQ(r.enemy->iEnemyState, 0);
}

TEST(RunEnemy, FollowsWorldAxesAndKeepsItsHeightDuringAJump) {
  RunWorld r;
  r.launch();
  // Starting from x 0 makes the expected value simple: one step covers a fifth of the way to the
  // point fEnemyPosition behind the character. With a target at 10, the enemy would be at 2.
  r.enemy->transform().setPosition({0, 0.6f, 0});
  steps(r, 1);
  Vec3 p = r.player->transform().position();
  Vec3 e = r.enemy->transform().position();
  EXPECT_NEAR(e.x, Lerp(0, p.x - r.enemy->fEnemyPosition, 0.2f), 1e-3);
  r.key("up");
  steps(r, 3);
  ASSERT_TRUE(r.ctrl->bInAir);
  float y = r.enemy->transform().position().y;
  // Thirteen steps after the key the jump, about 37 steps long, is still going on, so an enemy
  // that copied the character's height would have moved.
  steps(r, 10);
  EXPECT_FLOAT_EQ(r.enemy->transform().position().y, y);
}

TEST(RunEnemy, TurnsAcrossTheTrackAtTheEndOfTheRun) {
  RunWorld r;
  r.launch();
  r.enemy->playDeathAnimation();
  steps(r, 1);
  EXPECT_EQ(r.enemy->iEnemyState, 5);
  EXPECT_TRUE(r.sound->isPlaying(EnemySounds::TiresSqueal));
  // The turn is over within these 1.2 s: state 5 while the enemy turns, 6 afterwards with the
  // siren off.
  steps(r, 60);
  EXPECT_EQ(r.enemy->iEnemyState, 6);
  EXPECT_FALSE(r.sound->isPlaying(EnemySounds::Siren));
}

// --- the camera --------------------------------------------------------------------

TEST(RunCamera, ShakeImpulseByValue) {
  RunWorld r;
  const std::pair<int, float> table[] = {{1, 1.0f}, {2, 2.0f}, {3, 1.3f}, {4, 1.5f}, {5, 1.3f}};
  for (auto [value, amplitude] : table) {
    r.camera->setCameraShakeImpulseValue(value);
    EXPECT_FLOAT_EQ(r.camera->fCamShakeImpulse, amplitude) << value;
  }
  // 0 and 6 are the neighbours of the valid range from 1 to 5. The amplitude left by the last
  // table entry, 1.3, has to survive both calls.
  r.camera->setCameraShakeImpulseValue(0);
  r.camera->setCameraShakeImpulseValue(6);
  EXPECT_FLOAT_EQ(r.camera->fCamShakeImpulse, 1.3f) << "other values leave it";
}

TEST(RunCamera, ShakeDiesAwayEvenWhilePaused) {
  RunWorld r;  // the main menu: the run is paused
  r.camera->setCameraShakeImpulseValue(2);
  steps(r, 1);
  // One step takes 8 percent off, 2.0 to 1.84. After 200 more the value is compared with exactly
  // 0, so the fading has to end there and not just become very small.
  EXPECT_FLOAT_EQ(r.camera->fCamShakeImpulse, 2.0f * (1 - 4 * 0.02f));
  steps(r, 200);
  EXPECT_EQ(r.camera->fCamShakeImpulse, 0.f);
}

TEST(RunCamera, FollowsFromLaunchAndRisesIntoTheDeathView) {
  RunWorld r;
  EXPECT_EQ(r.camera->iCameraState, 0);
  r.launch();
  EXPECT_EQ(r.camera->iCameraState, 1);
  steps(r, 50);
  Vec3 mesh = r.player->transform().find("PlayerRotation/PlayerMesh")->position();
  Vec3 cam = r.camera->transform().position();
  EXPECT_NEAR(cam.y, mesh.y + 35, 0.5);
  EXPECT_LT(cam.x, mesh.x) << "behind the character, which runs along +x";
  // Set directly, without a crash, so that the camera's change to the death view is tested apart
  // from the sensors and their shake.
  r.game->CurrentEnergy = 0;
  r.frames(1);
  EXPECT_EQ(r.camera->iCameraState, 2);
  steps(r, 1);
  mesh = r.player->transform().find("PlayerRotation/PlayerMesh")->position();
  // The death view starts 30 above the mesh, where the follow view was 35. The mesh position is
  // read again because it can have moved since.
  EXPECT_FLOAT_EQ(r.camera->transform().position().y, mesh.y + 30);
  const float pitch = r.camera->fCameraRotationX;
  EXPECT_GT(r.camera->transform().localEulerAngles().x, pitch) << "tilting down";
  steps(r, 30);
  EXPECT_NEAR(r.camera->transform().localEulerAngles().x, 40.f, 0.5f) << "all the way down to the death view's pitch";
}

TEST(RunCamera, RotateAlongYTurnsAboutTheVerticalWith57Point3) {
  Vec3 v = CameraControllerCS::rotateAlongY({-1, 0, 0}, 90);
  // 57.3 is a rounded 180 / pi. For 90 degrees it gives about 1.57068 instead of 1.57080, so x
  // comes out near -0.0001 and not 0, a difference the tolerance of 1e-6 would notice.
  EXPECT_NEAR(v.x, -std::cos(90 / 57.3f), 1e-6);
  EXPECT_NEAR(v.z, std::sin(90 / 57.3f), 1e-6);
  // The height of the input is dropped: a y of 5 comes back as 0, so a caller has to add its own
  // height afterwards.
  EXPECT_EQ(CameraControllerCS::rotateAlongY({0, 5, 0}, 30).y, 0.f);
}

}  // namespace
}  // namespace gm
