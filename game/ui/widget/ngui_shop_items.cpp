// The widget shop items. Sections: shared lookups, costumes, powerup
// upgrades, utilities, coin packs.
#include "game/ui/widget/ngui_shop_items.h"

#include "engine/core/world.h"
#include "engine/ui/widget.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/interface_rules.h"
#include "game/ui/shop_item_fields.h"
#include "game/ui/widget/ngui_menu_script.h"

namespace gm {

// ------------------------------------------------------------ shared parts

void NGUIShopItemScript::findPartners() {
  hInGameScriptCS = world().findComponent<InGameScriptCS>("Player");
  // Looked up directly on "UI Root (2D)", where the controller sits, so the link on "UI Root" is
  // not needed.
  hNGUIMenuScript = world().findComponent<NGUIMenuScript>("UI Root (2D)");
}

UILabel* NGUIShopItemScript::labelAt(const char* path) const {
  Transform* t = transform().find(path);
  // Null for a missing child or one without a UILabel; writeLabel() accepts that null, so an item
  // with fewer labels still works.
  return t ? t->gameObject().getComponent<UILabel>() : nullptr;
}

void NGUIShopItemScript::writeLabel(UILabel* label, const std::string& text) {
  if (label) label->setText(text);
}

void NGUIShopItemScript::refreshHeader() {
  // The current menu is the panel last shown, which is the shop panel holding the clicked item.
  // Without a menu controller nothing is written.
  if (hNGUIMenuScript) hNGUIMenuScript->updateCurrencyOnHeader(hNGUIMenuScript->getCurrentMenu());
}

// ---------------------------------------------------------------- costumes

void NGUICostumeItemScript::describe(FieldSet<NGUICostumeItemScript>& f) {
  // The material needs its own reader, which is given the field context; the other two values are
  // plain fields.
  f.custom("characterMaterial", [](NGUICostumeItemScript& c, const nlohmann::json& v, FieldContext& ctx) {
    readCharacterMaterial(v, c.characterMaterial, ctx);
  });
  f.field("characterCostume", &NGUICostumeItemScript::characterCostume);
  f.field("costumeCost", &NGUICostumeItemScript::costumeCost);
}

void NGUICostumeItemScript::start() {
  findPartners();
  // Problems with the values are only logged. Of the three, just a missing material stops the
  // set-up; an item with a bad cost carries on.
  logValuesProblem(costumeValuesProblem(bool(characterMaterial), !characterCostume.empty(), costumeCost));
  if (!characterMaterial) return;  // nothing more can be set up
  if (Transform* t = transform().find("Button_BuyEquip")) goBuyEquipButton = &t->gameObject();
  uilBuyEquipButton = labelAt("Button_BuyEquip/Label");
  uilCostDescription = labelAt("Text_Cost");
  // Ownership at the start is read from what the character wears: the costume counts as owned if
  // its texture is already on the material. An empty texture name never counts, even if the
  // material's is empty too.
  costumeOwned = !characterCostume.empty() && characterMaterial->mainTexture() == characterCostume;
  writeLabel(uilBuyEquipButton, costumeOwned ? "EQUIP" : "BUY");
  writeLabel(uilCostDescription, std::to_string(costumeCost));
  // Set last, so onClick() can rely on the material and the label lookups having been dealt with.
  setUp_ = true;
}

void NGUICostumeItemScript::onClick() {
  // An item whose material is missing was never set up and cannot dress anyone.
  if (!setUp_) return;
  if (!costumeOwned) {
    // A refused payment returns before anything changes: the costume stays unowned, the label
    // keeps "BUY" and the shop stays open.
    if (!spendCurrency(hInGameScriptCS, costumeCost)) return;
    characterMaterial->setMainTexture(characterCostume);
    writeLabel(uilBuyEquipButton, "EQUIP");
    costumeOwned = true;
  } else {
    characterMaterial->setMainTexture(characterCostume);
  }
  // Leave the shop to the main menu, wearing the costume.
  if (hNGUIMenuScript) {
    hNGUIMenuScript->ShowMenu(NGUIMenus::MainMenu);
    // ShowMenu() does not close other panels, so the costume panel has to be closed here. Its
    // currency header needs no refresh, as ShowMenu() rewrites it when the panel is next opened.
    hNGUIMenuScript->CloseMenu(NGUIMenus::ShopCostumes);
  }
}

// --------------------------------------------------------- powerup upgrades

void NGUIPowerupItemScript::describe(FieldSet<NGUIPowerupItemScript>& f) {
  f.field("powerupUpgradeLevelMAX", &NGUIPowerupItemScript::powerupUpgradeLevelMAX);
  f.field("upgradeCost", &NGUIPowerupItemScript::upgradeCost);
  f.custom("powerup", [](NGUIPowerupItemScript& c, const nlohmann::json& v, FieldContext& ctx) {
    readPowerupKind(v, c.powerup, ctx);
  });
}

void NGUIPowerupItemScript::start() {
  findPartners();
  hPowerupsMainControllerCS = world().findComponent<PowerupsMainControllerCS>("Player");
  // The level is not a scene field: each start begins at 1, whatever the scene says about cost and
  // maximum.
  currentPowerupLevel = 1;
  logValuesProblem(powerupValuesProblem(upgradeCost, powerupUpgradeLevelMAX));
  // Only looked up here; this label keeps its scene text until the first successful upgrade writes
  // it.
  uilLevelText = labelAt("Text_ItemLevel");
  uilUpgradeCost = labelAt("Text_Cost");
  writeLabel(uilUpgradeCost, std::to_string(upgradeCost));
}

void NGUIPowerupItemScript::onClick() {
  // A refused upgrade leaves both the header and the level label untouched. After a successful one
  // the label is written from currentPowerupLevel, so that must already hold the new level.
  if (!buyPowerupLevel(currentPowerupLevel, powerupUpgradeLevelMAX, upgradeCost, powerup, hInGameScriptCS,
                       hPowerupsMainControllerCS))
    return;
  refreshHeader();
  writeLabel(uilLevelText, powerupLevelText(currentPowerupLevel));
}

// ---------------------------------------------------------------- utilities

void NGUIUtilityItemScript::describe(FieldSet<NGUIUtilityItemScript>& f) {
  f.field("itemCost", &NGUIUtilityItemScript::itemCost);
}

void NGUIUtilityItemScript::start() {
  findPartners();
  logValuesProblem(utilityValuesProblem(itemCost));
  uilCost = labelAt("Text_Cost");
  writeLabel(uilCost, std::to_string(itemCost));
}

void NGUIUtilityItemScript::onClick() {
  // The header is rewritten only when the payment went through, since a refused one leaves the
  // amount on screen correct.
  if (spendCurrency(hInGameScriptCS, itemCost)) refreshHeader();
}

// --------------------------------------------------------------- coin packs

void NGUIShopIAPItemScript::describe(FieldSet<NGUIShopIAPItemScript>& f) {
  f.field("itemCost", &NGUIShopIAPItemScript::itemCost);
  f.field("itemReward", &NGUIShopIAPItemScript::itemReward);
}

void NGUIShopIAPItemScript::start() {
  findPartners();
  logValuesProblem(coinPackValuesProblem(itemCost, itemReward));
  uilCost = labelAt("Text_Cost");
  uilReward = labelAt("Text_Reward");
  // The price is a float and goes through its own formatter, while the reward is a plain integer.
  writeLabel(uilCost, coinPackPriceText(itemCost));
  writeLabel(uilReward, std::to_string(itemReward));
}

void NGUIShopIAPItemScript::onClick() {
  // The grant must come before the refresh, because the header reads the currency count at the
  // moment it is written.
  grantCoinPack(hInGameScriptCS, itemReward);
  refreshHeader();
}

}  // namespace gm
