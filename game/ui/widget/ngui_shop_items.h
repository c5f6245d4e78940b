// The items of the widget shop panels: a costume, a powerup upgrade, a
// utility and a coin pack. Each checks its scene values on its first frame
// (logging the first one missing), fills its labels, and buys, equips or
// grants on a click. The rules they apply are the 3D-text shop's
// (game/ui/interface_rules.h).
#pragma once
#include <string>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/material.h"
#include "engine/ui/widget_input.h"

namespace gm {

class UILabel;
class InGameScriptCS;
class NGUIMenuScript;
class PowerupsMainControllerCS;

class NGUIShopItemScript : public Component, public WidgetClickHandler {
 public:
  InGameScriptCS* hInGameScriptCS = nullptr;
  NGUIMenuScript* hNGUIMenuScript = nullptr;

 protected:
  void findPartners();
  UILabel* labelAt(const char* path) const;
  void writeLabel(UILabel* label, const std::string& text);
  void refreshHeader();  // the currency header of the panel on screen
};

class NGUICostumeItemScript : public NGUIShopItemScript {
  GM_COMPONENT(NGUICostumeItemScript)
 public:
  MaterialPtr characterMaterial;
  std::string characterCostume;  // texture name
  int costumeCost = 0;
  bool costumeOwned = false;
  GameObject* goBuyEquipButton = nullptr;
  UILabel* uilBuyEquipButton = nullptr;
  UILabel* uilCostDescription = nullptr;

  void start() override;
  void onClick() override;
  static void describe(FieldSet<NGUICostumeItemScript>& f);

 private:
  bool setUp_ = false;
};

class NGUIPowerupItemScript : public NGUIShopItemScript {
  GM_COMPONENT(NGUIPowerupItemScript)
 public:
  int powerupUpgradeLevelMAX = 0;
  int upgradeCost = 0;
  int powerup = 0;  // PowerupsMainControllerCS.PowerUps: Magnetism 0, Ghost 1, Currency 2
  int currentPowerupLevel = 1;
  UILabel* uilLevelText = nullptr;
  UILabel* uilUpgradeCost = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;

  void start() override;
  void onClick() override;
  static void describe(FieldSet<NGUIPowerupItemScript>& f);
};

class NGUIUtilityItemScript : public NGUIShopItemScript {
  GM_COMPONENT(NGUIUtilityItemScript)
 public:
  int itemCost = 0;
  UILabel* uilCost = nullptr;

  void start() override;
  void onClick() override;
  static void describe(FieldSet<NGUIUtilityItemScript>& f);
};

class NGUIShopIAPItemScript : public NGUIShopItemScript {
  GM_COMPONENT(NGUIShopIAPItemScript)
 public:
  float itemCost = 0;  // displayed money price
  int itemReward = 0;
  UILabel* uilCost = nullptr;
  UILabel* uilReward = nullptr;

  void start() override;
  void onClick() override;
  static void describe(FieldSet<NGUIShopIAPItemScript>& f);
};

}  // namespace gm
