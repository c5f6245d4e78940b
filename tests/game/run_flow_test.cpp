// A run of the real game scene: the crash that ends it, the death scene, the
// game-over sequence, pause and resume, the application coming back, and the
// animator variant of the character.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/ui/camera.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/menu_script.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

// Each test gets a new fixture and so its own Harness and scene. SetUp runs two frames before it
// looks up the two components of "Player", and a failed ASSERT there skips the test body, so the
// tests can use game and ctrl without a null check. A test starts with the main menu up and the
// game paused until it calls launch().
class RunFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    h.loadScene(1);
    h.frames(2);
    game = h.component<InGameScriptCS>("Player");
    ctrl = h.component<ControllerScriptCS>("Player");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(ctrl, nullptr);
  }
  void launch() {
    game->launchGame();
    h.frames(30);  // the start patch is clear for its first fifth
  }
  // A wall across every lane just ahead of the character.
  void wallAhead(float distance) {
    GameObject* o = h.world().createObject("TestWall");
    o->setLayer(10);
    o->transform().setPosition(ctrl->transform().position() + Vec3{distance, 0, 0});
    auto* box = o->addComponent<BoxCollider>();
    // Two units thick along the running direction and centred at the given distance, so the near
    // face is one unit closer: wallAhead(25) starts 24 units ahead. The 80 units across cover z
    // from 40 below to 40 above the character, more than the lanes need.
    box->size = {2, 30, 80};
  }

  Harness h;
  InGameScriptCS* game = nullptr;
  ControllerScriptCS* ctrl = nullptr;
};

TEST_F(RunFlow, SceneStartsInTheMainMenu) {
  EXPECT_TRUE(game->isGamePaused());
  EXPECT_EQ(game->iMenuStatus, 2);
  EXPECT_TRUE(game->isCustomMenuEnabled());
  EXPECT_FALSE(ctrl->isMechAnimEnabled());
  EXPECT_EQ(h.world().time().targetFrameRate(), 60);
  EXPECT_TRUE(h.world().renderSettings().fog);
}

TEST_F(RunFlow, CrashDeathSceneAndGameOverMenuOneFrameAfterThePowerups) {
  launch();
  wallAhead(25);
  // One counter serves both loops. The crash may use up to 120 frames, and the wait for the game
  // over continues the count to 400 rather than starting at zero. The ASSERT after each loop tells
  // success from running out of frames.
  int guard = 0;
  while (!game->isEnergyZero() && guard++ < 120) h.frames(1);
  ASSERT_TRUE(game->isEnergyZero()) << "a crash at full energy ends the run";
  EXPECT_EQ(game->CurrentEnergy, 0);
  h.frames(1);
  ASSERT_GT(ctrl->fDeathAnimStartTime, 0.f);
  EXPECT_FALSE(ctrl->bControlsEnabled);
  EXPECT_FLOAT_EQ(ctrl->fCurrentForwardSpeed, 0.f);

  auto* powerups = h.component<PowerupsMainControllerCS>("Player");
  auto* menu = h.component<MenuScriptCS>("MenuGroup");
  ASSERT_NE(powerups, nullptr);
  ASSERT_NE(menu, nullptr);
  // Switched on during the death scene so that the game-over sequence has something to switch off.
  // Without it the later check that powerups are off would pass even if the sequence never touched
  // them.
  powerups->activatePowerUp(PowerupsMainControllerCS::PowerUps::Magnetism);

  while (!game->bGameOver && guard++ < 400) h.frames(1);
  ASSERT_TRUE(game->bGameOver);
  const float lasted = h.world().time().time() - ctrl->fDeathAnimStartTime;
  EXPECT_GE(lasted, 3.f);
  // The upper limit is 3.025 s. A frame at 60 per second takes about 0.0167 s, so the first frame
  // at or past 3 s passes and one frame more, at about 0.033 s over, fails.
  EXPECT_LT(lasted, 3.f + 1.5f / 60) << "the death scene lasts 3 s of game time";
  EXPECT_TRUE(game->isGamePaused());
  EXPECT_EQ(game->iDeathStatus, 1);
  EXPECT_TRUE(powerups->isPowerupActive(PowerupsMainControllerCS::PowerUps::Magnetism));

  h.frames(1);
  // The sequence advances one status per frame: 1 when the run is over, 2 when the powerups have
  // been switched off, 0 when the menu has been opened. The checks in between pin the order as
  // well as the result.
  EXPECT_EQ(game->iDeathStatus, 2);
  EXPECT_FALSE(powerups->isPowerupActive()) << "powerups off first";
  EXPECT_NE(menu->CurrentMenu, MenuScriptCS::GameOverMenu);
  h.frames(1);
  EXPECT_EQ(game->iDeathStatus, 0);
  EXPECT_EQ(menu->CurrentMenu, MenuScriptCS::GameOverMenu) << "the menu one frame later";
}

TEST_F(RunFlow, ResumeKeepsTheWorldStillUntilTheNextFrame) {
  launch();
  game->pauseGame();
  EXPECT_EQ(game->iPauseStatus, 1);
  h.frames(1);
  EXPECT_EQ(game->iPauseStatus, 2);
  const float x = ctrl->transform().position().x;
  h.frames(10);
  EXPECT_FLOAT_EQ(ctrl->transform().position().x, x) << "paused";
  // Resume records a request as status 3, and the pause is lifted in the following frame. Code
  // that reads isGamePaused() right after the click therefore still sees true.
  game->processClicksPauseMenu(PauseMenuEvents::Resume);
  EXPECT_EQ(game->iPauseStatus, 3);
  EXPECT_TRUE(game->isGamePaused());
  h.frames(1);
  EXPECT_FALSE(game->isGamePaused());
  EXPECT_FLOAT_EQ(ctrl->transform().position().x, x) << "the steps of the resume frame ran before it was taken";
  h.frames(2);
  EXPECT_GT(ctrl->transform().position().x, x);
}

TEST_F(RunFlow, ComingBackToTheForegroundPausesOnlyARunningGame) {
  h.world().applicationPause(false);  // main menu up
  EXPECT_EQ(game->iPauseStatus, 0);
  launch();
  h.world().applicationPause(true);
  EXPECT_EQ(game->iPauseStatus, 0) << "going to the background does not pause";
  h.world().applicationPause(false);
  EXPECT_EQ(game->iPauseStatus, 1);
  EXPECT_TRUE(h.logged("Application Paused : False"));
}

TEST_F(RunFlow, EnergyAndWalletHaveNoBounds) {
  game->collidedWithObstacle();
  game->collidedWithObstacle();
  // A crash at full energy leaves 0, so a second hit goes below it to -100. isEnergyZero() has to
  // hold for negative values too; a comparison with exactly 0 would miss this case.
  EXPECT_EQ(game->getCurrentEnergy(), -100);
  EXPECT_TRUE(game->isEnergyZero());
  // Taking 9500 from the starting 9000 gives -500: the balance is not held at zero, so a caller
  // has to check the price before it spends.
  game->alterCurrencyCount(-9500);
  EXPECT_EQ(game->getCurrencyCount(), -500);
}

TEST_F(RunFlow, GameOverButtonsLeaveForTheStartScene) {
  game->procesClicksDeathMenu(GameOverMenuEvents::Play);
  h.frames(1);
  EXPECT_EQ(h.world().activeSceneIndex(), 0) << "Play passes through the start scene and the main menu too";
}

TEST_F(RunFlow, TapOnTheHudPauseButtonPausesTheRun) {
  launch();
  ASSERT_NE(ctrl->HUDCamera, nullptr);
  ASSERT_NE(ctrl->tPauseButton, nullptr);
  // The tap point is worked out from the button's position through the HUD camera, so the test
  // goes on hitting the button when the layout or the screen size changes.
  Vec3 c = ctrl->HUDCamera->worldToScreenPoint(ctrl->tPauseButton->position());
  h.tap({c.x, c.y});
  h.frames(3);
  EXPECT_TRUE(game->isGamePaused());
  EXPECT_EQ(game->iPauseStatus, 2);
}

TEST_F(RunFlow, AFlickEndingOnThePauseButtonIsASwipeAndNoTap) {
  launch();
  h.frames(10);
  Vec3 c = ctrl->HUDCamera->worldToScreenPoint(ctrl->tPauseButton->position());
  h.swipe({c.x, c.y - 400}, {c.x, c.y}, 1);  // upwards: a jump
  h.frames(3);
  EXPECT_FALSE(game->isGamePaused());
  EXPECT_TRUE(ctrl->isInAir());
}

TEST_F(RunFlow, ControlTypeIsStoredAndReadBack) {
  // The fallback of -1 tells a stored 1 from a key that was never written.
  EXPECT_EQ(h.store().getInt("ControlsType", -1), 1) << "written with the default on the first frame";
  ctrl->toggleSwipeControls(false);
  h.restart();
  h.loadScene(1);
  h.frames(2);
  // The component is looked up again because ctrl points into the scene from before the restart.
  EXPECT_FALSE(h.component<ControllerScriptCS>("Player")->isSwipeControlEnabled());
}

TEST(RunFlowVariant, AnimatorSceneRunsTheCharacterWithTheStateMachine) {
  Harness h;
  auto list = h.world().buildList();
  ASSERT_GE(list.size(), 2u);
  // The list is a copy, so the changed entry takes effect through setBuildList, which has to come
  // before loadScene(1) picks the entry by its index.
  list[1].file = "scenes/Scene_1_MecAnim.json";
  h.world().setBuildList(list);
  h.loadScene(1);
  h.frames(2);
  auto* ctrl = h.component<ControllerScriptCS>("Player");
  ASSERT_NE(ctrl, nullptr);
  ASSERT_TRUE(ctrl->isMechAnimEnabled());
  ASSERT_NE(ctrl->aPlayerMecAnim, nullptr);
  h.component<InGameScriptCS>("Player")->launchGame();
  h.frames(30);
  EXPECT_TRUE(ctrl->aPlayerMecAnim->isInState("Run"));
  h.key("down");
  h.frames(3);
  // During the blend the current state can still be the old one with "Slide" as the next, so
  // either counts as having started the slide.
  EXPECT_TRUE(ctrl->aPlayerMecAnim->isInState("Slide") || ctrl->aPlayerMecAnim->nextStateName() == "Slide");
  h.seconds(1.5);
  EXPECT_FALSE(ctrl->bInDuck);
  EXPECT_TRUE(ctrl->aPlayerMecAnim->isInState("Run"));
}

}  // namespace
}  // namespace gm
