// The 3D-text shop controller. Sections: set-up, taps/scroll/back key, the
// page handlers, showing and hiding pages.
#include "game/ui/shop_script.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/text_mesh.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/ui/menu_script.h"
#include "game/ui/shop_items.h"
#include "game/ui/ui_taps.h"

namespace gm {

namespace {

// How a page and its item rows are found: `page` is looked up below the shop, `itemGroup` below
// the page, and `itemWord` is the text a child's name must contain to count as an item.
struct PageInfo {
  const char* page;
  const char* itemGroup;  // empty for the home page
  const char* itemWord;
};

// Indexed by the ShopMenus value, so the rows must keep the order of that enum: Powerups is 2 and
// kPages[2] is "PowerupsShop".
constexpr PageInfo kPages[ShopScriptCS::kShopMenuCount] = {
    {"ShopHome", "", ""},
    {"CostumesShop", "CostumeItemGroup", "CostumeItem"},
    {"PowerupsShop", "PowerupsItemGroup", "PowerupItem"},
    {"UtilitiesShop", "UtilitiesItemGroup", "UtilityItem"},
    {"MoreCoinsShop", "IAPItemGroup", "IAPItem"},
};

// The slot order is a contract. handlerShopMenu() switches on it: slot 0 leaves the shop and slots
// 1 to 4 open the page of the same number. backButtonOf() also counts on the back button being
// slot 0.
constexpr const char* kHomeButtonPaths[] = {"Buttons/Button_Back", "Buttons/Button_Costumes", "Buttons/Button_Powerups",
                                            "Buttons/Button_Utilities", "Buttons/Button_MoreCoins"};

constexpr const char* kSubShopButtonPaths[] = {"Button_Back"};

// Relies on the sub-shops being consecutive in the enum, 1 to 4.
bool isSubShop(int index) { return index >= ShopScriptCS::Costumes && index <= ShopScriptCS::IAPs; }

// Switches the item script of one list entry (costumes re-apply their buttons).
void setItemEnabled(GameObject& item, int page, bool on) {
  // Each page's rows carry a different script class, so the page number picks the type to ask for.
  // A row without that script is passed over.
  switch (page) {
    case ShopScriptCS::Costumes:
      if (auto* c = item.getComponent<ShopCostumeScriptCS>()) c->setShopCostumeScriptEnabled(on);
      break;
    case ShopScriptCS::Powerups:
      if (auto* c = item.getComponent<ShopPowerupScriptCS>()) c->setShopPowerupScriptEnabled(on);
      break;
    case ShopScriptCS::Utilities:
      if (auto* c = item.getComponent<ShopUtilityScriptCS>()) c->setShopUtilityScriptEnabled(on);
      break;
    case ShopScriptCS::IAPs:
      if (auto* c = item.getComponent<ShopIAPScriptCS>()) c->setShopIAPScriptEnabled(on);
      break;
    default: break;
  }
}

}  // namespace

void ShopScriptCS::describe(FieldSet<ShopScriptCS>& f) {
  f.field("scrollSensitivity", &ShopScriptCS::scrollSensitivity);
  f.field("fListTop", &ShopScriptCS::fListTop);
  f.field("fListBottom", &ShopScriptCS::fListBottom);
  f.field("fRowHalfHeight", &ShopScriptCS::fRowHalfHeight);
}

// ------------------------------------------------------------------ set-up

void ShopScriptCS::start() {
  World& w = world();
  HUDCamera = w.findComponent<Camera>("HUDMainGroup/HUDCamera");
  hMenuScriptCS = w.findComponent<MenuScriptCS>("MenuGroup");
  hInGameScriptCS = w.findComponent<InGameScriptCS>("Player");
  hSoundManagerCS = w.findComponent<SoundManagerCS>("SoundManager");

  // Gives every page a slot even when the scene lacks it, so an index that passed the range check
  // can be used and only the pointer needs a null test. The slots exist only once start() has run.
  tShopMenuTransforms.assign(kShopMenuCount, nullptr);
  for (int i = 0; i < kShopMenuCount; ++i) tShopMenuTransforms[size_t(i)] = transform().find(kPages[i].page);

  tShopHomeButtons = buttonArray(tShopMenuTransforms[ShopHome], iShopHomeButtonCount, kHomeButtonPaths);
  tShopCostumesButtons = buttonArray(tShopMenuTransforms[Costumes], iShopCostumesButtonCount, kSubShopButtonPaths);
  tShopPowerupsButtons = buttonArray(tShopMenuTransforms[Powerups], iShopPowerupsButtonsCount, kSubShopButtonPaths);
  tShopUtilitiesButtons = buttonArray(tShopMenuTransforms[Utilities], iShopUtilitiesButtonCount, kSubShopButtonPaths);
  tShopIAPButtons = buttonArray(tShopMenuTransforms[IAPs], iShopIAPButtonsCount, kSubShopButtonPaths);

  iScrollState = 0;
  setShopScriptEnabled(false);
}

// Asking for the state it already has does nothing, so a repeated "on" does not wipe a press or
// drag in progress.
void ShopScriptCS::setShopScriptEnabled(bool status) {
  if (enabled() == status) return;
  // A press left half-handled when the shop was closed must not act on the
  // page that opens next under the same pointer.
  if (status) {
    iTapState = iAndroidBackTapState = iScrollState = 0;
    switchedOnFrame_ = world().time().frameCount();
  }
  setEnabled(status);
}

// ----------------------------------------------------- taps, scroll, back key

void ShopScriptCS::onGUI() {
  // Sits out the whole frame in which the shop was switched on, so the input that opened it is not
  // read a second time here.
  if (world().time().frameCount() == switchedOnFrame_) return;
  listenerClicks();
  // Tested after the taps, because a tap handled just above may have closed the page and cleared
  // currentTab.
  if (currentTab) scrollVertical();
  handlerAndroidBackButton();
}

void ShopScriptCS::listenerClicks() {
  if (!advanceReleaseTap(iTapState, world().input())) return;
  // The ray goes through the pointer's place on this pass, after the release, not through the
  // place where the press began.
  if (!castTapRay(HUDCamera, world().input(), world().physics(), hit) || !hit.transform) return;
  tTappedButtonTransform = hit.transform;
  dispatch(CurrentMenu, tTappedButtonTransform);
}

// With no page open `menu` is -1, which falls to the default, so taps and the back key then do
// nothing.
void ShopScriptCS::dispatch(int menu, Transform* buttonTransform) {
  switch (menu) {
    case ShopHome: handlerShopMenu(buttonTransform); break;
    case Costumes: handlerCostumesShop(buttonTransform); break;
    case Powerups: handlerPowerupShop(buttonTransform); break;
    case Utilities: handlerUtilitiesShop(buttonTransform); break;
    case IAPs: handlerIAPShop(buttonTransform); break;
    default: break;
  }
}

Transform* ShopScriptCS::backButtonOf(int menu) const {
  const std::vector<Transform*>* buttons = nullptr;
  switch (menu) {
    case ShopHome: buttons = &tShopHomeButtons; break;
    case Costumes: buttons = &tShopCostumesButtons; break;
    case Powerups: buttons = &tShopPowerupsButtons; break;
    case Utilities: buttons = &tShopUtilitiesButtons; break;
    case IAPs: buttons = &tShopIAPButtons; break;
    default: return nullptr;
  }
  return buttons->empty() ? nullptr : (*buttons)[0];
}

// The back key is replayed as a tap on the open page's back button, so both take the same path:
// from a sub-shop to the shop's home, from there to the main menu. If the page has no such button
// the null matches no slot and nothing happens.
void ShopScriptCS::handlerAndroidBackButton() {
  if (!advanceBackKey(iAndroidBackTapState, world().input())) return;
  dispatch(CurrentMenu, backButtonOf(CurrentMenu));
}

void ShopScriptCS::scrollVertical() {
  const Input& in = world().input();
  if (in.pointerWentDown()) {
    // Both positions start at the press, so the first move is measured from there and not from
    // where the last drag ended.
    previousTapLocation = currentTapLocation = in.pointerPosition().y;
    iScrollState = 1;
    return;
  }
  if (iScrollState != 1) return;
  if (in.pointerWentUp()) iScrollState = 0;  // this pass still moves the list
  previousTapLocation = currentTapLocation;
  currentTapLocation = in.pointerPosition().y;
  // Dragging up raises the list: from 100 to 110 delta is -10, the amount at the default
  // sensitivity is 10 * 0.2 = 2, and y grows by 2.
  float delta = previousTapLocation - currentTapLocation;
  // A move of one unit or less in a pass is dropped, not saved up, since previousTapLocation has
  // already advanced.
  if (std::fabs(delta) <= 1.0f || !currentTab) return;
  float amount = std::fabs(delta) * scrollSensitivity;
  Vec3 p = currentTab->localPosition();
  p.y += delta < 0 ? amount : -amount;
  // std::clamp needs its upper bound not to be below the lower one; the max keeps that true and
  // pins a list without scroll room in place.
  p.y = std::clamp(p.y, scrollLowerLimit, std::max(scrollLowerLimit, scrollUpperLimit));
  currentTab->setLocalPosition(p);
  clipListToArea();
}

// A row must fit in the band entirely. With the default band and half height, a row at -70 reaches
// down to -83 and is hidden; once the list has scrolled by 6 it reaches -77 and is shown. Every
// child of the group is clipped, whether or not its name marks it as an item.
void ShopScriptCS::clipListToArea(bool all) {
  if (!currentTab) return;
  const float scrolled = currentTab->localPosition().y;
  for (Transform* row : currentTab->children()) {
    const float y = row->localPosition().y + scrolled;
    const bool inside = all || (y + fRowHalfHeight <= fListTop && y - fRowHalfHeight >= fListBottom);
    // Touches the object only when its state really changes, as this runs on each drag step.
    if (row->gameObject().activeSelf() != inside) row->gameObject().setActive(inside);
  }
}

// ------------------------------------------------------------ page handlers

void ShopScriptCS::handlerShopMenu(Transform* buttonTransform) {
  switch (buttonIndex(tShopHomeButtons, buttonTransform)) {
    case 0:
      if (hMenuScriptCS) hMenuScriptCS->setMenuScriptStatus(true);
      setShopScriptEnabled(false);
      CloseMenu(ShopHome);
      if (hMenuScriptCS) hMenuScriptCS->ShowMenu(MenuScriptCS::MainMenu);
      break;
    // Close before show, here and in the other handlers: CloseMenu() resets CurrentMenu and
    // currentTab, so calling it second would wipe the state of the page just opened.
    case 1: CloseMenu(ShopHome); ShowMenu(Costumes); break;
    case 2: CloseMenu(ShopHome); ShowMenu(Powerups); break;
    case 3: CloseMenu(ShopHome); ShowMenu(Utilities); break;
    case 4: CloseMenu(ShopHome); ShowMenu(IAPs); break;
    default: break;
  }
}

void ShopScriptCS::handlerCostumesShop(Transform* buttonTransform) {
  // Only the back button is matched here. A tap on an item's own buttons gives -1 and is left to
  // that item's script.
  if (buttonIndex(tShopCostumesButtons, buttonTransform) != 0) return;
  CloseMenu(Costumes);
  ShowMenu(ShopHome);
}

void ShopScriptCS::handlerPowerupShop(Transform* buttonTransform) {
  if (buttonIndex(tShopPowerupsButtons, buttonTransform) != 0) return;
  CloseMenu(Powerups);
  ShowMenu(ShopHome);
}

void ShopScriptCS::handlerUtilitiesShop(Transform* buttonTransform) {
  if (buttonIndex(tShopUtilitiesButtons, buttonTransform) != 0) return;
  CloseMenu(Utilities);
  ShowMenu(ShopHome);
}

void ShopScriptCS::handlerIAPShop(Transform* buttonTransform) {
  if (buttonIndex(tShopIAPButtons, buttonTransform) != 0) return;
  CloseMenu(IAPs);
  ShowMenu(ShopHome);
}

// ------------------------------------------------------- showing and hiding

int ShopScriptCS::setPageItemsEnabled(int index, bool on) {
  // `index` must be a valid page number; the callers check it before they get here.
  Transform* page = tShopMenuTransforms[size_t(index)];
  Transform* group = page ? page->find(kPages[index].itemGroup) : nullptr;
  if (!group) return 0;
  int items = 0;
  for (Transform* child : group->children()) {
    if (child->gameObject().name().find(kPages[index].itemWord) == std::string::npos) continue;
    setItemEnabled(child->gameObject(), index, on);
    // Counts the row even if it carries no item script, because the total sets how far the list
    // scrolls.
    ++items;
  }
  return items;
}

// Does not close the page shown before; the caller does that first.
void ShopScriptCS::ShowMenu(int index) {
  if (index < 0 || index >= kShopMenuCount) return;
  // Must be set before updateCurrencyOnHeader(), which finds the header through it.
  CurrentMenu = index;
  if (hSoundManagerCS) hSoundManagerCS->playSound(MenuSounds::ButtonTap);
  updateCurrencyOnHeader();
  if (isSubShop(index)) {
    Transform* page = tShopMenuTransforms[size_t(index)];
    currentTab = page ? page->find(kPages[index].itemGroup) : nullptr;
    int items = setPageItemsEnabled(index, true);
    if (currentTab) {
      // Every visit starts at the top of the list.
      Vec3 p = currentTab->localPosition();
      p.y = 0;
      currentTab->setLocalPosition(p);
      // y was just set to 0, so the limit is 15 per item: four items let the list rise by 60.
      scrollUpperLimit = p.y + kItemScrollSpan * float(items);
      // Needs the reset position above, since which rows fit depends on how far the list is
      // scrolled.
      clipListToArea();
    } else {
      scrollUpperLimit = 0;
    }
  }
  // Pages are shown and hidden by moving them to a height, not by switching their objects on and
  // off.
  setHeight(tShopMenuTransforms[size_t(index)], MenuScriptCS::kShownHeight);
}

void ShopScriptCS::CloseMenu(int index) {
  if (index >= 0 && index < kShopMenuCount) {
    if (isSubShop(index)) setPageItemsEnabled(index, false);
    setHeight(tShopMenuTransforms[size_t(index)], MenuScriptCS::kHiddenHeight);
  }
  clipListToArea(true);  // rows left hidden would stay so for good
  // Cleared only after the rows are restored, as clipListToArea() works on currentTab.
  currentTab = nullptr;
  CurrentMenu = -1;
}

void ShopScriptCS::updateCurrencyOnHeader() {
  // CurrentMenu is -1 while no page is open, so a call at such a time is harmless.
  if (CurrentMenu < 0 || CurrentMenu >= kShopMenuCount || !tShopMenuTransforms[size_t(CurrentMenu)]) return;
  Transform* t = tShopMenuTransforms[size_t(CurrentMenu)]->find("CurrencyGroup/Text_Currency");
  TextMesh* tm = t ? t->gameObject().getComponent<TextMesh>() : nullptr;
  if (tm && hInGameScriptCS) tm->setText(std::to_string(hInGameScriptCS->getCurrencyCount()));
}

// Goes from the costumes page straight to the main menu without stopping at the shop's home.
// Closing the pages leaves CurrentMenu at -1.
void ShopScriptCS::displayEquippedCostume() {
  CloseMenu(Costumes);
  if (hMenuScriptCS) hMenuScriptCS->setMenuScriptStatus(true);
  setShopScriptEnabled(false);
  CloseMenu(ShopHome);
  if (hMenuScriptCS) hMenuScriptCS->ShowMenu(MenuScriptCS::MainMenu);
}

}  // namespace gm
