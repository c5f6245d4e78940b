// The four shop item scripts. Sections: the shared press listener and
// references, costumes, powerup upgrades, utilities, coin packs.
#include "game/ui/shop_items.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/text_mesh.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/interface_rules.h"
#include "game/ui/shop_item_fields.h"
#include "game/ui/shop_script.h"
#include "game/ui/ui_taps.h"

namespace gm {

// ------------------------------------------------------------ shared parts

void ShopItemScript::findCommonReferences() {
  // Each item's start() calls this before its own set-up. The buy button is searched under the
  // item's own transform, so every item compares taps with its own button although all of them
  // cast the same ray.
  World& w = world();
  HUDCamera = w.findComponent<Camera>("HUDMainGroup/HUDCamera");
  hShopScriptCS = w.findComponent<ShopScriptCS>("MenuGroup/Shop");
  hInGameScriptCS = w.findComponent<InGameScriptCS>("Player");
  tBuyButton = transform().find("Buttons/Button_Buy");
}

void ShopItemScript::onGUI() {
  // An item reacts to the press itself (on the next pass), not to the release.
  const Input& in = world().input();
  // The state is 0 while waiting, 1 once a press is seen and 2 until the pointer is up again. A
  // press seen on one pass is acted on in the next, and holding the finger down gives one tap, not
  // one per pass.
  if (iTapState == 0) {
    if (in.pointerWentDown()) iTapState = 1;
  } else if (iTapState == 1) {
    // Whatever was hit is passed on; the item's handler decides whether it was one of its buttons.
    // The state moves to 2 even when the ray hits nothing, so sliding onto a button during the
    // same press does not buy it.
    if (castTapRay(HUDCamera, in, world().physics(), hit) && hit.transform) handleTap(hit.transform);
    iTapState = 2;
  } else if (in.pointerWentUp() || !in.pointerHeld()) {
    // Testing that the pointer is not held, besides the release itself, frees the state when the
    // release happened while the item was not listening.
    iTapState = 0;
  }
}

TextMesh* ShopItemScript::textAt(const char* path) const {
  Transform* t = transform().find(path);
  return t ? t->gameObject().getComponent<TextMesh>() : nullptr;
}

void ShopItemScript::writeText(const char* path, const std::string& text) {
  if (TextMesh* tm = textAt(path)) tm->setText(text);
}

namespace {

void setButtonShown(Transform* button, bool shown) {
  if (button) button->gameObject().setActive(shown);
}

}  // namespace

// ---------------------------------------------------------------- costumes

void ShopCostumeScriptCS::describe(FieldSet<ShopCostumeScriptCS>& f) {
  // The character's shared material, by its name in the material library.
  f.custom("characterMaterial", [](ShopCostumeScriptCS& c, const nlohmann::json& v, FieldContext& ctx) {
    readCharacterMaterial(v, c.characterMaterial, ctx);
  });
  f.field("characterCostume", &ShopCostumeScriptCS::characterCostume);
  f.field("costumeCost", &ShopCostumeScriptCS::costumeCost);
}

bool ShopCostumeScriptCS::checkValues() const {
  // The price is not checked here: a tap with a missing price still acts.
  return logValuesProblem(costumeValuesProblem(bool(characterMaterial), !characterCostume.empty(), 1));
}

void ShopCostumeScriptCS::start() {
  findCommonReferences();
  // Only logs. Of the values checked, just an absent material stops the set-up below; a bad price
  // is reported and the item still appears.
  logValuesProblem(costumeValuesProblem(bool(characterMaterial), !characterCostume.empty(), costumeCost));
  // The ownership test further down reads the material's texture, so set-up cannot continue
  // without one.
  if (!characterMaterial) {
    // Nothing more can be set up; kept off so it does not listen off its page.
    setEnabled(false);
    return;
  }
  tEquipButton = transform().find("Buttons/Button_Equip");
  tmCost = textAt("CostGroup/Text_Currency");
  if (tmCost) tmCost->setText(std::to_string(costumeCost));

  // Only the costume being worn counts as owned; nothing else remembers a purchase.
  costumeOwned = !characterCostume.empty() && characterMaterial->mainTexture() == characterCostume;
  // Sets the right button from the start, before the item is first shown.
  applyButtonVisibility();
  // Items begin switched off and do not listen for taps until setShopCostumeScriptEnabled(true).
  setEnabled(false);
}

// Exactly one of the two buttons is active at a time: Buy before the purchase, Equip after it.
void ShopCostumeScriptCS::applyButtonVisibility() {
  setButtonShown(tBuyButton, !costumeOwned);
  setButtonShown(tEquipButton, costumeOwned);
}

void ShopCostumeScriptCS::setShopCostumeScriptEnabled(bool state) {
  setEnabled(state);
  // Shows the buttons again from costumeOwned as it stands; ownership is not worked out afresh, so
  // a costume bought earlier keeps its Equip button even while another is worn.
  if (state) applyButtonVisibility();
}

void ShopCostumeScriptCS::handleTap(Transform* tapped) {
  // Checked on every tap, so an item without a material or texture logs its problem each time and
  // never reaches the lines that use the material.
  if (!checkValues()) return;
  handlerCostumeItem(tapped);
}

void ShopCostumeScriptCS::handlerCostumeItem(Transform* buttonTransform) {
  if (!buttonTransform) return;
  if (buttonTransform == tBuyButton) {
    // Payment comes first: when the wallet is short, the texture, the ownership and the buttons
    // all stay as they were.
    if (!spendCurrency(hInGameScriptCS, costumeCost)) return;
    characterMaterial->setMainTexture(characterCostume);  // worn at once
    costumeOwned = true;
    applyButtonVisibility();
    if (hShopScriptCS) hShopScriptCS->displayEquippedCostume();
  } else if (buttonTransform == tEquipButton) {
    // Wearing an owned costume again costs nothing, so the wallet is not involved.
    characterMaterial->setMainTexture(characterCostume);
    if (hShopScriptCS) hShopScriptCS->displayEquippedCostume();
  }
}

// --------------------------------------------------------- powerup upgrades

void ShopPowerupScriptCS::describe(FieldSet<ShopPowerupScriptCS>& f) {
  f.field("powerupUpgradeLevelMAX", &ShopPowerupScriptCS::powerupUpgradeLevelMAX);
  f.field("upgradeCost", &ShopPowerupScriptCS::upgradeCost);
  f.custom("powerup", [](ShopPowerupScriptCS& c, const nlohmann::json& v, FieldContext& ctx) {
    readPowerupKind(v, c.powerup, ctx);
  });
}

void ShopPowerupScriptCS::start() {
  findCommonReferences();
  hPowerupsMainControllerCS = world().findComponent<PowerupsMainControllerCS>("Player");
  logValuesProblem(powerupValuesProblem(upgradeCost, powerupUpgradeLevelMAX));
  tmCost = textAt("CostGroup/Text_Currency");
  if (tmCost) tmCost->setText(std::to_string(upgradeCost));
  // Written here once so that the level shows before the first purchase; handlerPowerupItem()
  // rewrites it after each upgrade.
  writeText("Text_ItemLevel", powerupLevelText(currentPowerupLevel));
  setEnabled(false);
}

void ShopPowerupScriptCS::handlerPowerupItem(Transform* buttonTransform) {
  // The null test comes first because tBuyButton may be null too, and a null tap would then count
  // as a purchase. The handlers below do the same.
  if (!buttonTransform || buttonTransform != tBuyButton) return;
  // The level is passed by reference and raised inside the call. With a cap of 3, a purchase at
  // level 2 makes it 3 and the next one is refused, leaving the wallet and both texts unchanged.
  if (!buyPowerupLevel(currentPowerupLevel, powerupUpgradeLevelMAX, upgradeCost, powerup, hInGameScriptCS,
                       hPowerupsMainControllerCS))
    return;
  // The header shows the wallet, so it is refreshed after the price has been taken.
  if (hShopScriptCS) hShopScriptCS->updateCurrencyOnHeader();
  writeText("Text_ItemLevel", powerupLevelText(currentPowerupLevel));
}

// ---------------------------------------------------------------- utilities

void ShopUtilityScriptCS::describe(FieldSet<ShopUtilityScriptCS>& f) {
  f.field("itemCost", &ShopUtilityScriptCS::itemCost);
}

void ShopUtilityScriptCS::start() {
  findCommonReferences();
  logValuesProblem(utilityValuesProblem(itemCost));
  tmCost = textAt("CostGroup/Text_Currency");
  if (tmCost) tmCost->setText(std::to_string(itemCost));
  setEnabled(false);
}

void ShopUtilityScriptCS::handlerUtilityItem(Transform* buttonTransform) {
  if (!buttonTransform || buttonTransform != tBuyButton) return;
  // A refused charge returns here, so the header is refreshed only when the wallet has changed.
  if (!spendCurrency(hInGameScriptCS, itemCost)) return;
  if (hShopScriptCS) hShopScriptCS->updateCurrencyOnHeader();
}

// --------------------------------------------------------------- coin packs

void ShopIAPScriptCS::describe(FieldSet<ShopIAPScriptCS>& f) {
  f.field("itemCost", &ShopIAPScriptCS::itemCost);
  f.field("itemReward", &ShopIAPScriptCS::itemReward);
}

std::string ShopIAPScriptCS::priceText(float cost) { return coinPackPriceText(cost); }

void ShopIAPScriptCS::start() {
  findCommonReferences();
  // A problem is logged but does not stop the item; its price and reward are still shown.
  logValuesProblem(coinPackValuesProblem(itemCost, itemReward));
  tmItemCost = textAt("Item_Cost");
  tmItemReward = textAt("ItemGroup/Text_Reward");
  if (tmItemCost) tmItemCost->setText(priceText(itemCost));
  if (tmItemReward) tmItemReward->setText(std::to_string(itemReward));
  setEnabled(false);
}

void ShopIAPScriptCS::handlerIAPItem(Transform* buttonTransform) {
  // The in-game script is required here, unlike in the other handlers, because the reward goes
  // straight to it without a charge that could refuse first.
  if (!buttonTransform || buttonTransform != tBuyButton || !hInGameScriptCS) return;
  // No payment step: the price shown is informational.
  grantCoinPack(hInGameScriptCS, itemReward);
  if (hShopScriptCS) hShopScriptCS->updateCurrencyOnHeader();
}

}  // namespace gm
