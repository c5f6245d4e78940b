// The menu controller of the 3D-text interface: the eight menus under
// "MenuGroup" (shown at world height 0, hidden at 1000), taps on their
// buttons through a ray from the HUD camera, the settings radio buttons, the
// back key, the three-second resume countdown after a pause and the
// game-over screen. It also shows and hides the in-run HUD group.
#pragma once
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/ui/interface_rules.h"
#include "engine/physics/physics_world.h"

namespace gm {

class Camera;
class TextMesh;
class MeshRenderer;
class ControllerScriptCS;
class SoundManagerCS;
class InGameScriptCS;
class MissionsControllerCS;
class ShopScriptCS;

class MenuScriptCS : public Component {
  GM_COMPONENT(MenuScriptCS)
 public:
  enum MenuIDs {
    MainMenu = 0,
    PauseMenu = 1,
    GameOverMenu = 2,
    InstructionsMenu = 3,
    SettingsMenu = 4,
    Shop = 5,
    MissionsMenu = 6,
    AchievementsMenu = 7,
  };
  static constexpr int kMenuCount = 8;
  static constexpr float kShownHeight = 0.f;
  static constexpr float kHiddenHeight = 1000.f;

  Transform* tMenuGroup = nullptr;
  int CurrentMenu = -1;
  int iTapState = 0;
  int iAndroidBackTapState = 0;
  float aspectRatio = 0;
  float fResolutionFactor = 0;
  Camera* HUDCamera = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  SoundManagerCS* hSoundManagerScriptCS = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  std::vector<Transform*> tMenuTransforms;
  std::vector<Transform*> tMainMenuButtons;
  int iMainMenuButtonsCount = 6;
  std::vector<Transform*> tPauseButtons;
  int iPauseButtonsCount = 2;
  TextMesh* tmPauseMenuMissionList = nullptr;
  std::vector<Transform*> tGameOverButtons;
  int iGameOverButtonsCount = 2;
  std::vector<Transform*> tInstructionsButtons;
  int iInstructionsButtonsCount = 1;
  std::vector<Transform*> tSettingsButtons;
  int iSettingsButtonsCount = 7;
  std::vector<Transform*> tMissionsMenuButtons;
  int iMissionsMenuButtonsCount = 1;
  TextMesh* tmMissionsMenuMissionList = nullptr;
  std::vector<Transform*> tAchievementMenuButtons;
  int iAchievementMenuButtonsCount = 1;
  TextMesh* tmAchievementsMenuDescription = nullptr;
  MeshRenderer* mrSwipeControls = nullptr;
  MeshRenderer* mrGyroControls = nullptr;
  MeshRenderer* mrMusicON = nullptr;
  MeshRenderer* mrMusicOFF = nullptr;
  MeshRenderer* mrSoundON = nullptr;
  MeshRenderer* mrSoundOFF = nullptr;
  ShopScriptCS* hShopScriptCS = nullptr;
  int iResumeGameState = 0;
  int iResumeGameStartTime = 0;
  TextMesh* tmPauseCountdown = nullptr;
  GameObject* Score = nullptr;  // set in the scene: its text mesh shows the final score
  RaycastHit hit;
  // The main menu's way into the shop ("Buttons/Button_OpenShop"); the
  // "Buttons/Button_Shop" button keeps its share action.
  Transform* tShopEntryButton = nullptr;

  void start() override;
  void onGUI() override;
  void fixedUpdate() override;

  void ShowMenu(int index);
  void CloseMenu(int index);
  void displayPauseMenu() { ShowMenu(PauseMenu); }
  void displayGameOverMenu();
  void setMenuScriptStatus(bool flag);
  void hideHUDElements();
  void showHUDElements();
  // Whether the pause or the missions menu, which show the missions, is up.
  bool showsMissionText() const { return CurrentMenu == PauseMenu || CurrentMenu == MissionsMenu; }
  void updatePauseMenuMissions(const std::string& description);
  void updateMissionsMenuMissions(const std::string& description);
  void updateAchievementsMenuDescription(const std::string& description);
  float getResolutionFactor() const { return fResolutionFactor; }

  // The mirror of the shop's exit: menu controller off, shop on, shop home shown.
  void openShop();

  void listenerClicks();
  void handlerMainMenu(Transform* buttonTransform);
  void handlerPauseMenu(Transform* buttonTransform);
  void handlerGameOverMenu(Transform* buttonTransform);
  void handlerInstructionsMenu(Transform* buttonTransform);
  void handlerSettingsMenu(Transform* buttonTransform);
  void handlerMissionsMenu(Transform* buttonTransform);
  void handlerAchievementsMenu(Transform* buttonTransform);
  void handlerAndroidBackButton();

  // The number the resume countdown shows after `elapsed` seconds (4 - elapsed,
  // rounded half to even): 4, 3, 2, 1.
  static int countdownNumber(float elapsed);
  // (height / width - 1.77) * 43, as the HUD layout expects it.
  static float resolutionFactorFor(int width, int height);

  static void describe(FieldSet<MenuScriptCS>& f);

 private:
  void resumeCountdownStep();
  void playTapSound();
  void selectRadio(SettingsOption option, MeshRenderer* chosen, MeshRenderer* other);
  static void setRendererVisible(MeshRenderer* mr, bool visible);
  static bool rendererVisible(const MeshRenderer* mr);

  int switchedOnFrame_ = -1;
};

}  // namespace gm
