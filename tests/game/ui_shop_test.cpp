// The 3D-text shop in the game scene: the way in from the main menu, page
// changes and the back key, list scrolling, and the four kinds of item.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/material.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/menu_script.h"
#include "game/ui/shop_items.h"
#include "game/ui/shop_script.h"
#include "tests/game/ui_test_support.h"

namespace gm {
namespace {

using uitest::shown;
using uitest::tapObject;
using uitest::textOf;

// Drives the shop with simulated taps, drags and the escape key in a loaded game scene, then
// checks the wallet, the labels, the item objects and the character's texture. The scene tests
// start with the shop already open on its home page, enter a sub-shop with open() and address its
// rows through item(). Money is read and set through the run script. The worn costume lives in a
// process-wide material, which outlasts a single test and so has to be set and cleared around it.
// The last test needs no scene: it runs lone item components and reads the log.
constexpr const char* kShop = "MenuGroup/Shop";

// Each test gets a fresh Harness. shop() and menu() look their component up again on every call,
// and the lookup has to find disabled components too, because tests read enabled() as false
// through it.
class ShopScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the scene loads, so the prisoner costume is already the worn one when the shop's
    // scripts first run.
    MaterialLibrary::global().getOrCreate("CharacterMaterial")->setMainTexture("Costume_Prisoner");
    h.loadScene(1);
    h.frames(3);
    tapObject(h, "MenuGroup/MainMenu/Buttons/Button_OpenShop");
    // A fatal failure here makes the test body be skipped, so the tests can take an open shop for
    // granted.
    ASSERT_TRUE(shop()->enabled());
  }
  // Runs even when SetUp failed, so the shared material does not carry a costume bought in one
  // test into the next.
  void TearDown() override { MaterialLibrary::global().getOrCreate("CharacterMaterial")->setMainTexture(""); }
  ShopScriptCS* shop() { return h.component<ShopScriptCS>(kShop); }
  MenuScriptCS* menu() { return h.component<MenuScriptCS>("MenuGroup"); }
  InGameScriptCS* game() { return h.component<InGameScriptCS>("Player"); }
  // Works only from the shop's home page, since the button tapped belongs to ShopHome; go back
  // there before opening another sub-shop.
  void open(const char* homeButton) { tapObject(h, std::string(kShop) + "/ShopHome/Buttons/" + homeButton); }
  // Applies the difference to the present amount: from 9000, setWallet(1499) alters the count by
  // -7501.
  void setWallet(int amount) { game()->alterCurrencyCount(amount - game()->getCurrencyCount()); }
  std::string item(const char* page, const char* group, const char* name) {
    return std::string(kShop) + "/" + page + "/" + group + "/" + name;
  }
  void tapBuy(const std::string& item) { tapObject(h, item + "/Buttons/Button_Buy"); }
  // Reads the object's own flag, which is why a row can count as active after its page has been
  // left. The path must exist.
  bool active(const std::string& path) { return h.world().find(path)->activeSelf(); }
  int frame() { return h.runtime().framesRun(); }
  // Presses at `from`, moves `step` pixels upwards per frame `moves` times, releases.
  void drag(Vec2 from, float step, int moves) {
    auto& in = h.runtime().inputScript();
    // The whole gesture is queued against this one frame number before any frame runs.
    int f = frame();
    in.press(f, from);
    for (int i = 1; i <= moves; ++i) in.move(f + i, {from.x, from.y + step * float(i)});
    // Released where the last move ended, so the release itself adds no travel.
    in.release(f + moves + 1, {from.x, from.y + step * float(moves)});
    // Covers the press, the moves, the release and one further frame: 13 frames for 10 moves.
    h.frames(moves + 3);
  }
  // With no open list the result is -1, a height outside the scroll range, so a check against 0
  // cannot pass by accident.
  float listHeight() { return shop()->currentTab ? shop()->currentTab->localPosition().y : -1.f; }

  Harness h;
};

TEST_F(ShopScene, TheMainMenuOpensTheShopAndItsBackButtonReturns) {
  EXPECT_FALSE(menu()->enabled());
  EXPECT_EQ(shop()->CurrentMenu, ShopScriptCS::ShopHome);
  EXPECT_TRUE(shown(h, std::string(kShop) + "/ShopHome"));
  EXPECT_FALSE(shown(h, "MenuGroup/MainMenu"));
  EXPECT_EQ(textOf(h, std::string(kShop) + "/ShopHome/CurrencyGroup/Text_Currency"), "9000");

  open("Button_Back");
  EXPECT_FALSE(shop()->enabled());
  EXPECT_TRUE(menu()->enabled());
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  EXPECT_FALSE(shown(h, std::string(kShop) + "/ShopHome"));
}

TEST_F(ShopScene, TheBackKeyLeavesASubShopForHomeAndHomeForTheMainMenu) {
  open("Button_Utilities");
  ASSERT_EQ(shop()->CurrentMenu, ShopScriptCS::Utilities);
  EXPECT_TRUE(h.component<ShopUtilityScriptCS>(item("UtilitiesShop", "UtilitiesItemGroup", "UtilityItem_Bronze"))->enabled());
  h.key("escape");
  h.frames(3);
  EXPECT_EQ(shop()->CurrentMenu, ShopScriptCS::ShopHome);
  // Items listen only while their page is shown.
  EXPECT_FALSE(h.component<ShopUtilityScriptCS>(item("UtilitiesShop", "UtilitiesItemGroup", "UtilityItem_Bronze"))->enabled());
  // The same key now acts on the home page, so it closes the shop instead of changing the page.
  h.key("escape");
  h.frames(3);
  EXPECT_FALSE(shop()->enabled());
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
}

TEST_F(ShopScene, AListScrollsBetweenItsTopAndFifteenUnitsPerItem) {
  open("Button_Costumes");
  ASSERT_EQ(shop()->CurrentMenu, ShopScriptCS::Costumes);
  EXPECT_FLOAT_EQ(shop()->scrollUpperLimit, 45.f);  // three costumes
  const Vec2 empty{150, 900};                       // over an item's text, away from its buttons

  drag(empty, 1.f, 20);  // exactly one pixel per pass does not scroll
  EXPECT_FLOAT_EQ(listHeight(), 0.f);
  drag(empty, 10.f, 10);  // 100 px up: 20 units up
  EXPECT_NEAR(listHeight(), 20.f, 1e-3f);
  // 400 px at 0.2 units per pixel asks for 80 more units on top of 20, well past the limit of 45.
  drag(empty, 40.f, 10);  // far up: held at the limit
  EXPECT_FLOAT_EQ(listHeight(), 45.f);
  // From 45 the drag asks for -80, which would end at -35 without the stop at 0.
  drag({150, 1500}, -40.f, 10);  // far down: held at the top
  EXPECT_FLOAT_EQ(listHeight(), 0.f);

  // Leaves the list 20 units up; without this the check after reopening would hold trivially.
  drag(empty, 10.f, 10);
  tapObject(h, std::string(kShop) + "/CostumesShop/Button_Back");
  ASSERT_EQ(shop()->CurrentMenu, ShopScriptCS::ShopHome);
  open("Button_Costumes");  // a new visit starts at the top
  EXPECT_FLOAT_EQ(listHeight(), 0.f);
}

TEST_F(ShopScene, ARowScrolledOverTheHeaderIsHiddenUntilItComesBack) {
  open("Button_Costumes");
  const std::string items = std::string(kShop) + "/CostumesShop/CostumeItemGroup/";
  GameObject* first = h.world().find(items + "CostumeItem_Prisoner");
  GameObject* last = h.world().find(items + "CostumeItem_NightRunner");
  ASSERT_TRUE(first && last);
  EXPECT_TRUE(first->activeSelf() && last->activeSelf()) << "the whole list fits at the top";
  drag({150, 900}, 40.f, 10);  // up to the limit: the first row would cover the wallet and title
  EXPECT_FALSE(first->activeSelf());
  EXPECT_TRUE(last->activeSelf());
  drag({150, 1500}, -40.f, 10);
  EXPECT_TRUE(first->activeSelf()) << "back in its band";
  // Hides the first row again, so that leaving the page has something to restore.
  drag({150, 900}, 40.f, 10);
  tapObject(h, std::string(kShop) + "/CostumesShop/Button_Back");
  EXPECT_TRUE(first->activeSelf()) << "leaving the page leaves no row hidden";
}

TEST_F(ShopScene, ACostumeAtExactlyItsPriceIsBoughtWornAndTheShopCloses) {
  open("Button_Costumes");
  const std::string casual = item("CostumesShop", "CostumeItemGroup", "CostumeItem_Casual");
  const std::string prisoner = item("CostumesShop", "CostumeItemGroup", "CostumeItem_Prisoner");
  EXPECT_TRUE(active(casual + "/Buttons/Button_Buy"));
  EXPECT_FALSE(active(casual + "/Buttons/Button_Equip"));
  EXPECT_TRUE(active(prisoner + "/Buttons/Button_Equip"));  // the one being worn
  EXPECT_EQ(textOf(h, casual + "/CostGroup/Text_Currency"), "1500");

  setWallet(1499);  // too little: nothing happens
  tapBuy(casual);
  EXPECT_EQ(game()->getCurrencyCount(), 1499);
  EXPECT_EQ(shop()->CurrentMenu, ShopScriptCS::Costumes);

  // One coin more than the refused attempt, which pins the price check as "at least", not "more
  // than".
  setWallet(1500);
  tapBuy(casual);
  EXPECT_EQ(game()->getCurrencyCount(), 0);
  EXPECT_EQ(MaterialLibrary::global().find("CharacterMaterial")->mainTexture(), "Costume_Casual");
  EXPECT_FALSE(shop()->enabled());
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  EXPECT_TRUE(menu()->enabled());

  // Back in the shop the casual costume is owned; equipping the worn one
  // again re-applies it and still leaves for the main menu.
  tapObject(h, "MenuGroup/MainMenu/Buttons/Button_OpenShop");
  open("Button_Costumes");
  EXPECT_TRUE(active(casual + "/Buttons/Button_Equip"));
  EXPECT_FALSE(active(casual + "/Buttons/Button_Buy"));
  // Overwrites the texture, so the next check passes only if Equip really writes it again.
  MaterialLibrary::global().find("CharacterMaterial")->setMainTexture("something else");
  tapObject(h, casual + "/Buttons/Button_Equip");
  EXPECT_EQ(MaterialLibrary::global().find("CharacterMaterial")->mainTexture(), "Costume_Casual");
  EXPECT_EQ(menu()->CurrentMenu, MenuScriptCS::MainMenu);
  // Still 0: equipping an owned costume costs nothing.
  EXPECT_EQ(game()->getCurrencyCount(), 0);
}

TEST_F(ShopScene, PowerupLevelsStopAtTheirMaximum) {
  open("Button_Powerups");
  const std::string ghost = item("PowerupsShop", "PowerupsItemGroup", "PowerupItem_Ghost");
  auto* upgrade = h.component<ShopPowerupScriptCS>(ghost);
  auto* powerups = h.component<PowerupsMainControllerCS>("Player");
  ASSERT_EQ(upgrade->powerupUpgradeLevelMAX, 5);
  EXPECT_EQ(textOf(h, ghost + "/Text_ItemLevel"), "Level 1");
  for (int i = 0; i < 6; ++i) tapBuy(ghost);  // four levels to buy, then nothing
  EXPECT_EQ(upgrade->currentPowerupLevel, 5);
  EXPECT_EQ(textOf(h, ghost + "/Text_ItemLevel"), "Level 5");
  // Going from level 1 to 5 takes four purchases, 2400 in all; the last two taps must leave the
  // 6600 alone.
  EXPECT_EQ(game()->getCurrencyCount(), 9000 - 4 * 600);
  EXPECT_EQ(textOf(h, std::string(kShop) + "/PowerupsShop/CurrencyGroup/Text_Currency"), "6600");
  // Entry 1 is the one the ghost upgrade lengthens, by 3 per level to 22, while entry 0 keeps its
  // starting 10.
  EXPECT_FLOAT_EQ(powerups->fPowerupTotalDuration[1], 10.f + 4 * 3.f);
  EXPECT_FLOAT_EQ(powerups->fPowerupTotalDuration[0], 10.f);
}

TEST_F(ShopScene, UtilitiesTakeExactlyTheirPriceAndCoinPacksPayOnEveryTap) {
  open("Button_Utilities");
  setWallet(500);
  tapBuy(item("UtilitiesShop", "UtilitiesItemGroup", "UtilityItem_Bronze"));
  EXPECT_EQ(game()->getCurrencyCount(), 0);
  EXPECT_EQ(textOf(h, std::string(kShop) + "/UtilitiesShop/CurrencyGroup/Text_Currency"), "0");
  // The wallet is empty now, so a second purchase must be refused rather than take the count below
  // zero.
  tapBuy(item("UtilitiesShop", "UtilitiesItemGroup", "UtilityItem_Bronze"));
  EXPECT_EQ(game()->getCurrencyCount(), 0);

  tapObject(h, std::string(kShop) + "/UtilitiesShop/Button_Back");
  open("Button_MoreCoins");
  const std::string pack = item("MoreCoinsShop", "IAPItemGroup", "IAPItem_Handful");
  EXPECT_EQ(textOf(h, pack + "/Item_Cost"), "$ 0.99");
  EXPECT_EQ(textOf(h, pack + "/ItemGroup/Text_Reward"), "1000");
  tapBuy(pack);
  tapBuy(pack);
  // Two taps at 1000 each on an empty wallet; a pack stays available after it has been bought.
  EXPECT_EQ(game()->getCurrencyCount(), 2000);
  EXPECT_EQ(textOf(h, std::string(kShop) + "/MoreCoinsShop/CurrencyGroup/Text_Currency"), "2000");
}

TEST(ShopItemSetUp, MissingValuesLogTheFirstFailingCheck) {
  struct Case {
    std::function<void(GameObject&)> add;
    const char* message;
  };
  auto costume = [](const char* material, const char* texture, int cost) {
    // Captures by value because the returned function runs after the outer call has ended and its
    // parameters are gone.
    return [=](GameObject& o) {
      auto* c = o.addComponent<ShopCostumeScriptCS>();
      // A null name leaves the component's material field untouched, which is the missing-material
      // case.
      if (material) c->characterMaterial = MaterialLibrary::global().getOrCreate(material);
      c->characterCostume = texture;
      c->costumeCost = cost;
    };
  };
  auto upgrade = [](int cost, int levels) {
    return [=](GameObject& o) {
      auto* c = o.addComponent<ShopPowerupScriptCS>();
      c->upgradeCost = cost;
      c->powerupUpgradeLevelMAX = levels;
    };
  };
  auto pack = [](float cost, int reward) {
    return [=](GameObject& o) {
      auto* c = o.addComponent<ShopIAPScriptCS>();
      c->itemCost = cost;
      c->itemReward = reward;
    };
  };
  // Within a kind, each case fills in one more value than the one before, so the next check
  // becomes the first to fail.
  const Case cases[] = {
      {costume(nullptr, "", 0), "Character material not assigned to costume shop element"},
      {costume("TestMaterial", "", 0), "Character texture not assigned to costume shop element"},
      {costume("TestMaterial", "tex", 0), "No cost assigned to the costume shop element"},
      {upgrade(0, 0), "No cost assigned to the Power-up shop element"},
      {upgrade(10, 0), "Power-up upgrade level cannot be zero"},
      {[](GameObject& o) { o.addComponent<ShopUtilityScriptCS>(); }, "No cost assigned to the Utility shop element"},
      {pack(0.f, 0), "No cost assigned to the IAP shop element"},
      {pack(0.99f, 0), "No reward assigned to the IAP shop element"},
  };
  for (const Case& c : cases) {
    Harness h;
    // The log is shared between cases, so old lines would upset the count below.
    Log::clear();
    c.add(*h.world().createObject("Item"));
    h.frames(1);
    EXPECT_TRUE(Log::contains(std::string("EXCEPTION: ") + c.message + ". Check the user documentation."))
        << c.message;
    // Exactly one line even where several values are missing: the first failing check ends the
    // set-up.
    EXPECT_EQ(std::count_if(Log::lines().begin(), Log::lines().end(),
                            [](const std::string& l) { return l.find("EXCEPTION: ") != std::string::npos; }),
              1);
    EXPECT_FALSE(h.world().find("Item")->components()[0]->enabled());  // off until its page is shown
  }
}

}  // namespace
}  // namespace gm
