/*
 * Finds the menu panels by path, shows and closes them by activation, and keeps the HUD group
 * hidden while a panel is shown. Panels are addressed by enum value, which indexes both the path
 * table and the list of found objects. The search runs once, from awake() or start(), whichever
 * comes first, and absent objects stay null and are skipped later. Resuming is a small state
 * machine: startResumeGameCounter() arms it and fixedUpdate() steps it until the game is told to
 * resume.
 */
#include "game/ui/widget/ngui_menu_script.h"

#include "engine/core/world.h"
#include "engine/ui/widget.h"
#include "game/run/in_game_script.h"
#include "game/track/missions_controller.h"
#include "game/ui/interface_rules.h"
#include "game/ui/widget/ngui_hud_script.h"

namespace gm {

namespace {

// The order must match NGUIMenus, since the enum value is the index: ShopIAPs is 9 and entry 9 is
// "Camera/Anchor/Shop/ShopIAPs". A panel added to one must be added to the other at the same
// place, and kMenuCount raised.
constexpr const char* kPanelPaths[NGUIMenuScript::kMenuCount] = {
    "Camera/Anchor/MainMenu",         "Camera/Anchor/PauseMenu",          "Camera/Anchor/GameOverMenu",
    "Camera/Anchor/InstructionsMenu", "Camera/Anchor/SettingsMenu",       "Camera/Anchor/MissionsMenu",
    "Camera/Anchor/AchievementsMenu", "Camera/Anchor/Shop/ShopHome",      "Camera/Anchor/Shop/ShopCostumes",
    "Camera/Anchor/Shop/ShopIAPs",    "Camera/Anchor/Shop/ShopPowerups",  "Camera/Anchor/Shop/ShopUtilities",
};

UILabel* labelUnder(GameObject* o, const char* path) {
  if (!o) return nullptr;
  Transform* t = o->transform().find(path);
  return t ? t->gameObject().getComponent<UILabel>() : nullptr;
}

// Relies on the shop panels being contiguous in the enum, ShopHome 7 to ShopUtilities 11. A shop
// panel placed outside that range would get no currency header.
bool isShopPanel(NGUIMenus m) { return int(m) >= int(NGUIMenus::ShopHome) && int(m) <= int(NGUIMenus::ShopUtilities); }

}  // namespace

const char* NGUIMenuScript::panelPath(NGUIMenus menu) {
  int i = int(menu);
  return i >= 0 && i < kMenuCount ? kPanelPaths[i] : nullptr;
}

GameObject* NGUIMenuScript::panel(NGUIMenus menu) const {
  int i = int(menu);
  // Bounded by the list and not by kMenuCount, so a call before the search, when the list is
  // empty, gives null.
  return i >= 0 && i < int(goNGUIMenus.size()) ? goNGUIMenus[size_t(i)] : nullptr;
}

// The missions and achievements controllers may hand over their texts on
// their own first frame, before this one's: the labels are found on creation.
void NGUIMenuScript::awake() { findPanelsAndLabels(); }

void NGUIMenuScript::findPanelsAndLabels() {
  // Both awake() and start() call this; the flag makes the second call do nothing.
  if (found_) return;
  found_ = true;
  iMenuCount = kMenuCount;
  goNGUIMenus.assign(size_t(kMenuCount), nullptr);
  // A panel that is not found leaves null in its own slot, so the later indices still match the
  // enum.
  for (int i = 0; i < kMenuCount; ++i)
    if (Transform* t = transform().find(kPanelPaths[i])) goNGUIMenus[size_t(i)] = &t->gameObject();
  if (Transform* t = transform().find("Camera/Anchor/HUDGroup")) goHUDGroup = &t->gameObject();
  uilAchievementsText = labelUnder(panel(NGUIMenus::AchievementsMenu), "Text_Achievements");
  if (Transform* t = transform().find("Camera/Anchor/Text_PauseCounter")) uilPauseCounter = t->gameObject().getComponent<UILabel>();
  uilMissionPauseMenuText = labelUnder(panel(NGUIMenus::PauseMenu), "Text_Missions");
  uilMissionMissionMenuText = labelUnder(panel(NGUIMenus::MissionsMenu), "Text_Missions");
}

void NGUIMenuScript::start() {
  hInGameScriptCS = world().findComponent<InGameScriptCS>("Player");
  hMissionsControllerCS = world().findComponent<MissionsControllerCS>("Player");
  findPanelsAndLabels();
  getNGUIHUDScriptReference();
  for (GameObject* p : goNGUIMenus)
    if (p) p->setActive(false);
  if (uilPauseCounter) uilPauseCounter->gameObject().setActive(false);
  ShowMenu(NGUIMenus::MainMenu);
  // ShowMenu() has already hidden the HUD group unless the main menu panel is missing, in which
  // case it returned early and this call does the hiding.
  toggleHUDGroupState(false);
}

NGUIHUDScript* NGUIMenuScript::getNGUIHUDScriptReference() {
  // Looked up again on each call for as long as it is null, then kept.
  if (!hNGUIHUDScript && goHUDGroup) hNGUIHUDScript = goHUDGroup->getComponent<NGUIHUDScript>();
  return hNGUIHUDScript;
}

// Does not close the panel shown before; the caller does that with CloseMenu() or by hiding the
// button's parent. If the panel is missing, CurrentMenu and the HUD stay as they were.
void NGUIMenuScript::ShowMenu(NGUIMenus menu) {
  GameObject* p = panel(menu);
  if (!p) return;
  CurrentMenu = menu;
  if ((menu == NGUIMenus::PauseMenu || menu == NGUIMenus::MissionsMenu) && hMissionsControllerCS)
    hMissionsControllerCS->refreshMenuDescriptions();
  p->setActive(true);
  if (goHUDGroup) goHUDGroup->setActive(false);
  if (isShopPanel(menu)) updateCurrencyOnHeader(menu);
}

void NGUIMenuScript::CloseMenu(NGUIMenus menu) {
  // CurrentMenu is left alone, so after a close it still names the last panel shown.
  if (GameObject* p = panel(menu)) p->setActive(false);
}

void NGUIMenuScript::toggleHUDGroupState(bool state) {
  if (goHUDGroup) goHUDGroup->setActive(state);
  if (NGUIHUDScript* hud = getNGUIHUDScriptReference()) hud->toggleHUDGroupState(state);
}

void NGUIMenuScript::startResumeGameCounter() {
  // State 1 arms the countdown, which fixedUpdate() picks up on its next step. The game is not
  // resumed here.
  iResumeGameState = 1;
  CloseMenu(NGUIMenus::PauseMenu);
}

void NGUIMenuScript::fixedUpdate() {
  int shown = 0;
  switch (stepResumeCountdown(iResumeGameState, iResumeGameStartTime, world().time().time(), shown)) {
    case CountdownStep::Started:
      if (uilPauseCounter) uilPauseCounter->gameObject().setActive(true);
      break;
    case CountdownStep::Counting:
      if (uilPauseCounter) uilPauseCounter->setText(std::to_string(shown));
      break;
    case CountdownStep::Finished:
      // The counter is cleared and hidden before the game resumes, so no old number shows when the
      // next countdown activates the label.
      if (uilPauseCounter) {
        uilPauseCounter->setText("");
        uilPauseCounter->gameObject().setActive(false);
      }
      if (hInGameScriptCS) hInGameScriptCS->processClicksPauseMenu(PauseMenuEvents::Resume);
      break;
    case CountdownStep::Idle: break;
  }
}

void NGUIMenuScript::updateCurrencyOnHeader(NGUIMenus menu) {
  // Panels without a "Text_Currency" child are skipped, and a missing game controller is shown as
  // 0.
  if (UILabel* l = labelUnder(panel(menu), "Text_Currency"))
    l->setText(std::to_string(hInGameScriptCS ? hInGameScriptCS->getCurrencyCount() : 0));
}

bool NGUIMenuScript::showsMissionText() const {
  // Asks the panels themselves because CurrentMenu still names a panel after it has been closed.
  for (NGUIMenus menu : {NGUIMenus::PauseMenu, NGUIMenus::MissionsMenu})
    if (GameObject* p = panel(menu); p && p->activeSelf()) return true;
  return false;
}

void NGUIMenuScript::updatePauseMenuMissions(const std::string& description) {
  if (uilMissionPauseMenuText) uilMissionPauseMenuText->setText(description);
}

void NGUIMenuScript::updateMissionsMenuMissions(const std::string& description) {
  if (uilMissionMissionMenuText) uilMissionMissionMenuText->setText(description);
}

void NGUIMenuScript::updateAchievementsMenuDescription(const std::string& description) {
  if (uilAchievementsText) uilAchievementsText->setText(description);
}

// A controller on the object itself wins over a link. The link is followed for one step only, and
// null comes back if the object, the link's target or the target's controller is missing.
NGUIMenuScript* findNGUIMenuScript(World& world, const char* path) {
  GameObject* o = world.find(path);
  if (!o) return nullptr;
  if (auto* m = o->getComponent<NGUIMenuScript>()) return m;
  if (auto* link = o->getComponent<NGUIMenuScriptLink>(); link && link->goMenuController)
    return link->goMenuController->getComponent<NGUIMenuScript>();
  return nullptr;
}

}  // namespace gm
