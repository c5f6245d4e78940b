// The start scene and the services script on the headless host: consent,
// the way from the default start through several runs, sign-in and the
// leaderboard, sharing, the exit prompt and failing host calls.
#include <gtest/gtest.h>

#include "engine/bridge/host_bridge.h"
#include "engine/physics/collider.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/immediate_gui.h"
#include "game/host/host_activity.h"
#include "game/host/kestrova_engine.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/ui/menu_script.h"
#include "tests/game/ui_test_support.h"

namespace gm {
namespace {

using uitest::shown;
using uitest::tapObject;

constexpr const char* kMain = "MenuGroup/MainMenu";

class StartScene : public ::testing::Test {
 protected:
  HeadlessHost& host() { return h.runtime().host(); }
  World& world() { return h.world(); }
  kestrova_engine* engine() { return kestrova_engine::instance(); }
  size_t calls(std::string_view method) { return h.bridge().countCalls(method); }
  int engines() {
    int n = 0;
    for (GameObject* r : world().roots())
      if (r->name() == "Engine") ++n;
    return n;
  }
  bool inGameScene() { return world().activeSceneName() == "Scene_1" && world().find("Player"); }
  void startGame() {
    h.loadScene(0);
    h.frames(2);
  }
  // A press on the GUI button with this label, as a finger gives it.
  void tapGuiButton(std::string_view label) {
    const GuiButtonRecord* b = world().gui().findButton(label);
    ASSERT_NE(b, nullptr) << label;
    Vec2 c = b->rect.center();
    h.tap({c.x, float(world().input().screenHeight()) - c.y});
    h.frames(3);
  }
  void acceptConsent() {
    tapGuiButton("ACCEPT");
    h.frames(2);
    ASSERT_TRUE(inGameScene());
  }
  InGameScriptCS* game() { return h.component<InGameScriptCS>("Player"); }
  MenuScriptCS* menu() { return h.component<MenuScriptCS>("MenuGroup"); }
  void tapPlay() {
    tapObject(h, std::string(kMain) + "/Buttons/Button_TapToPlay");
    ASSERT_FALSE(game()->isGamePaused());
  }
  void crash() {
    auto* ctrl = h.component<ControllerScriptCS>("Player");
    h.frames(30);
    GameObject* wall = world().createObject("TestWall");
    wall->setLayer(10);
    wall->transform().setPosition(ctrl->transform().position() + Vec3{25, 0, 0});
    wall->addComponent<BoxCollider>()->size = {2, 30, 80};
    for (int i = 0; i < 600 && !game()->bGameOver; ++i) h.frames(1);
    ASSERT_TRUE(game()->bGameOver);
    h.frames(3);
    ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::GameOverMenu);
  }
  // The game scene came back through the start scene (two loads) with a fresh
  // run controller. Counted in scene loads: a new controller may well be
  // allocated where the old one was, so its address proves nothing.
  void expectBackInTheGame(int loadsBefore) {
    for (int i = 0; i < 10 && (!inGameScene() || world().scenesLoaded() < loadsBefore + 2); ++i) h.frames(1);
    ASSERT_TRUE(inGameScene());
    EXPECT_EQ(world().scenesLoaded(), loadsBefore + 2) << "the start scene, then the game scene";
    EXPECT_FALSE(game()->bGameOver);
    EXPECT_EQ(engines(), 1) << "one services script per launch";
    h.frames(2);
    EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  }

  Harness h;
};

TEST_F(StartScene, TheDefaultStartPlaysRunAfterRun) {
  startGame();
  EXPECT_EQ(world().activeSceneName(), "Start");
  GameObject* prompt = world().find("PrivacyPolicy_Prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(prompt->activeInHierarchy()) << "first start: the consent prompt";
  EXPECT_EQ(h.store().getInt("PolicyAccepted", -1), 0);
  h.frames(120);
  EXPECT_EQ(world().activeSceneName(), "Start") << "nothing goes on without consent";

  acceptConsent();
  EXPECT_EQ(h.store().getInt("PolicyAccepted"), 1);
  h.frames(2);
  tapPlay();

  // Run 1 ends in a crash; PLAY AGAIN goes through the start scene to a new game scene.
  crash();
  const int loadsAfterRun1 = world().scenesLoaded();
  tapObject(h, "MenuGroup/GameOver/Buttons/Button_Play");
  expectBackInTheGame(loadsAfterRun1);

  // Run 2 is left from the pause menu.
  tapPlay();
  h.frames(30);
  game()->pauseGame();
  h.frames(3);
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::PauseMenu);
  const int loadsAfterRun2 = world().scenesLoaded();
  tapObject(h, "MenuGroup/PauseMenu/Buttons/Button_Back");
  expectBackInTheGame(loadsAfterRun2);

  // Run 3.
  tapPlay();
  h.frames(60);
  EXPECT_FALSE(game()->isGamePaused());
  EXPECT_EQ(calls(host_activity::kSetBuildForGplay), 1u) << "the services script was created once";
  EXPECT_EQ(calls(host_activity::kSetAppId), 1u) << "its first frame ran once";
}

TEST_F(StartScene, ConsentIsAskedOnceAndTheSecondStartGoesStraightToTheMenu) {
  startGame();
  acceptConsent();
  h.restart();
  startGame();
  EXPECT_TRUE(inGameScene()) << "Scene_1 loads on the first frame";
  EXPECT_FALSE(world().gui().findButton("ACCEPT"));
}

TEST_F(StartScene, CreationAndFirstFrameTalkToTheHost) {
  startGame();
  EXPECT_TRUE(host().splashShown()) << "the splash stays for a second";
  h.seconds(1.1);
  EXPECT_FALSE(host().splashShown());
  EXPECT_EQ(host().appId(), "4721");
  EXPECT_EQ(kestrova_engine::AppID, "4721");
  const BridgeCall* build = h.bridge().lastCall(host_activity::kSetBuildForGplay);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(std::get<std::string>(build->arguments.at(0)), "1");
  EXPECT_EQ(calls(host_activity::kOnSignInButtonClicked), 1u) << "signed out at creation: sign-in starts";
  EXPECT_NE(kestrova_engine::ads_skin, nullptr) << "the skin resource";
  EXPECT_EQ(kestrova_engine::ads_skin->name, "New GUISkin");
}

TEST_F(StartScene, ScoresReachTheLeaderboardOnlyWhenSignedIn) {
  host().script.signInSeconds = -1;  // the sign-in never completes
  startGame();
  const size_t signIns = calls(host_activity::kOnSignInButtonClicked);
  kestrova_engine::Leaderboard(120);
  EXPECT_EQ(calls(host_activity::kSubmitScoreOnGBoard), 0u);
  EXPECT_EQ(calls(host_activity::kOnSignInButtonClicked), signIns) << "no sign-in from a submission";

  host().script.signedIn = true;
  kestrova_engine::Leaderboard(340);
  const BridgeCall* submit = h.bridge().lastCall(host_activity::kSubmitScoreOnGBoard);
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(std::get<int>(submit->arguments.at(0)), 340);
  EXPECT_EQ(std::get<std::string>(submit->arguments.at(1)), "Best Score");
}

TEST_F(StartScene, TheLeaderboardButtonSignsInFirstAndOpensOnALaterPress) {
  host().script.signInSeconds = 0.5;
  startGame();
  acceptConsent();
  h.frames(2);
  h.bridge().clearCalls();
  host().script.signedIn = false;
  tapObject(h, std::string(kMain) + "/Buttons/Button_Achievements");
  EXPECT_EQ(calls(host_activity::kOnSignInButtonClicked), 1u);
  EXPECT_EQ(host().leaderboardsShown(), 0) << "the press that signs in does not open the boards";
  h.seconds(1);
  tapObject(h, std::string(kMain) + "/Buttons/Button_Achievements");
  EXPECT_EQ(host().leaderboardsShown(), 1);
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu) << "the menu stays";
}

TEST_F(StartScene, ShareSendsTheShareTextOncePerFrameOfRequests) {
  startGame();
  acceptConsent();
  h.frames(2);
  kestrova_engine::isShare = true;
  kestrova_engine::isShare = true;  // a second request in the same frame
  h.frames(2);
  EXPECT_EQ(calls(host_activity::kShareOption), 1u);
  EXPECT_EQ(host().lastShared(), " check it out 'Glenmarrow Dash' -https://play.google.com/store/apps/"
                                 "details?id=com.glenmarrow.dash");
  tapObject(h, std::string(kMain) + "/Buttons/Button_Shop");
  EXPECT_EQ(calls(host_activity::kShareOption), 2u) << "the main menu's share button";
}

TEST_F(StartScene, TheBackKeyOnTheMainMenuOpensTheExitPrompt) {
  startGame();
  acceptConsent();
  h.frames(3);
  h.key("escape");
  h.frames(2);
  EXPECT_TRUE(kestrova_engine::is_show_prompt);
  EXPECT_FALSE(world().find(kMain)->activeSelf()) << "the menu makes way for the prompt";
  EXPECT_FALSE(h.device().quitRequested()) << "one press does not both ask and quit";

  // BACK (the third of the prompt's buttons) restores the menu.
  auto prompt = world().gui().buttons();
  ASSERT_EQ(prompt.size(), 4u);
  Vec2 back = prompt[2].rect.center();
  h.tap({back.x, float(world().input().screenHeight()) - back.y});
  h.frames(3);
  EXPECT_FALSE(kestrova_engine::is_show_prompt);
  EXPECT_TRUE(shown(h, kMain));
  EXPECT_TRUE(world().find(kMain)->activeSelf());

  // EXIT quits, with the store saved.
  h.key("escape");
  h.frames(2);
  h.store().setInt("TestUnsaved", 7);
  Vec2 exit = world().gui().buttons().at(0).rect.center();
  h.tap({exit.x, float(world().input().screenHeight()) - exit.y});
  h.frames(3);
  EXPECT_TRUE(h.device().quitRequested());
  EXPECT_EQ(calls(host_activity::kExitActivity), 1u);
  EXPECT_FALSE(h.store().hasUnsavedChanges());
}

TEST_F(StartScene, TheBackKeyDoesNothingWhileTheMenuBackgroundIsHidden) {
  startGame();
  acceptConsent();
  h.frames(3);
  tapPlay();  // the main menu moves out of view for the run
  h.frames(5);
  game()->pauseGame();
  h.frames(3);
  ASSERT_EQ(menu()->CurrentMenu, MenuScriptCS::PauseMenu);
  h.key("escape");  // the pause menu's own back key: resume
  h.frames(2);
  EXPECT_FALSE(kestrova_engine::is_show_prompt);
}

TEST_F(StartScene, AFailingHostCallEndsTheOperationThatMadeIt) {
  // isLogin throws at creation: no sign-in is started, and the first frame,
  // a separate operation, still runs.
  host().script.failing.insert(std::string(host_activity::kIsLogin));
  startGame();
  EXPECT_EQ(calls(host_activity::kOnSignInButtonClicked), 0u);
  EXPECT_EQ(calls(host_activity::kSetAppId), 1u);
  EXPECT_TRUE(Harness::logged("isLogin failed (scripted)"));

  // set_AppId throws on the first frame: the consent prompt is never shown.
  h.restart();
  host().script.failing.insert(std::string(host_activity::kSetAppId));
  startGame();
  EXPECT_FALSE(world().find("PrivacyPolicy_Prompt")->activeInHierarchy());
  EXPECT_EQ(world().activeSceneName(), "Start");
}

// The widget interface has no back key of its own: the exit prompt is its
// main menu's way out too, and only while the main menu is up.
TEST(StartSceneWidgets, TheBackKeyOpensTheExitPromptFromTheWidgetMainMenu) {
  HarnessOptions o;
  o.settings = {"interface=widgets"};
  Harness h(o);
  h.loadScene(0);
  h.frames(2);
  const GuiButtonRecord* accept = h.world().gui().findButton("ACCEPT");
  ASSERT_NE(accept, nullptr);
  h.tap({accept->rect.center().x, float(h.world().input().screenHeight()) - accept->rect.center().y});
  h.frames(6);
  GameObject* menu = h.world().find("UI Root (2D)/Camera/Anchor/MainMenu");
  ASSERT_NE(menu, nullptr) << "the widget main menu";
  ASSERT_TRUE(menu->activeInHierarchy());

  h.key("escape");
  h.frames(2);
  EXPECT_TRUE(kestrova_engine::is_show_prompt);
  EXPECT_FALSE(menu->activeInHierarchy());
  Vec2 back = h.world().gui().buttons().at(2).rect.center();
  h.tap({back.x, float(h.world().input().screenHeight()) - back.y});
  h.frames(3);
  EXPECT_FALSE(kestrova_engine::is_show_prompt);
  EXPECT_TRUE(menu->activeInHierarchy());

  menu->setActive(false);  // another panel is up instead
  h.key("escape");
  h.frames(2);
  EXPECT_FALSE(kestrova_engine::is_show_prompt);
}

}  // namespace
}  // namespace gm
