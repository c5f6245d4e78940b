// The item scripts of the 3D-text shop's sub-shops: a costume (swaps the
// character's main texture), a powerup upgrade (lengthens one powerup), a
// utility and a coin pack. Each checks its scene values, shows its cost,
// starts switched off and, while its page is shown, reacts to a press on its
// own buttons (on the pass after the pointer goes down, not on release).
#pragma once
#include <string>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/material.h"

namespace gm {

class Camera;
class TextMesh;
class ShopScriptCS;
class InGameScriptCS;
class PowerupsMainControllerCS;

// What the four items share: the references and the press listener.
class ShopItemScript : public Component {
 public:
  int iTapState = 0;
  RaycastHit hit;
  Camera* HUDCamera = nullptr;
  ShopScriptCS* hShopScriptCS = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  Transform* tBuyButton = nullptr;

  void onGUI() override;

 protected:
  void findCommonReferences();
  // Called with the hit transform of a press; each item checks its own buttons.
  virtual void handleTap(Transform* tapped) = 0;
  void writeText(const char* path, const std::string& text);
  TextMesh* textAt(const char* path) const;
};

class ShopCostumeScriptCS : public ShopItemScript {
  GM_COMPONENT(ShopCostumeScriptCS)
 public:
  MaterialPtr characterMaterial;
  std::string characterCostume;  // texture name
  int costumeCost = 0;
  bool costumeOwned = false;
  Transform* tEquipButton = nullptr;
  TextMesh* tmCost = nullptr;

  void start() override;
  void setShopCostumeScriptEnabled(bool state);
  void handlerCostumeItem(Transform* buttonTransform);

  static void describe(FieldSet<ShopCostumeScriptCS>& f);

 protected:
  void handleTap(Transform* tapped) override;

 private:
  void applyButtonVisibility();
  bool checkValues() const;  // logs the first missing value
};

class ShopPowerupScriptCS : public ShopItemScript {
  GM_COMPONENT(ShopPowerupScriptCS)
 public:
  int powerupUpgradeLevelMAX = 0;
  int upgradeCost = 0;
  int powerup = 0;  // PowerupsMainControllerCS.PowerUps: Magnetism 0, Ghost 1, Currency 2
  int currentPowerupLevel = 1;
  TextMesh* tmCost = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;

  void start() override;
  void setShopPowerupScriptEnabled(bool state) { setEnabled(state); }
  void handlerPowerupItem(Transform* buttonTransform);

  static void describe(FieldSet<ShopPowerupScriptCS>& f);

 protected:
  void handleTap(Transform* tapped) override { handlerPowerupItem(tapped); }
};

class ShopUtilityScriptCS : public ShopItemScript {
  GM_COMPONENT(ShopUtilityScriptCS)
 public:
  int itemCost = 0;
  TextMesh* tmCost = nullptr;

  void start() override;
  void setShopUtilityScriptEnabled(bool state) { setEnabled(state); }
  void handlerUtilityItem(Transform* buttonTransform);

  static void describe(FieldSet<ShopUtilityScriptCS>& f);

 protected:
  void handleTap(Transform* tapped) override { handlerUtilityItem(tapped); }
};

class ShopIAPScriptCS : public ShopItemScript {
  GM_COMPONENT(ShopIAPScriptCS)
 public:
  float itemCost = 0;  // displayed money price
  int itemReward = 0;
  TextMesh* tmItemCost = nullptr;
  TextMesh* tmItemReward = nullptr;

  void start() override;
  void setShopIAPScriptEnabled(bool state) { setEnabled(state); }
  void handlerIAPItem(Transform* buttonTransform);

  // "$ 0.99": the price as a short decimal number.
  static std::string priceText(float cost);

  static void describe(FieldSet<ShopIAPScriptCS>& f);

 protected:
  void handleTap(Transform* tapped) override { handlerIAPItem(tapped); }
};

}  // namespace gm
