// Scenario tests of the widget-toolkit interface (interface=widgets), on the
// real game scene: the panel flow, the home button on every kind of panel,
// the resume countdown, the shop items' edge cases and checks, and a whole
// flow from the main menu through a run, a pause and a game over to a
// second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/ui/material.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/widget/ngui_hud_script.h"
#include "game/ui/widget/ngui_menu_script.h"
#include "game/ui/widget/ngui_shop_items.h"
#include "platform/headless/autoplay.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

constexpr const char* kAnchor = "UI Root (2D)/Camera/Anchor/";

struct WidgetUi : ::testing::Test {
  std::unique_ptr<Harness> h;
  NGUIMenuScript* menu = nullptr;
  InGameScriptCS* game = nullptr;

  void SetUp() override {
    setenv("GLENMARROW_INTERFACE", "widgets", 1);
    Log::clear();
    Log::setEcho(false);
    h = std::make_unique<Harness>();
    h->store().setInt("PolicyAccepted", 1);  // the start scene passes straight on
    h->loadScene(1);
    h->frames(3);
    menu = h->component<NGUIMenuScript>("UI Root (2D)");
    game = h->component<InGameScriptCS>("Player");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(game, nullptr);
  }
  void TearDown() override {
    h.reset();
    unsetenv("GLENMARROW_INTERFACE");
    Log::setEcho(true);
  }
  bool active(const std::string& path) {
    GameObject* o = h->world().find(kAnchor + path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->activeInHierarchy();
  }
  // A finger on the button: press on one frame, release on the next.
  void click(const std::string& path) {
    GameObject* o = h->world().find(kAnchor + path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInHierarchy()) << path << " is not on screen";
    auto* b = o->getComponent<UIButton>();
    ASSERT_NE(b, nullptr) << path;
    UIRoot* root = widgetRootOf(*o);
    const Input& in = h->world().input();
    WidgetRect r = root->screenRect(*b->hitWidget(), root->screenFor(in.screenWidth(), in.screenHeight()));
    h->tap({r.x + r.width / 2, r.y + r.height / 2});
    h->frames(3);
  }
  std::string text(const std::string& path) {
    auto* l = h->component<UILabel>(kAnchor + path);
    EXPECT_NE(l, nullptr) << path;
    return l ? l->text() : "<no label>";
  }
};

TEST_F(WidgetUi, PanelsOpenFromTheirButtonsAndHomeGoesBackByPanelKind) {
  EXPECT_TRUE(active("MainMenu"));
  EXPECT_FALSE(active("HUDGroup"));
  EXPECT_FALSE(active("Text_PauseCounter"));
  // Each main-menu button opens its panel and hides the main menu; home goes back.
  for (auto [button, panel] : {std::pair{"Button_Instructions", "InstructionsMenu"}, {"Button_Settings", "SettingsMenu"},
                               {"Button_Missions", "MissionsMenu"}, {"Button_Achievements", "AchievementsMenu"}}) {
    click(std::string("MainMenu/") + button);
    EXPECT_TRUE(active(panel)) << panel;
    EXPECT_FALSE(active("MainMenu")) << panel;
    click(std::string(panel) + "/Button_Home");
    EXPECT_FALSE(active(panel)) << panel;
    EXPECT_TRUE(active("MainMenu")) << panel;
  }
  // Shop home, then each shop panel; home on a shop panel returns to shop home,
  // on shop home to the main menu.
  click("MainMenu/Button_Shop");
  EXPECT_TRUE(active("Shop/ShopHome"));
  EXPECT_EQ(text("Shop/ShopHome/Text_Currency"), std::to_string(game->getCurrencyCount()));
  for (auto [button, panel] : {std::pair{"Button_Costumes", "ShopCostumes"}, {"Button_Powerups", "ShopPowerups"},
                               {"Button_Utilities", "ShopUtilities"}, {"Button_IAPs", "ShopIAPs"}}) {
    click(std::string("Shop/ShopHome/") + button);
    EXPECT_TRUE(active(std::string("Shop/") + panel)) << panel;
    EXPECT_FALSE(active("Shop/ShopHome")) << panel;
    click(std::string("Shop/") + panel + "/Button_Home");
    EXPECT_TRUE(active("Shop/ShopHome")) << panel;
    EXPECT_FALSE(active(std::string("Shop/") + panel)) << panel;
  }
  click("Shop/ShopHome/Button_Home");
  EXPECT_TRUE(active("MainMenu"));
  // Showing a panel never hides another: only the clicked button's own panel goes.
  menu->ShowMenu(NGUIMenus::SettingsMenu);
  EXPECT_TRUE(active("MainMenu"));
  EXPECT_TRUE(active("SettingsMenu"));
}

TEST_F(WidgetUi, EveryPanelAndTheHudFitTheScreenFromTallToWide) {
  UIRoot* root = h->component<UIRoot>("UI Root (2D)");
  ASSERT_NE(root, nullptr);
  menu->toggleHUDGroupState(true);
  for (GameObject* p : menu->goNGUIMenus) p->setActive(true);
  // The header bar is meant to run past the sides; the notices rest off screen.
  const std::vector<std::string> offScreenOnPurpose = {"HUDGroup/TopBar", "HUDGroup/DistanceNotifier",
                                                       "HUDGroup/PowerupMeter"};
  struct Size {
    int w, h;
  };
  for (Size size : {Size{1080, 1920}, Size{540, 960}, Size{1080, 2400}, Size{1440, 1920}, Size{720, 960}}) {
    WidgetScreen screen = root->layout(size.w, size.h);
    std::vector<UIWidget*> widgets;
    root->gameObject().getComponentsInChildren(widgets);
    int checked = 0;
    for (UIWidget* w : widgets) {
      if (!w->gameObject().activeInHierarchy()) continue;
      const std::string path = w->gameObject().path();
      bool skip = false;
      for (const auto& s : offScreenOnPurpose) skip |= path.find(s) != std::string::npos;
      if (skip) continue;
      WidgetRect r = root->screenRect(*w, screen);
      EXPECT_GE(r.x, -0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_GE(r.y, -0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_LE(r.x + r.width, size.w + 0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_LE(r.y + r.height, size.h + 0.5f) << path << " at " << size.w << "x" << size.h;
      ++checked;
    }
    EXPECT_GT(checked, 150);
  }
}

TEST_F(WidgetUi, SettingsOptionsActAsTheTextSettingsDo) {
  auto* sound = h->component<SoundManagerCS>("SoundManager");
  click("MainMenu/Button_Settings");
  EXPECT_TRUE(active("SettingsMenu/Option_MusicOn/Mark"));
  EXPECT_FALSE(active("SettingsMenu/Option_MusicOff/Mark"));
  click("SettingsMenu/Option_MusicOff");
  EXPECT_FALSE(sound->isMusicEnabled());
  EXPECT_TRUE(active("SettingsMenu/Option_MusicOff/Mark"));
  EXPECT_FALSE(active("SettingsMenu/Option_MusicOn/Mark"));
  click("SettingsMenu/Option_SoundOff");
  EXPECT_FALSE(sound->isSoundEnabled());
  click("SettingsMenu/Option_Tilt");
  EXPECT_FALSE(h->component<ControllerScriptCS>("Player")->isSwipeControlEnabled());
  click("SettingsMenu/Option_Swipe");
  EXPECT_TRUE(h->component<ControllerScriptCS>("Player")->isSwipeControlEnabled());
}

TEST_F(WidgetUi, ShopItemsChargeGrantAndCapAsTheirRulesSay) {
  // A costume bought with exactly its price leaves 0 and reads EQUIP at once.
  auto* costume = h->component<NGUICostumeItemScript>(std::string(kAnchor) + "Shop/ShopCostumes/CostumeItem_Casual");
  ASSERT_NE(costume, nullptr);
  game->iCurrencyCount = costume->costumeCost;
  menu->ShowMenu(NGUIMenus::ShopCostumes);
  click("Shop/ShopCostumes/CostumeItem_Casual");
  EXPECT_EQ(game->getCurrencyCount(), 0);
  EXPECT_EQ(text("Shop/ShopCostumes/CostumeItem_Casual/Button_BuyEquip/Label"), "EQUIP");
  EXPECT_EQ(costume->characterMaterial->mainTexture(), "Costume_Casual");
  EXPECT_TRUE(active("MainMenu"));  // left to the main menu wearing it
  EXPECT_FALSE(active("Shop/ShopCostumes"));

  // A level cap of 3 allows two purchases; the third charges nothing.
  auto* upgrade = h->component<NGUIPowerupItemScript>(std::string(kAnchor) + "Shop/ShopPowerups/PowerupItem_Ghost");
  ASSERT_NE(upgrade, nullptr);
  upgrade->powerupUpgradeLevelMAX = 3;
  auto* powerups = h->component<PowerupsMainControllerCS>("Player");
  const float before = powerups->fPowerupTotalDuration[1];
  game->iCurrencyCount = 10 * upgrade->upgradeCost;
  menu->ShowMenu(NGUIMenus::ShopPowerups);
  for (int i = 0; i < 3; ++i) click("Shop/ShopPowerups/PowerupItem_Ghost");
  EXPECT_EQ(upgrade->currentPowerupLevel, 3);
  EXPECT_EQ(game->getCurrencyCount(), 8 * upgrade->upgradeCost);
  EXPECT_FLOAT_EQ(powerups->fPowerupTotalDuration[1], before + 6);
  EXPECT_EQ(text("Shop/ShopPowerups/PowerupItem_Ghost/Text_ItemLevel"), "Level 3");
  EXPECT_EQ(text("Shop/ShopPowerups/Text_Currency"), std::to_string(8 * upgrade->upgradeCost));

  // A utility takes its price only when the wallet holds it.
  game->iCurrencyCount = 499;
  menu->CloseMenu(NGUIMenus::ShopPowerups);  // as its home button would
  menu->ShowMenu(NGUIMenus::ShopUtilities);
  click("Shop/ShopUtilities/UtilityItem_Bronze");
  EXPECT_EQ(game->getCurrencyCount(), 499);
  game->iCurrencyCount = 500;
  click("Shop/ShopUtilities/UtilityItem_Bronze");
  EXPECT_EQ(game->getCurrencyCount(), 0);

  // A coin pack adds its reward on every click.
  menu->CloseMenu(NGUIMenus::ShopUtilities);
  menu->ShowMenu(NGUIMenus::ShopIAPs);
  h->frames(1);  // items set themselves up on their first frame on screen
  EXPECT_EQ(text("Shop/ShopIAPs/IAPItem_Pouch/Text_Cost"), "$ 2.99");
  EXPECT_EQ(text("Shop/ShopIAPs/IAPItem_Pouch/Text_Reward"), "4000");
  click("Shop/ShopIAPs/IAPItem_Pouch");
  click("Shop/ShopIAPs/IAPItem_Pouch");
  EXPECT_EQ(game->getCurrencyCount(), 8000);
  EXPECT_EQ(text("Shop/ShopIAPs/Text_Currency"), "8000");
}

TEST_F(WidgetUi, ItemChecksLogOnlyTheFirstMissingValue) {
  struct Case {
    std::function<void(GameObject&)> make;
    const char* message;
    const char* notLogged;
  };
  auto mat = MaterialLibrary::global().getOrCreate("CheckMaterial");
  const Case cases[] = {
      {[](GameObject& o) { o.addComponent<NGUICostumeItemScript>(); }, "Character material not assigned", "Character texture"},
      {[&](GameObject& o) { o.addComponent<NGUICostumeItemScript>()->characterMaterial = mat; },
       "Character texture not assigned", "No cost assigned to the costume"},
      {[&](GameObject& o) {
         auto* c = o.addComponent<NGUICostumeItemScript>();
         c->characterMaterial = mat;
         c->characterCostume = "T";
       },
       "No cost assigned to the costume shop element", nullptr},
      {[](GameObject& o) { o.addComponent<NGUIPowerupItemScript>(); }, "No cost assigned to the Power-up shop element",
       "level cannot be zero"},
      {[](GameObject& o) { o.addComponent<NGUIPowerupItemScript>()->upgradeCost = 5; },
       "Power-up upgrade level cannot be zero", nullptr},
      {[](GameObject& o) { o.addComponent<NGUIUtilityItemScript>(); }, "No cost assigned to the Utility shop element", nullptr},
      {[](GameObject& o) { o.addComponent<NGUIShopIAPItemScript>(); }, "No cost assigned to the IAP shop element", "No reward"},
      {[](GameObject& o) { o.addComponent<NGUIShopIAPItemScript>()->itemCost = 0.99f; },
       "No reward assigned to the IAP shop element", nullptr},
  };
  for (const Case& c : cases) {
    Log::clear();
    c.make(*h->world().createObject("Item"));
    h->frames(1);
    EXPECT_TRUE(Log::contains(std::string("EXCEPTION: ") + c.message)) << c.message;
    EXPECT_TRUE(Log::contains("Check the user documentation.")) << c.message;
    if (c.notLogged) {
      EXPECT_FALSE(Log::contains(c.notLogged)) << c.message;
    }
  }
  // The items of the scene have every value: none of them logged.
  h->restart();
  h->loadScene(1);
  Log::clear();
  h->frames(3);
  EXPECT_FALSE(Log::contains("EXCEPTION:"));
}

TEST_F(WidgetUi, AWholeFlowFromTheMenuThroughPauseAndGameOverToASecondRun) {
  click("MainMenu/Button_Play");
  EXPECT_FALSE(game->isGamePaused());
  EXPECT_TRUE(active("HUDGroup"));
  EXPECT_FALSE(active("MainMenu"));
  h->seconds(2);
  EXPECT_GT(game->getLevelScore(), 0);
  EXPECT_EQ(text("HUDGroup/ScoreGroup/Text_Score"), std::to_string(game->getLevelScore()));

  // Pause, then resume through the countdown.
  click("HUDGroup/Button_Pause");
  h->frames(2);
  EXPECT_TRUE(game->isGamePaused());
  EXPECT_TRUE(active("PauseMenu"));
  EXPECT_FALSE(active("HUDGroup"));
  const int scoreWhilePaused = game->getLevelScore();
  click("PauseMenu/Button_Resume");
  EXPECT_FALSE(active("PauseMenu"));
  EXPECT_TRUE(active("Text_PauseCounter"));
  h->frames(30);
  const std::string shown = text("Text_PauseCounter");
  EXPECT_TRUE(shown == "4" || shown == "3" || shown == "2") << shown;
  EXPECT_EQ(game->getLevelScore(), scoreWhilePaused);
  h->seconds(3.5);
  EXPECT_FALSE(active("Text_PauseCounter"));  // hidden again for the next pause
  EXPECT_EQ(text("Text_PauseCounter"), "");
  EXPECT_FALSE(game->isGamePaused());
  EXPECT_TRUE(active("HUDGroup"));

  // Game over: the panel shows, and PLAY AGAIN passes through the start scene
  // to a fresh game scene, whose play button starts a second run.
  game->collidedWithObstacle();
  for (int i = 0; i < 60 * 6 && !active("GameOverMenu"); ++i) h->frames(1);
  ASSERT_TRUE(active("GameOverMenu"));
  click("GameOverMenu/Button_PlayAgain");
  for (int i = 0; i < 120 && h->world().activeSceneName() != "Scene_1"; ++i) h->frames(1);
  h->frames(5);
  ASSERT_EQ(h->world().activeSceneName(), "Scene_1");
  menu = h->component<NGUIMenuScript>("UI Root (2D)");
  game = h->component<InGameScriptCS>("Player");
  ASSERT_TRUE(active("MainMenu"));
  click("MainMenu/Button_Play");
  EXPECT_FALSE(game->isGamePaused());
  EXPECT_EQ(game->getLevelScore(), 0);
  EXPECT_TRUE(active("HUDGroup"));
}

}  // namespace
}  // namespace gm

namespace gm {
namespace {

// The bot plays either variant through its buttons: the same seed gives the
// same run, whichever interface shows it.
TEST(WidgetAutoplay, TheBotPlaysBothVariantsAlike) {
  auto play = [](const char* ui) {
    RuntimeOptions ro;
    ro.settingOverrides = {std::string("interface=") + ui};
    Runtime rt(ro);
    AutoplayOptions o;
    o.seed = 3;
    o.seconds = 20;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runAutoplay(rt, o), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rt.world().find("UI Root (2D)") != nullptr, std::string(ui) == "widgets");
    return out;
  };
  Log::clear();
  Log::setEcho(false);
  const std::string text = play("text"), widgets = play("widgets");
  Log::setEcho(true);
  // The same runs; only the time spent in the menus may differ by a frame or two.
  auto withoutTimes = [](const std::string& lines) {
    std::string out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line);
      j.erase("seconds");
      out += j.dump() + "\n";
    }
    return out;
  };
  EXPECT_EQ(withoutTimes(widgets), withoutTimes(text));
  EXPECT_EQ(std::count(widgets.begin(), widgets.end(), '\n'), 1) << widgets;
  EXPECT_FALSE(Log::contains("did not start the run")) << "the play button was tapped, not bypassed";
}

}  // namespace
}  // namespace gm
