// The player controller's mechanics on a small world: standing height, lane
// changes, jumps and their queue, dives, ducks in both animation modes, and
// the swipe detector.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/game/run_fixture.h"

namespace gm {
namespace {

using testing::RunWorld;

// One frame of exactly one physics step.
void step(RunWorld& r, int n = 1) {
  // With 0.02 s a frame, the tests can count steps as time: 10 steps are 0.2 s. The order inside
  // matters: input is opened for the frame, a key left from the last frame is released, new input
  // is fed, and then the world runs and reads it.
  for (int i = 0; i < n; ++i) {
    r.world.input().beginFrame();
    if (!r.pendingRelease.empty()) r.world.input().keyUp(r.pendingRelease);
    r.pendingRelease.clear();
    if (r.feed) r.feed(r.world.input());
    // Cleared after one use, so a key or pointer event is fed in a single frame even when n is
    // larger than 1.
    r.feed = nullptr;
    r.world.frame(0.02);
  }
}

TEST(RunPlayer, StandsAboveTheGroundWithItsShadowAndSensors) {
  RunWorld r;
  r.launch();
  r.frames(10);
  EXPECT_FLOAT_EQ(r.height(), 0.6f);
  // The shadow lies 0.1 above the character's own 0.6.
  EXPECT_FLOAT_EQ(r.player->transform().find("BlobShadowPlane")->position().y, 0.7f);
  Vec3 p = r.player->transform().position();
  Vec3 sides = r.sides->transform().position(), front = r.front->transform().position();
  EXPECT_NEAR(sides.y - p.y, 5, 1e-4);
  EXPECT_NEAR(front.x - p.x, 7, 1e-4);
}

// The shadow lies flat on whatever ground is under the runner: tilted with
// a sloping ground, level again once the ground is level.
TEST(RunPlayer, TheShadowFollowsTheGroundsTilt) {
  RunWorld r;
  r.launch();
  r.frames(5);
  Transform& shadow = *r.player->transform().find("BlobShadowPlane");
  Transform& ground = r.world.find("Ground")->transform();
  // The direction the shadow's surface faces. Comparing it with the ground's normal avoids
  // comparing Euler angles, where different triples can describe the same rotation.
  auto shadowUp = [&] { return shadow.rotation() * Vec3{0, 1, 0}; };
  EXPECT_NEAR(shadowUp().y, 1.f, 1e-5f);
  // Both signs are tried, and the closing 0 checks that the tilt is taken back. At 8 degrees the
  // normal's y is about 0.990 and its sideways part about 0.139, far outside the tolerance for a
  // shadow that stayed level.
  for (float tilt : {8.f, -5.f, 0.f}) {
    SCOPED_TRACE(tilt);
    ground.setLocalEulerAngles({tilt, 0, 0});
    step(r, 2);
    const Vec3 normal = ground.rotation() * Vec3{0, 1, 0};
    const Vec3 up = shadowUp();
    EXPECT_NEAR(up.x, normal.x, 1e-4f);
    EXPECT_NEAR(up.y, normal.y, 1e-4f);
    EXPECT_NEAR(up.z, normal.z, 1e-4f);
  }
}

TEST(RunPlayer, StillUntilTheRunIsLaunched) {
  RunWorld r;
  r.frames(30);
  EXPECT_TRUE(r.game->isGamePaused());
  EXPECT_FLOAT_EQ(r.ctrl->fCurrentForwardSpeed, 0.5f);
  EXPECT_TRUE(r.clipPlayer->isPlaying("Idle_1") || r.clipPlayer->isPlaying("Idle_2"));
  r.launch();
  EXPECT_TRUE(r.clipPlayer->isPlaying("run"));
  EXPECT_FALSE(r.game->isGamePaused());
  EXPECT_EQ(r.enemy->iEnemyState, 2);  // every run opens with the chase
}

TEST(RunPlayer, LaneChangeTakesTwoTenthsAndEndsInOneReturnToRunning) {
  RunWorld r;
  r.launch();
  step(r, 5);
  r.feed = [](Input& in) { in.keyDown("right"); };
  step(r);  // the key is read after this frame's step
  // The lane number changes at once, while the sideways position follows over the next steps.
  ASSERT_EQ(r.ctrl->iLanePosition, 1);
  EXPECT_TRUE(r.ctrl->bInStrafe);
  step(r, 9);
  EXPECT_TRUE(r.ctrl->bInStrafe) << "0.18 s: still strafing";
  // Each step covers a tenth of the lane change. The step that read the key did not move the
  // character yet, so nine more give 0.9 and the tenth reaches 1.
  EXPECT_NEAR(r.ctrl->fCurrentStrafePosition, 0.9f, 1e-4);
  step(r);
  EXPECT_FALSE(r.ctrl->bInStrafe) << "0.2 s: the lane is reached";
  EXPECT_FLOAT_EQ(r.ctrl->fCurrentStrafePosition, 1.f);
  // A lane is 16 units wide, and right is the negative direction.
  EXPECT_FLOAT_EQ(r.ctrl->fHorizontalDistance, -16.f);
  // Standing in the lane does not return to running again.
  r.ctrl->bInStrafe = true;
  // The flag was raised by hand as a probe. If arriving in the lane were handled again in any of
  // these 20 steps, the flag would be cleared.
  step(r, 20);
  EXPECT_TRUE(r.ctrl->bInStrafe);
}

TEST(RunPlayer, LaneChangesStopAtTheOuterLanes) {
  RunWorld r;
  r.launch();
  for (int i = 0; i < 3; ++i) {
    r.key("left");
    r.frames(2);
  }
  EXPECT_EQ(r.ctrl->iLanePosition, -1);
  // The first press goes from lane 0 to -1 and the other two are refused. A refused change must
  // not touch the last lane either: had it been recorded, this would be -1, and a stumble would
  // have no lane to go back to.
  EXPECT_EQ(r.ctrl->iLastLanePosition, 0);
}

TEST(RunPlayer, JumpQueuedInTheAirIsTakenOnTheFirstFrameOnTheGround) {
  RunWorld r;
  r.launch();
  r.frames(5);
  r.key("up");
  r.frames(2);
  ASSERT_TRUE(r.ctrl->bInAir);
  EXPECT_GT(r.height(), 0.6f);
  r.key("up");  // in the air: queued
  EXPECT_TRUE(r.ctrl->bDirectionQueueFlag);
  EXPECT_EQ(r.ctrl->directionQueue, SwipeDirection::Jump);
  int guard = 0;
  while (r.ctrl->bInAir && guard++ < 120) r.frames(1);
  ASSERT_FALSE(r.ctrl->bInAir);
  EXPECT_TRUE(r.ctrl->bJumpFlag) << "the queued jump is requested in the landing frame";
  EXPECT_FALSE(r.ctrl->bDirectionQueueFlag);
  // The landing frame raises the request, and the jump itself starts in a later one, so bInJump is
  // checked after two more frames.
  r.frames(2);
  EXPECT_TRUE(r.ctrl->bInJump);
}

TEST(RunPlayer, JumpArcLastsAboutThreeQuartersOfASecond) {
  RunWorld r;
  r.launch();
  r.key("up");
  int steps = 0;
  float top = 0;
  // The key is read after this frame's physics step, so this step is left out of the count, which
  // starts with the character already in the air.
  step(r);
  while (r.ctrl->bInAir && steps < 200) {
    step(r);
    ++steps;
    top = std::max(top, r.height());
  }
  // Take-off speed 185, gravity 500, heights scaled by 1/1.4.
  EXPECT_NEAR(steps * 0.02, 0.74, 0.05);
  // The flight takes 2 * 185 / 500 = 0.74 s, or 37 steps. The rise is 185 * 185 / (2 * 500) =
  // 34.2, divided by 1.4 about 24.4, so the top is near 25.
  EXPECT_NEAR(top, 0.6f + 185.f * 185.f / 1000.f / 1.4f, 2.f);
}

TEST(RunPlayer, DuckSwipeInTheAirBecomesADiveThatEndsInASlide) {
  RunWorld r;
  r.launch();
  r.key("up");
  r.frames(4);
  ASSERT_TRUE(r.ctrl->bInAir);
  // A drag of 400 pixels downwards. On the ground it would be a duck; in the air it sets the dive
  // flag, and the duck follows on landing, which is why the sensors must be at half size by the
  // end.
  r.swipe2({540, 1200}, {540, 800});
  EXPECT_TRUE(r.ctrl->bDiveFlag);
  int guard = 0;
  while (r.ctrl->bInAir && guard++ < 120) r.frames(1);
  EXPECT_LT(guard, 20) << "a dive comes down much faster than the jump";
  EXPECT_FALSE(r.ctrl->bDiveFlag);
  EXPECT_TRUE(r.ctrl->bInDuck);
  EXPECT_TRUE(r.clipPlayer->isPlaying("slide"));
  EXPECT_EQ(r.sides->transform().localScale(), r.ctrl->v3BFCDefaultScale / 2);
}

TEST(RunPlayer, DuckHalvesTheSensorsUntilTheSlideEnds) {
  RunWorld r;
  r.launch();
  r.key("down");
  EXPECT_TRUE(r.ctrl->bInDuck);
  EXPECT_EQ(r.front->transform().localScale(), r.ctrl->v3BNCDefaultScale / 2);
  r.key("down");  // already ducking: queued
  EXPECT_TRUE(r.ctrl->bDirectionQueueFlag);
  r.seconds(0.8);  // the slide clip (0.9 s at speed 1.4) is over; the queued duck starts
  EXPECT_TRUE(r.ctrl->bInDuck);
  EXPECT_FALSE(r.ctrl->bDirectionQueueFlag);
  // One slide takes 0.9 / 1.4 = 0.64 s. At 0.8 s the queued one is under way, and it ends near
  // 1.29 s, well before the 1.6 s reached here. Both sensors must be back at full size by then,
  // since two ducks in a row must not halve them twice for good.
  r.seconds(0.8);
  EXPECT_FALSE(r.ctrl->bInDuck);
  EXPECT_EQ(r.front->transform().localScale(), r.ctrl->v3BNCDefaultScale);
  EXPECT_EQ(r.sides->transform().localScale(), r.ctrl->v3BFCDefaultScale);
}

TEST(RunPlayer, AJumpOutOfADuckGivesTheSensorsTheirRunningSizeBack) {
  RunWorld r;
  r.launch();
  r.key("down");
  ASSERT_EQ(r.front->transform().localScale(), r.ctrl->v3BNCDefaultScale / 2);
  r.key("up");
  for (int i = 0; i < 30 && r.ctrl->bInDuck; ++i) r.frames(1);
  // Tells how the duck ended: by the jump, and not by the slide running out on the ground, which
  // would also restore the sensors and hide a missing reset in the jump.
  ASSERT_TRUE(r.ctrl->bInAir);
  EXPECT_FALSE(r.ctrl->bInDuck);
  EXPECT_EQ(r.front->transform().localScale(), r.ctrl->v3BNCDefaultScale);
  EXPECT_EQ(r.sides->transform().localScale(), r.ctrl->v3BFCDefaultScale);
  for (int i = 0; i < 120 && r.ctrl->bInAir; ++i) r.frames(1);
  EXPECT_FALSE(r.ctrl->bInAir);
  EXPECT_EQ(r.front->transform().localScale(), r.ctrl->v3BNCDefaultScale) << "running on after the landing";
}

TEST(RunPlayer, AnimatorModeEndsTheDuckOnTheSlideToRunTransition) {
  RunWorld r(true);
  ASSERT_TRUE(r.ctrl->isMechAnimEnabled());
  r.launch();
  EXPECT_TRUE(r.animator->getBool("RunAnim"));
  r.frames(20);
  r.key("down");
  EXPECT_TRUE(r.animator->getBool("DuckAnim"));
  // The transition is active for part of the slide's end, so it is looked for in every frame and
  // remembered. A single check after the loop could come too late to see it.
  bool sawTransition = false;
  for (int i = 0; i < 90 && r.ctrl->bInDuck; ++i) {
    r.frames(1);
    sawTransition = sawTransition || r.animator->isTransition("Base.Slide -> Base.Run");
  }
  EXPECT_TRUE(sawTransition);
  EXPECT_FALSE(r.ctrl->bInDuck);
  EXPECT_FALSE(r.animator->getBool("DuckAnim"));
  EXPECT_TRUE(r.animator->getBool("RunAnim"));
  EXPECT_EQ(r.sides->transform().localScale(), r.ctrl->v3BFCDefaultScale);
}

TEST(RunPlayer, AnimatorModeStrafeParameterIsTrueForOneFrame) {
  RunWorld r(true);
  r.launch();
  r.key("right");
  EXPECT_TRUE(r.animator->getBool("StrafeRightAnim"));
  r.frames(1);
  // An animator bool keeps its value until code changes it, so the controller has to lower it
  // itself one frame after raising it.
  EXPECT_FALSE(r.animator->getBool("StrafeRightAnim"));
}

TEST(RunPlayer, TiltControlsSteerContinuouslyAndIgnoreLaneSwipes) {
  RunWorld r;
  r.ctrl->toggleSwipeControls(false);
  r.launch();
  // The reading is multiplied by 4.5: 0.2 becomes 0.9, which is the middle, and 1.0 becomes 4.5,
  // which is past the right edge.
  r.world.input().setAcceleration({0.2f, 0, -1});  // 0.9 after the factor: the centre line
  r.seconds(0.5);
  EXPECT_NEAR(r.ctrl->fHorizontalDistance, 0, 0.01);
  r.world.input().setAcceleration({1.0f, 0, -1});  // 4.5: full right, bounded
  r.seconds(3);
  // Tilt steering may go to 20 units from the middle, further than the outer lane's centre at 16.
  EXPECT_FLOAT_EQ(r.ctrl->fHorizontalDistance, -20.f);
  r.swipe2({100, 900}, {700, 900});
  EXPECT_EQ(r.ctrl->iLanePosition, 0) << "lane swipes need swipe controls";
  r.key("d");
  EXPECT_EQ(r.ctrl->iLanePosition, 1) << "keys change lanes with tilt controls too";
}

TEST(RunPlayer, IncompletePlayerIsLoggedByNameAndTheGameGoesOn) {
  installExecutionOrder();
  // The log is shared by the whole process, so it is emptied first. Otherwise messages from an
  // earlier test could satisfy the checks below, or break the one for exceptions.
  Log::clear();
  World w;
  GameObject* player = w.createObject("Player");
  auto* game = player->addComponent<InGameScriptCS>();
  player->addComponent<ControllerScriptCS>();
  w.createObject("Enemy")->addComponent<EnemyControllerCS>();
  w.frame(1.0 / 60);
  game->launchGame();
  for (int i = 0; i < 30; ++i) w.frame(1.0 / 60);
  EXPECT_TRUE(Log::contains("ControllerScriptCS on \"Player\": no child \"PlayerRotation\""));
  EXPECT_TRUE(Log::contains("ControllerScriptCS on \"Player\": neither \"PlayerRotation/PlayerMesh/Prisoner\""));
  EXPECT_TRUE(Log::contains("no SwipeControlsCS"));
  EXPECT_FALSE(Log::contains("exception in"));
  // 0 means that the launch went through in spite of the missing children; the main menu is 2.
  EXPECT_EQ(game->iMenuStatus, 0);
}

struct SwipeCase {
  Vec2 drag;
  SwipeDirection expected;
};

TEST(RunSwipe, ClassifiesDragsBySlopeAndLength) {
  RunWorld r;  // screen 1080 wide: a swipe is longer than 72 pixels
  // The steeper axis decides: (50, 100) has slope 2 and is a jump, (100, 50) has slope 0.5 and
  // goes right. At slope 1 neither wins and the result is Null. The length limit is exclusive, so
  // a drag of exactly 72 pixels is Null as well.
  const SwipeCase cases[] = {
      {{0, 100}, SwipeDirection::Jump},   {{0, -100}, SwipeDirection::Duck},  {{100, 0}, SwipeDirection::Right},
      {{-100, 0}, SwipeDirection::Left},  {{50, 100}, SwipeDirection::Jump},  {{-50, 100}, SwipeDirection::Jump},
      {{50, -100}, SwipeDirection::Duck}, {{-50, -100}, SwipeDirection::Duck}, {{100, 50}, SwipeDirection::Right},
      {{100, -50}, SwipeDirection::Right}, {{-100, 50}, SwipeDirection::Left}, {{-100, -50}, SwipeDirection::Left},
      {{100, 100}, SwipeDirection::Null}, {{-100, 100}, SwipeDirection::Null}, {{72, 0}, SwipeDirection::Null},
      {{60, 0}, SwipeDirection::Null},
  };
  for (const auto& c : cases) {
    // The end points are written straight into the detector, which tests the classification apart
    // from pointer events. For the drag (60, 0) the points are x 500 and 560.
    r.swipe->fInitialX = 500;
    r.swipe->fInitialY = 900;
    r.swipe->fFinalX = 500 + c.drag.x;
    r.swipe->fFinalY = 900 + c.drag.y;
    EXPECT_EQ(r.swipe->swipeDirection(), c.expected) << c.drag.x << ", " << c.drag.y;
  }
}

TEST(RunSwipe, OnePressYieldsAtMostOneSwipe) {
  RunWorld r;
  r.feed = [](Input& in) { in.pointerDown({500, 900}); };
  r.frames(1);
  r.feed = [](Input& in) { in.pointerMove({700, 900}); };
  r.frames(1);
  // The swipe is recognised while the pointer is still down. Reading it also clears it, so a
  // caller has to keep the value if it needs it twice.
  EXPECT_EQ(r.swipe->getSwipeDirection(), SwipeDirection::Right);
  EXPECT_EQ(r.swipe->getSwipeDirection(), SwipeDirection::Null) << "delivered once";
  r.feed = [](Input& in) { in.pointerMove({700, 1300}); };  // still held, dragged up
  r.frames(1);
  EXPECT_EQ(r.swipe->getSwipeDirection(), SwipeDirection::Null);
  r.feed = [](Input& in) { in.pointerUp({700, 1300}); };
  r.frames(1);
  // Releasing and pressing again arms the detector for another swipe; the upward drag of 400
  // pixels before that was ignored because the same press had already given one.
  r.feed = [](Input& in) { in.pointerDown({700, 1300}); };
  r.frames(1);
  r.feed = [](Input& in) { in.pointerMove({700, 1500}); };
  r.frames(1);
  EXPECT_EQ(r.swipe->getSwipeDirection(), SwipeDirection::Jump);
}

TEST(RunSwipe, AnUnreadSwipeIsClearedByTheNextPress) {
  RunWorld r;
  r.swipe2({500, 900}, {800, 900});
  // Read from the field, because getSwipeDirection() would clear it and leave the next press
  // nothing to do. A swipe made over the menu must not be carried out later in the run.
  ASSERT_EQ(r.swipe->sSwipeDirection, SwipeDirection::Right);  // the menu is up: nobody reads it
  r.feed = [](Input& in) { in.pointerDown({500, 900}); };
  r.frames(1);
  EXPECT_EQ(r.swipe->sSwipeDirection, SwipeDirection::Null);
}

}  // namespace
}  // namespace gm
