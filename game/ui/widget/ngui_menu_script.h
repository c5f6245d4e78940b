// The widget-toolkit menus: twelve panels under the widget root "UI Root (2D)",
// shown by activating them and hidden by deactivating them. The controller
// keeps the panel list, switches the in-run HUD group, runs the resume
// countdown and writes the shop panels' currency headers; the button scripts
// (ngui_buttons.h) do the navigation.
#pragma once
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class UILabel;
class InGameScriptCS;
class NGUIHUDScript;
class MissionsControllerCS;

enum class NGUIMenus {
  MainMenu = 0, PauseMenu, GameOverMenu, InstructionsMenu, SettingsMenu, MissionsMenu, AchievementsMenu,
  ShopHome, ShopCostumes, ShopIAPs, ShopPowerups, ShopUtilities,
};

class NGUIMenuScript : public Component {
  GM_COMPONENT(NGUIMenuScript)
 public:
  static constexpr int kMenuCount = 12;

  std::vector<GameObject*> goNGUIMenus;
  GameObject* goHUDGroup = nullptr;
  UILabel* uilAchievementsText = nullptr;
  UILabel* uilMissionPauseMenuText = nullptr;
  UILabel* uilMissionMissionMenuText = nullptr;
  int iMenuCount = kMenuCount;
  NGUIMenus CurrentMenu = NGUIMenus::MainMenu;
  UILabel* uilPauseCounter = nullptr;
  int iResumeGameState = 0;
  int iResumeGameStartTime = 0;  // whole seconds of game time
  InGameScriptCS* hInGameScriptCS = nullptr;
  NGUIHUDScript* hNGUIHUDScript = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;

  void awake() override;
  void start() override;
  void fixedUpdate() override;

  void ShowMenu(NGUIMenus menu);
  void CloseMenu(NGUIMenus menu);
  NGUIMenus getCurrentMenu() const { return CurrentMenu; }
  void toggleHUDGroupState(bool state);
  void NGUIMenuScriptEnabled(bool state) { setEnabled(state); }
  void startResumeGameCounter();
  void updateCurrencyOnHeader(NGUIMenus menu);
  // Whether the pause or the missions panel, which show the missions, is up.
  bool showsMissionText() const;
  void updatePauseMenuMissions(const std::string& description);
  void updateMissionsMenuMissions(const std::string& description);
  void updateAchievementsMenuDescription(const std::string& description);
  NGUIHUDScript* getNGUIHUDScriptReference();

  static const char* panelPath(NGUIMenus menu);

 private:
  void findPanelsAndLabels();
  GameObject* panel(NGUIMenus menu) const;
  bool found_ = false;
};

// Some button scripts look the controller up on "UI Root", the others on
// "UI Root (2D)": this link on "UI Root" hands them the one controller.
class NGUIMenuScriptLink : public Component {
  GM_COMPONENT(NGUIMenuScriptLink)
 public:
  GameObject* goMenuController = nullptr;
  static void describe(FieldSet<NGUIMenuScriptLink>& f) { f.field("goMenuController", &NGUIMenuScriptLink::goMenuController); }
};

// The widget menu controller on the object at `path`, directly or through its link.
NGUIMenuScript* findNGUIMenuScript(World& world, const char* path);

}  // namespace gm
