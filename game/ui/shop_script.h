// The shop of the 3D-text interface: a home page and four sub-shops
// (costumes, powerup upgrades, utilities, coin packs) under "MenuGroup/Shop".
// It shows one page at a time, switches the item scripts of the shown page
// on, scrolls the item list by dragging, keeps the currency header current
// and hands control back to the menu controller when the shop is left.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"

namespace gm {

class Camera;
class MenuScriptCS;
class InGameScriptCS;
class SoundManagerCS;

class ShopScriptCS : public Component {
  GM_COMPONENT(ShopScriptCS)
 public:
  enum ShopMenus { ShopHome = 0, Costumes = 1, Powerups = 2, Utilities = 3, IAPs = 4 };
  static constexpr int kShopMenuCount = 5;
  enum CharacterConstumes { Prisoner = 0, Casual = 1 };
  // Rows of the item lists: how far the list may scroll per item.
  static constexpr float kItemScrollSpan = 15.f;
  // The band of a sub-shop page the list shows through, between the wallet
  // header and the back button, in page heights; a row reaching out of it is
  // hidden (and takes no taps) until it scrolls back in.
  float fListTop = 58;
  float fListBottom = -77;
  float fRowHalfHeight = 13;

  RaycastHit hit;
  Camera* HUDCamera = nullptr;
  MenuScriptCS* hMenuScriptCS = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;
  int iAndroidBackTapState = 0;
  int iTapState = 0;
  Transform* tTappedButtonTransform = nullptr;
  int CurrentMenu = -1;
  std::vector<Transform*> tShopMenuTransforms;
  std::vector<Transform*> tShopHomeButtons;
  int iShopHomeButtonCount = 5;
  std::vector<Transform*> tShopCostumesButtons;
  int iShopCostumesButtonCount = 1;
  std::vector<Transform*> tShopPowerupsButtons;
  int iShopPowerupsButtonsCount = 1;
  std::vector<Transform*> tShopUtilitiesButtons;
  int iShopUtilitiesButtonCount = 1;
  std::vector<Transform*> tShopIAPButtons;
  int iShopIAPButtonsCount = 1;
  float scrollSensitivity = 0.2f;
  int iScrollState = 0;
  float previousTapLocation = 0;
  float currentTapLocation = 0;
  Transform* currentTab = nullptr;
  float scrollUpperLimit = 0;
  float scrollLowerLimit = 0;

  void start() override;
  void onGUI() override;

  void setShopScriptEnabled(bool status);
  void ShowMenu(int index);
  void CloseMenu(int index);
  void updateCurrencyOnHeader();
  void displayEquippedCostume();
  void handlerShopMenu(Transform* buttonTransform);
  void handlerCostumesShop(Transform* buttonTransform);
  void handlerPowerupShop(Transform* buttonTransform);
  void handlerUtilitiesShop(Transform* buttonTransform);
  void handlerIAPShop(Transform* buttonTransform);

  void listenerClicks();
  void scrollVertical();
  void handlerAndroidBackButton();

  static void describe(FieldSet<ShopScriptCS>& f);

 private:
  // Switches the item scripts of sub-shop `index` and returns how many items it has.
  int setPageItemsEnabled(int index, bool on);
  void dispatch(int menu, Transform* buttonTransform);
  // Shows the rows of the open list that lie within its band; `all` shows every row.
  void clipListToArea(bool all = false);
  Transform* backButtonOf(int menu) const;

  int switchedOnFrame_ = -1;  // presses of that frame are not the shop's
};

}  // namespace gm
