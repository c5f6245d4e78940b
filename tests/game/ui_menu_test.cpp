// The 3D-text menus in the game scene: taps through the HUD camera, the
// settings radio buttons, the back key, the resume countdown, the layout
// factor and the way from the main menu through a run and back.
#include <gtest/gtest.h>

#include <functional>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/mesh_renderer.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/ui/menu_script.h"
#include "tests/game/ui_test_support.h"

namespace gm {
namespace {

using uitest::shown;
using uitest::tapObject;
using uitest::textOf;

constexpr const char* kMain = "MenuGroup/MainMenu";
constexpr const char* kSettings = "MenuGroup/Settings";

class MenuScene : public ::testing::Test {
 protected:
  void SetUp() override {
    h.loadScene(1);
    h.frames(3);
    ASSERT_NE(menu(), nullptr);
    ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  }
  MenuScriptCS* menu() { return h.component<MenuScriptCS>("MenuGroup"); }
  InGameScriptCS* game() { return h.component<InGameScriptCS>("Player"); }
  int frame() { return h.runtime().framesRun(); }
  void backKey() {
    h.key("escape");
    h.frames(3);
  }
  bool markShown(const std::string& path) {
    auto* mr = h.component<MeshRenderer>(std::string(kSettings) + "/" + path + "/RadioButton_Foreground");
    EXPECT_NE(mr, nullptr) << path;
    return mr && mr->enabled();
  }
  void tapRadio(const std::string& path) { tapObject(h, std::string(kSettings) + "/" + path + "/RadioButton_Background"); }
  void launch() {
    tapObject(h, std::string(kMain) + "/Buttons/Button_TapToPlay");
    ASSERT_FALSE(game()->isGamePaused());
  }

  Harness h;
};

TEST_F(MenuScene, ATapActsOnlyAfterTheRelease) {
  Vec2 p = uitest::screenPointOf(h, std::string(kMain) + "/Buttons/Button_Settings");
  h.runtime().inputScript().press(frame(), p);
  h.frames(10);  // held: pressed, not acted upon
  EXPECT_EQ(menu()->iTapState, 1);
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);

  h.runtime().inputScript().release(frame(), p);
  h.frames(1);  // released, and acted upon in the next pass of that frame
  EXPECT_EQ(menu()->iTapState, 0);
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::SettingsMenu);
  EXPECT_TRUE(shown(h, kSettings));
  EXPECT_FALSE(shown(h, kMain));
}

TEST_F(MenuScene, ATapOnNothingOrOnAnotherMenusButtonIsIgnored) {
  h.tap({540, 1300});  // the empty middle of the main menu
  h.frames(4);
  EXPECT_EQ(menu()->iTapState, 0);
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  // The settings menu's back button, while the main menu is current.
  menu()->handlerMainMenu(menu()->tSettingsButtons[0]);
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
}

TEST_F(MenuScene, RadioButtonsActOnlyWhenTheirOptionIsNotSelected) {
  tapObject(h, std::string(kMain) + "/Buttons/Button_Settings");
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::SettingsMenu);
  auto* controls = h.component<ControllerScriptCS>("Player");
  auto* sound = h.component<SoundManagerCS>("SoundManager");
  ASSERT_NE(controls, nullptr);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(markShown("ControlType/Button_Swipe"));

  // The selected option: no call reaches the player controller's store key.
  h.store().setInt("ControlsType", 7);
  tapRadio("ControlType/Button_Swipe");
  EXPECT_EQ(h.store().getInt("ControlsType"), 7);

  tapRadio("ControlType/Button_Gyro");
  EXPECT_FALSE(controls->isSwipeControlEnabled());
  EXPECT_EQ(h.store().getInt("ControlsType"), 0);
  EXPECT_TRUE(markShown("ControlType/Button_Gyro"));
  EXPECT_FALSE(markShown("ControlType/Button_Swipe"));

  // The marks decide: with the ON mark shown, tapping ON does nothing even
  // when the sound manager says otherwise.
  sound->toggleMusicEnabled(false);
  tapRadio("Music/Button_ON");
  EXPECT_FALSE(sound->isMusicEnabled());
  tapRadio("Music/Button_OFF");
  EXPECT_FALSE(markShown("Music/Button_ON"));
  EXPECT_TRUE(markShown("Music/Button_OFF"));
  sound->toggleMusicEnabled(true);
  tapRadio("Music/Button_OFF");  // already selected
  EXPECT_TRUE(sound->isMusicEnabled());

  tapRadio("Sound/Button_OFF");
  EXPECT_FALSE(sound->isSoundEnabled());
  tapRadio("Sound/Button_ON");
  EXPECT_TRUE(sound->isSoundEnabled());
  EXPECT_TRUE(markShown("Sound/Button_ON"));

  // Shown again, the marks follow the settings.
  tapObject(h, std::string(kSettings) + "/Buttons/Button_Back");
  tapObject(h, std::string(kMain) + "/Buttons/Button_Settings");
  EXPECT_TRUE(markShown("ControlType/Button_Gyro"));
  EXPECT_TRUE(markShown("Music/Button_ON"));
}

TEST_F(MenuScene, TheBackKeyLeavesEverySideMenuForTheMainMenu) {
  for (int id : {MenuScriptCS::InstructionsMenu, MenuScriptCS::SettingsMenu, MenuScriptCS::MissionsMenu,
                 MenuScriptCS::AchievementsMenu}) {
    menu()->CloseMenu(MenuScriptCS::MainMenu);
    menu()->ShowMenu(id);
    backKey();
    EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu) << id;
    EXPECT_TRUE(shown(h, kMain)) << id;
  }
  // On the main menu the key is the exit prompt's (the start scene's services
  // script); without it, nothing quits behind the player's back.
  backKey();
  EXPECT_FALSE(h.device().quitRequested());
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
}

TEST_F(MenuScene, TheBackKeyDuringThePauseResumesThroughTheCountdown) {
  launch();
  game()->pauseGame();
  h.frames(2);
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::PauseMenu);
  backKey();
  EXPECT_EQ(menu()->CurrentMenu, -1);
  EXPECT_NE(menu()->iResumeGameState, 0);  // the countdown runs
  EXPECT_TRUE(game()->isGamePaused());     // the run does not resume at once
  h.seconds(3.5);
  EXPECT_FALSE(game()->isGamePaused());
}

TEST(MenuCountdown, ShowsFourToOneRoundingHalvesToEven) {
  struct Case { float elapsed; int shown; };
  for (Case c : {Case{0.f, 4}, Case{0.5f, 4}, Case{0.51f, 3}, Case{1.49f, 3}, Case{1.5f, 2}, Case{2.5f, 2},
                 Case{2.51f, 1}, Case{2.99f, 1}})
    EXPECT_EQ(MenuScriptCS::countdownNumber(c.elapsed), c.shown) << c.elapsed;
}

TEST_F(MenuScene, ResumeCountsDownThenHandsTheRunBack) {
  launch();
  game()->pauseGame();
  h.frames(2);
  tapObject(h, "MenuGroup/PauseMenu/Buttons/Button_Resume", 0);
  ASSERT_NE(menu()->iResumeGameState, 0);
  std::vector<std::string> seen;
  for (int i = 0; i < 60 * 4 && menu()->iResumeGameState != 0; ++i) {
    std::string t = textOf(h, "HUDMainGroup/HUDPauseCounter");
    if (!t.empty() && (seen.empty() || seen.back() != t)) seen.push_back(t);
    EXPECT_TRUE(game()->isGamePaused());
    h.frames(1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"4", "3", "2", "1"}));
  EXPECT_EQ(textOf(h, "HUDMainGroup/HUDPauseCounter"), "");
  // The run controller takes the resume on its next frame and shows the HUD.
  h.frames(1);
  EXPECT_FALSE(game()->isGamePaused());
  EXPECT_TRUE(shown(h, "HUDMainGroup/HUDGroup"));
  EXPECT_FALSE(menu()->enabled());
}

TEST(MenuLayout, ResolutionFactorForThreeScreens) {
  EXPECT_NEAR(MenuScriptCS::resolutionFactorFor(1080, 1920), 0.334f, 0.001f);
  EXPECT_NEAR(MenuScriptCS::resolutionFactorFor(768, 1024), -18.78f, 0.01f);
  EXPECT_NEAR(MenuScriptCS::resolutionFactorFor(1080, 2400), 19.45f, 0.01f);
}

TEST(MenuLayout, AWiderScreenMovesTheHudGroupsOutwards) {
  struct Screen { int w, h; };
  auto xOf = [](Harness& h, const char* path) { return h.world().find(path)->transform().position().x; };
  for (Screen s : {Screen{1080, 1920}, Screen{768, 1024}, Screen{1080, 2400}}) {
    Harness h;
    h.world().input().setScreen(s.w, s.h);
    h.loadScene(1);
    h.frames(2);
    float f = h.component<MenuScriptCS>("MenuGroup")->getResolutionFactor();
    EXPECT_NEAR(f, MenuScriptCS::resolutionFactorFor(s.w, s.h), 1e-4f);
    // The groups' own x axis points to the screen's left.
    EXPECT_NEAR(xOf(h, "HUDMainGroup/HUDGroup/HUDCurrencyGroup"), -10000.f - 54.f + f, 0.01f) << s.w;
    EXPECT_NEAR(xOf(h, "HUDMainGroup/HUDGroup/HUDScoreGroup"), -10000.f - 54.f + f, 0.01f) << s.w;
    EXPECT_NEAR(xOf(h, "HUDMainGroup/HUDGroup/HUDPause"), -10000.f + 49.f - f, 0.01f) << s.w;
  }
}

// The buttons' boxes, parked high above the hidden menus and many of them
// longer than the sweep's short reach, would be tested against the player's
// sensors every step on a layer the sensors meet; taps (the tests here) reach
// them on any layer.
TEST_F(MenuScene, NoInterfaceColliderIsOnALayerThePlayersSensorsMeet) {
  const int sensorLayer = h.world().find("PlayerFrontCollider")->layer();
  PhysicsWorld* physics = h.world().physics();
  ASSERT_NE(physics, nullptr);
  int colliders = 0;
  std::function<void(const Transform&)> visit = [&](const Transform& t) {
    if (t.gameObject().getComponent<Collider>()) {
      ++colliders;
      EXPECT_FALSE(physics->layersInteract(t.gameObject().layer(), sensorLayer)) << t.gameObject().path();
    }
    for (const Transform* child : t.children()) visit(*child);
  };
  for (const char* root : {"MenuGroup", "HUDMainGroup"}) visit(h.world().find(root)->transform());
  EXPECT_GT(colliders, 40);  // the menus', the shop's and the HUD's buttons
}

TEST_F(MenuScene, FromTheMainMenuThroughARunAndBack) {
  EXPECT_FALSE(shown(h, "HUDMainGroup/HUDGroup"));
  launch();
  EXPECT_FALSE(menu()->enabled());
  EXPECT_FALSE(shown(h, kMain));
  EXPECT_TRUE(shown(h, "HUDMainGroup/HUDGroup"));
  h.seconds(2);

  // The HUD's pause button, then resume.
  tapObject(h, "HUDMainGroup/HUDGroup/HUDPause");
  EXPECT_TRUE(game()->isGamePaused());
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::PauseMenu);
  EXPECT_TRUE(menu()->enabled());
  EXPECT_NE(textOf(h, "MenuGroup/PauseMenu/Text_MissionDescription").find("1. "), std::string::npos);
  tapObject(h, "MenuGroup/PauseMenu/Buttons/Button_Resume");
  h.seconds(3.2);
  EXPECT_FALSE(game()->isGamePaused());

  // A crash ends the run; the game-over menu shows the score.
  game()->collidedWithObstacle();
  h.seconds(3.5);
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::GameOverMenu);
  EXPECT_TRUE(shown(h, "MenuGroup/GameOver"));
  EXPECT_EQ(textOf(h, "MenuGroup/GameOver/Score"), std::to_string(game()->getLevelScore()));
  EXPECT_GT(game()->getLevelScore(), 0);

  // Play again goes through the start of the game: scene 0 is loaded.
  int loads = h.world().scenesLoaded();
  tapObject(h, "MenuGroup/GameOver/Buttons/Button_Play");
  EXPECT_EQ(h.world().scenesLoaded(), loads + 1);
  EXPECT_EQ(h.world().activeSceneIndex(), 0);
  h.loadScene(1);  // the start scene's services script passes on to the game
  h.frames(3);
  EXPECT_EQ(h.component<MenuScriptCS>("MenuGroup")->CurrentMenu, MenuScriptCS::MainMenu);
  EXPECT_EQ(h.component<InGameScriptCS>("Player")->getCurrencyCount(), 9000);
}

TEST_F(MenuScene, ThePauseMenusBackButtonAbandonsTheRun) {
  launch();
  game()->pauseGame();
  h.frames(2);
  tapObject(h, "MenuGroup/PauseMenu/Buttons/Button_Back");
  EXPECT_EQ(h.world().activeSceneIndex(), 0);
}

TEST_F(MenuScene, TheGameOverBackKeyReturnsToTheStart) {
  launch();
  game()->collidedWithObstacle();
  h.seconds(3.5);
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::GameOverMenu);
  int loads = h.world().scenesLoaded();
  backKey();
  EXPECT_EQ(h.world().scenesLoaded(), loads + 1);
  EXPECT_EQ(h.world().activeSceneIndex(), 0);
}

TEST_F(MenuScene, TheMissionsMenuShowsTheActiveMissions) {
  tapObject(h, std::string(kMain) + "/Buttons/Button_Missions");
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MissionsMenu);
  EXPECT_EQ(textOf(h, "MenuGroup/MissionsMenu/Text_MissionDescription").rfind("1. Start your first run\n (0/1)", 0), 0u);
  EXPECT_NE(textOf(h, "MenuGroup/AchievementsMenu/Text_Achievements").find("1. Play your first run (0/1) \n"),
            std::string::npos);
}

}  // namespace
}  // namespace gm
