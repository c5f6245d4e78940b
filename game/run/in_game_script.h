// The run controller: the state of a run (main menu, running, paused, game
// over), the energy, the level score and the currency wallet. It moves
// nothing itself; it tells the player, camera, sound, powerups, missions,
// achievements and the menu controller what to do, and everything that moves
// asks it isGamePaused first. Requests made inside a physics step or a
// contact are recorded as codes and carried out in the next frame's update.
#pragma once
#include "engine/core/object.h"
#include "game/common/menu_events.h"

namespace gm {

class MenuScriptCS;
class NGUIMenuScript;
class ControllerScriptCS;
class SoundManagerCS;
class PowerupsMainControllerCS;
class CameraControllerCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;

class InGameScriptCS : public Component {
  GM_COMPONENT(InGameScriptCS)
 public:
  int CurrentEnergy = 100;
  int iLevelScore = 0;
  int iCurrencyCount = 9000;
  bool customMenuEnabled = false;
  MenuScriptCS* hMenuScriptCS = nullptr;
  NGUIMenuScript* hNGUIMenuScript = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;
  CameraControllerCS* hCameraControllerCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  GlobalAchievementControllerCS* hGlobalAchievementControllerCS = nullptr;
  int iPauseStatus = 0;  // 0 none, 1 pause requested, 2 pause menu shown, 3 resume requested
  int iDeathStatus = 0;  // 0 none, 1 game over requested, 2 powerups off, menu pending
  int iMenuStatus = 0;   // 1 main menu requested, 2 shown, 0 run launched
  bool bGameOver = false;
  bool bGamePaused = false;

  void start() override;
  void update() override;
  void onApplicationPause(bool pause) override;

  void launchGame();
  void pauseGame();
  void processClicksPauseMenu(PauseMenuEvents index);
  void procesClicksDeathMenu(GameOverMenuEvents index);
  void setupDeathMenu();
  void collidedWithObstacle();
  void decrementEnergy(int iValue) { CurrentEnergy -= iValue; }
  int getCurrentEnergy() const { return CurrentEnergy; }
  bool isEnergyZero() const { return CurrentEnergy < 1; }
  void incrementLevelScore(int iValue) { iLevelScore += iValue; }
  int getLevelScore() const { return iLevelScore; }
  int getCurrencyCount() const { return iCurrencyCount; }
  // A purchase passes a negative value; the shop checks the price first.
  void alterCurrencyCount(int iVal) { iCurrencyCount += iVal; }
  bool isGamePaused() const { return bGamePaused; }
  bool isCustomMenuEnabled() const { return customMenuEnabled; }

 private:
  void setMenuControllerEnabled(bool on);
  void showHUD();
};

}  // namespace gm
