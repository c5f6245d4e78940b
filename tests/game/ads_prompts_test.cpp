// The prompts around ads: the loading, sorry and interstitial prompts, the
// self-closing countdown, the reward panel and the banner demonstration.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "game/ads/ad_loading.h"
#include "game/ads/banners_screen.h"
#include "game/ads/reward_prompt.h"
#include "game/ads/reward_texts.h"
#include "game/run/in_game_script.h"
#include "tests/game/ad_fixture.h"
#include "tests/game/ui_test_support.h"
#include "game/ui/menu_script.h"

namespace gm {
namespace {

// Where a scripted tap presses a prompt button on the harness's screen.
Vec2 centreOf(Harness& h, GameObject& button) {
  // The position is worked out from the screen size the input reports at the moment of the call,
  // so a tap lands on the button whatever size the harness runs at.
  const Input& in = h.world().input();
  return button.getComponent<UIButton>()->screenCentre(in.screenWidth(), in.screenHeight());
}

// The prompts of the start scene, without an ad manager: the tests raise its events.
struct Prompts {
  Harness h;
  GameObject* root;
  AdLoading* loading;
  AdCoVideoAdCalling* reward;
  // The pointers taken here are borrowed from objects living in the harness's world, so they are
  // good only while h is. One frame runs before a test raises an event or reads a panel.
  Prompts() {
    root = h.world().instantiate("AdPrompts", {}, {});
    loading = root->getComponent<AdLoading>();
    reward = root->getComponent<AdCoVideoAdCalling>();
    h.frames(1);
  }
  // Paths are relative to "Camera/Anchor/" and must name an existing object. Hidden prompts are
  // found too, which shown() relies on when it reports false for one.
  GameObject& at(const char* path) {
    Transform* t = root->transform().find(std::string("Camera/Anchor/") + path);
    EXPECT_NE(t, nullptr) << path;
    return t->gameObject();
  }
  // Asks for the state in the hierarchy, so a prompt that is itself switched on still counts as
  // hidden under an inactive parent.
  bool shown(const char* path) { return at(path).activeInHierarchy(); }
  std::string text(const char* path) { return at(path).getComponent<UILabel>()->text(); }
  // Runs two frames after the tap, so the caller can check the result of the press straight away.
  void tapOn(const char* path) {
    h.tap(centreOf(h, at(path)));
    h.frames(2);
  }
};

TEST(AdPrompts, TheFiveEventsShowAndHideTheirPrompts) {
  Prompts p;
  // The events are static members, which is why they can be raised here with no AdEngine in the
  // world.
  AdEngine::OnLoadingAd.raise();
  EXPECT_TRUE(p.shown("LoadingPrompt"));
  EXPECT_TRUE(p.loading->loadingpromtenable);
  AdEngine::OnAdLoaded.raise();
  EXPECT_FALSE(p.shown("LoadingPrompt"));

  AdEngine::OnSorryPrompt.raise();
  p.h.frames(120);
  EXPECT_TRUE(p.shown("SorryPrompt"));  // stays until OK
  p.tapOn("SorryPrompt/OkButton");
  EXPECT_FALSE(p.shown("SorryPrompt"));

  // Reachability is read when the event arrives: the same event shows nothing offline and opens
  // the prompt once the network is back.
  p.h.device().setNetworkReachable(false);
  AdEngine::OnInterLoadingAd.raise();
  EXPECT_FALSE(p.shown("InterLoadingPrompt"));
  p.h.device().setNetworkReachable(true);
  AdEngine::OnInterLoadingAd.raise();
  EXPECT_TRUE(p.shown("InterLoadingPrompt"));
  AdEngine::OnInterAdLoaded.raise();
  EXPECT_FALSE(p.shown("InterLoadingPrompt"));

  // A disabled prompt script hears nothing.
  p.loading->setEnabled(false);
  AdEngine::OnLoadingAd.raise();
  EXPECT_FALSE(p.shown("LoadingPrompt"));
  // Disabling the script stops it listening but leaves the static instance pointing at it.
  EXPECT_EQ(AdLoading::instance, p.loading);
}

// The prompts draw over the 3D-text menus, and a tap on a prompt is the
// prompt's: the menu button under the loading prompt (HOW TO PLAY) takes nothing.
TEST(AdPrompts, AMenuButtonUnderAShownPromptIsNotTapped) {
  Harness h;
  h.store().setInt("PolicyAccepted", 1);
  h.loadScene(0);
  h.frames(90);
  auto* menu = h.component<MenuScriptCS>("MenuGroup");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->CurrentMenu, MenuScriptCS::MainMenu);
  AdEngine::OnLoadingAd.raise();
  uitest::tapObject(h, "MenuGroup/MainMenu/Buttons/Button_Instructions");
  EXPECT_EQ(menu->CurrentMenu, MenuScriptCS::MainMenu);
  AdEngine::OnAdLoaded.raise();
  // The same tap as before, now with the prompt gone. It shows that the button does work at this
  // spot, so the earlier tap was stopped by the prompt and did not simply miss.
  uitest::tapObject(h, "MenuGroup/MainMenu/Buttons/Button_Instructions");
  EXPECT_EQ(menu->CurrentMenu, MenuScriptCS::InstructionsMenu);
}

TEST(AdPrompts, TheCountdownFillsOverFifteenSecondsHidesItselfAndStartsOverWhenShownAgain) {
  Prompts p;
  GameObject* prompt = &p.at("InterLoadingPrompt");
  auto* countdown = prompt->getComponent<LoadingAd>();
  prompt->setActive(true);
  // Half of the fifteen seconds, so the script's own fraction, the bar sprite and the label must
  // all agree on 0.5, shown as "50%".
  p.h.seconds(7.5);
  EXPECT_NEAR(countdown->fillAmount(), 0.5f, 0.01f);
  EXPECT_NEAR(p.at("InterLoadingPrompt/Bar/Fill").getComponent<UISprite>()->fillAmount(), 0.5f, 0.01f);
  EXPECT_EQ(p.text("InterLoadingPrompt/Percentage"), "50%");
  // Off and on again with no frame between. One frame later the fill may be only about a frame's
  // share of fifteen seconds; a countdown that carried on from before would still read above 0.5.
  prompt->setActive(false);
  prompt->setActive(true);
  p.h.frames(1);
  EXPECT_LT(countdown->fillAmount(), 0.01f);
  // A little over fifteen seconds, so that rounding in the summed frame times cannot leave the
  // countdown just short of its end.
  p.h.seconds(15.1);
  EXPECT_FALSE(prompt->activeSelf());
  EXPECT_FALSE(countdown->COROUTINE);
}

TEST(AdPrompts, TheRewardPanelOffersFiftyAtHomeOneElsewhereAndPaysOnce) {
  // The amount depends on whether homeSceneName equals the active scene's name: "" matches and
  // offers 50, "home" does not and offers 1.
  for (const auto& [home, amount] : {std::pair{"", 50}, {"home", 1}}) {
    Prompts p;
    p.reward->homeSceneName = home;  // the bare world's scene has an empty name
    // This is a flag the panel script polls, not an event. The next frame must both open the panel
    // and lower the flag, or the same reward would be offered again.
    AdEngine::startappReward = true;
    p.h.frames(1);
    EXPECT_FALSE(AdEngine::startappReward);
    ASSERT_TRUE(p.shown("VideoAddCongoPrompt"));
    EXPECT_EQ(p.text("VideoAddCongoPrompt/videoBg/videoAmount"), std::to_string(amount));
    // Set after the panel has opened, so the payment has to be added to what the store holds at
    // the tap: 10 becomes 60 at home and 11 elsewhere.
    p.h.store().setInt("Total_money", 10);
    p.tapOn("VideoAddCongoPrompt/videoBg/okBtn");
    EXPECT_FALSE(p.shown("VideoAddCongoPrompt"));
    EXPECT_EQ(p.h.store().getInt("Total_money"), 10 + amount);
    // The coin total sits under Camera/Corner, outside the Camera/Anchor that at() searches, so it
    // is looked up from the root.
    EXPECT_EQ(p.root->transform().find("Camera/Corner/Coins/Total")->gameObject().getComponent<UILabel>()->text(),
              std::to_string(10 + amount));
    // Called directly because the panel is now hidden and its button can no longer be tapped.
    p.reward->videoOkyBtn();  // a second confirm adds nothing
    EXPECT_EQ(p.h.store().getInt("Total_money"), 10 + amount);
  }
}

TEST(AdPrompts, TheRewardPanelSpeaksTheChosenLanguage) {
  struct Case {
    const char* chosen;
    const char *received, *rewards, *claim;
  } cases[] = {
      {nullptr, "You have received", "Rewards!", "Claim"},  // absent: as designed
      {"korean", "당신은 받았습니다", "보상!", "청구"},
      {"japenese", "あなたは受け取った", "報酬！", "請求"},
      {"russian", "Вы получили", "Награды!", "Запрос"},
      {"French", "You have received", "Rewards!", "Claim"},  // keys match exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "(absent)");
    Prompts p;
    // The prompts have already run a frame by now, so the language must be read when the reward
    // arrives, not when the script starts.
    if (c.chosen) p.h.store().setString("language_select", c.chosen);
    p.reward->RewardRecieved();
    EXPECT_EQ(p.text("VideoAddCongoPrompt/videoBg/lbl_2"), c.received);
    EXPECT_EQ(p.text("VideoAddCongoPrompt/videoBg/lbl"), c.rewards);
    EXPECT_EQ(p.text("VideoAddCongoPrompt/videoBg/okBtn/Label"), c.claim);
  }
}

TEST(AdPrompts, MalformedPanelTextLinesAreNamedAndSkipped) {
  // The log outlives a single test, so it is emptied first; the messages found below can then come
  // only from this parse.
  Log::clear();
  auto texts = readRewardPanelTexts("english\ta\tb\tc\n\nbroken\tline\n\tx\ty\tz\r\n", "RewardPanelTexts");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].claim, "c");
  EXPECT_TRUE(Log::contains("RewardPanelTexts: line 3: expected 4 tab-separated fields"));
  EXPECT_TRUE(Log::contains("RewardPanelTexts: line 4:"));
}

TEST(BannersScreen, BackButtonLayoutAndLeaving) {
  struct Case {
    int w, h;
    // The expected button spans the full width, starts at 0.4 of the height and is 0.2 of it tall:
    // 960 gives 384 and 192, and 1921 gives 768 and 384 with the fractions dropped. The font sizes
    // fit a twelfth of the shorter side, 540 giving 45 in either orientation.
    Banners::ButtonLayout b;
  } cases[] = {{540, 960, {0, 384, 540, 192, 45}}, {1080, 1921, {0, 768, 1080, 384, 90}}, {960, 540, {0, 216, 960, 108, 45}}};
  for (const Case& c : cases) {
    Banners::ButtonLayout b = Banners::backButton(c.w, c.h);
    EXPECT_EQ(std::tie(b.x, b.y, b.width, b.height, b.fontSize), std::tie(c.b.x, c.b.y, c.b.width, c.b.height, c.b.fontSize))
        << c.w << "x" << c.h;
  }
  Harness h;
  h.store().setInt("PolicyAccepted", 1);
  const auto& list = h.world().buildList();
  int index = -1;
  // loadScene takes an index, so the scene is looked up by name; index stays -1 if it is not in
  // the build list, and the assertion then stops the test.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == "Banners") index = int(i);
  ASSERT_GE(index, 0);
  h.loadScene(index);
  h.frames(2);
  auto* screen = AdNetworkScreen::find(h.world());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->simulation().banners().size(), 2u);
  h.key("escape");
  h.frames(10);
  EXPECT_EQ(h.world().activeSceneName(), "Scene_1");  // by way of "StartApp", which passes on
}

// The player's road: the video button, the video watched, the claim, and
// coins in the store, in the game as it starts.
TEST(AdRewardedPlay, PressingTheVideoButtonWatchingAndClaimingAddsTheCoins) {
  test::LiveAdServer server(test::answers("5", "1#5~1", "1"));
  HarnessOptions o;
  o.realNetwork = true;
  o.settings = {"adServer=" + server.base(), "adNetworks.latency=0.1", "adNetworks.videoSeconds=2",
                "adNetworks.StartApp.rewardedFill=1"};
  Harness h(o);
  h.store().setInt("PolicyAccepted", 1);
  h.store().setInt("Total_money", 5);
  h.loadScene(0);
  // The server answers in real time, so simulated frames are spaced by a 16 ms sleep. Running them
  // flat out would use up the simulated seconds before a reply could arrive. pace(0.5) is 30
  // frames.
  auto pace = [&](double s) {
    for (int i = 0; i < int(s * 60); ++i) {
      h.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  };
  pace(1.5);
  ASSERT_EQ(h.world().activeSceneName(), "Scene_1");
  AdEngine* ads = AdEngine::_instance;
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->videoadPriority, std::vector<int>{1});
  GameObject* prompts = h.world().find("Engine/AdPrompts/Camera/Anchor");
  ASSERT_NE(prompts, nullptr);
  GameObject& button = *h.world().find("Engine/AdPrompts/Camera/Corner/VideoButton");
  ASSERT_TRUE(button.activeInHierarchy());
  h.tap(centreOf(h, button));
  pace(0.5);
  ASSERT_NE(ads->networks().fullScreen(), nullptr);
  EXPECT_TRUE(ads->networks().fullScreen()->video);
  // The video has the touches: the button under it asks for nothing more.
  const int requests = ads->networks().loadsRequested("StartApp", AdFormat::RewardedVideo);
  h.tap(centreOf(h, button));
  pace(0.2);
  EXPECT_EQ(ads->networks().loadsRequested("StartApp", AdFormat::RewardedVideo), requests);
  pace(3.0);  // two seconds of video, then its end card closes it
  EXPECT_EQ(ads->networks().fullScreen(), nullptr);
  GameObject* panel = &prompts->transform().find("VideoAddCongoPrompt")->gameObject();
  ASSERT_TRUE(panel->activeInHierarchy());
  auto* run = h.component<InGameScriptCS>("Player");
  ASSERT_NE(run, nullptr);
  // The run keeps its own coin count beside the stored total, so it is compared with its value
  // before the claim.
  const int wallet = run->getCurrencyCount();
  h.tap(centreOf(h, prompts->transform().find("VideoAddCongoPrompt/videoBg/okBtn")->gameObject()));
  pace(0.1);
  // The 5 stored at the start plus the home scene's 50.
  EXPECT_EQ(h.store().getInt("Total_money"), 55);
  EXPECT_EQ(run->getCurrencyCount(), wallet + 50);  // and the shop can spend them now
  EXPECT_FALSE(panel->activeInHierarchy());
}

}  // namespace
}  // namespace gm
