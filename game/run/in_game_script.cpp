/*
 * Keeps the state of a run (menu, paused, running, over) and switches the menus to match. Calls
 * such as pauseGame() and setupDeathMenu() set bGamePaused at once but only leave a request in a
 * status number, which update() carries out and moves on. Physics code such as the enemy's polls
 * the paused flag, so motion stops without waiting for the menu. Menu calls go to one of two menu
 * systems, picked once in start().
 */
#include "game/run/in_game_script.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/run/camera_controller.h"
#include "game/run/controller_script.h"
#include "game/run/sound_manager.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/menu_script.h"
#include "game/ui/widget/ngui_menu_script.h"

namespace gm {

void InGameScriptCS::start() {
  world().time().setTargetFrameRate(60);
  world().renderSettings().fog = true;

  // The presence of MenuGroup alone decides the menu system; if it lacks a MenuScriptCS, menu
  // calls do nothing and there is no fall back to the other one.
  if (GameObject* menuGroup = world().find("MenuGroup")) {
    customMenuEnabled = true;
    hMenuScriptCS = menuGroup->getComponent<MenuScriptCS>();
  } else {
    hNGUIMenuScript = world().findComponent<NGUIMenuScript>("UI Root (2D)");
  }
  hSoundManagerCS = world().findComponent<SoundManagerCS>("SoundManager");
  hControllerScriptCS = gameObject().getComponent<ControllerScriptCS>();
  hPowerupsMainControllerCS = gameObject().getComponent<PowerupsMainControllerCS>();
  hCameraControllerCS = world().findComponent<CameraControllerCS>("Main Camera");
  hMissionsControllerCS = gameObject().getComponent<MissionsControllerCS>();
  hGlobalAchievementControllerCS = gameObject().getComponent<GlobalAchievementControllerCS>();

  iPauseStatus = 0;
  iDeathStatus = 0;
  CurrentEnergy = 100;
  // Status 1 makes the first update() open the menu, and the run stays paused until launchGame().
  iMenuStatus = 1;
  bGameOver = false;
  bGamePaused = true;
}

void InGameScriptCS::setMenuControllerEnabled(bool on) {
  if (customMenuEnabled) {
    if (hMenuScriptCS) hMenuScriptCS->setMenuScriptStatus(on);
  } else if (hNGUIMenuScript) {
    hNGUIMenuScript->NGUIMenuScriptEnabled(on);
  }
}

void InGameScriptCS::showHUD() {
  if (customMenuEnabled) {
    if (hMenuScriptCS) hMenuScriptCS->showHUDElements();
  } else if (hNGUIMenuScript) {
    hNGUIMenuScript->toggleHUDGroupState(true);
  }
}

void InGameScriptCS::update() {
  if (iMenuStatus == 1) {
    setMenuControllerEnabled(true);
    bGamePaused = true;
    iMenuStatus = 2;
  }

  // Pause status goes 1 (requested), 2 (menu open), 3 (resume requested), then 0. State 2 matches
  // no branch, so the menu is opened once and not on every frame.
  if (iPauseStatus == 3) {
    setMenuControllerEnabled(false);
    bGamePaused = false;
    iPauseStatus = 0;
  } else if (iPauseStatus == 1) {
    setMenuControllerEnabled(true);
    if (customMenuEnabled) {
      if (hMenuScriptCS) hMenuScriptCS->displayPauseMenu();
    } else if (hNGUIMenuScript) {
      hNGUIMenuScript->ShowMenu(NGUIMenus::PauseMenu);
    }
    iPauseStatus = 2;
  }

  // The else-if allows one stage per update: power-ups are switched off in the first, and the game
  // over menu opens in the next.
  if (iDeathStatus == 2) {
    setMenuControllerEnabled(true);
    if (customMenuEnabled) {
      if (hMenuScriptCS) hMenuScriptCS->displayGameOverMenu();
    } else if (hNGUIMenuScript) {
      hNGUIMenuScript->ShowMenu(NGUIMenus::GameOverMenu);
    }
    iDeathStatus = 0;
  } else if (iDeathStatus == 1) {
    if (hPowerupsMainControllerCS) hPowerupsMainControllerCS->deactivateAllPowerups();
    iDeathStatus = 2;
  }
}

void InGameScriptCS::launchGame() {
  // Clearing the status keeps update() from reopening the menu and pausing the new run.
  iMenuStatus = 0;
  bGamePaused = false;
  showHUD();
  if (hControllerScriptCS) hControllerScriptCS->launchGame();
  if (hCameraControllerCS) hCameraControllerCS->launchGame();
  if (hMissionsControllerCS) hMissionsControllerCS->incrementMissionCount(MissionsControllerCS::MissionTypes::StartGame);
  if (hGlobalAchievementControllerCS)
    hGlobalAchievementControllerCS->incrementAchievementCount(GlobalAchievementControllerCS::GlobalAchievementTypes::StartGame);
}

void InGameScriptCS::pauseGame() {
  // Only the legacy animation mode is halted here; with Mecanim enabled the call is skipped, and
  // resuming mirrors this.
  if (hControllerScriptCS && !hControllerScriptCS->isMechAnimEnabled()) hControllerScriptCS->togglePlayerAnimation(false);
  bGamePaused = true;
  iPauseStatus = 1;
  if (hSoundManagerCS) hSoundManagerCS->stopAllSounds();
  if (KeyValueStore* s = world().store()) s->save();
}

void InGameScriptCS::processClicksPauseMenu(PauseMenuEvents index) {
  if (index == PauseMenuEvents::Resume) {
    showHUD();
    // The HUD and animation return at once, but bGamePaused stays true until the next update()
    // handles status 3.
    iPauseStatus = 3;
    if (hControllerScriptCS && !hControllerScriptCS->isMechAnimEnabled()) hControllerScriptCS->togglePlayerAnimation(true);
  } else if (index == PauseMenuEvents::MainMenu) {
    world().loadScene(0);
  }
}

void InGameScriptCS::procesClicksDeathMenu(GameOverMenuEvents index) {
  // Play passes through the main menu of the reloaded scene, like Back.
  if (index == GameOverMenuEvents::Back || index == GameOverMenuEvents::Play) world().loadScene(0);
}

void InGameScriptCS::setupDeathMenu() {
  bGameOver = true;
  bGamePaused = true;
  iDeathStatus = 1;
  if (KeyValueStore* s = world().store()) s->save();
}

void InGameScriptCS::collidedWithObstacle() {
  // Energy starts at 100, so a single hit brings it to 0.
  CurrentEnergy -= 100;
  if (hCameraControllerCS) hCameraControllerCS->setCameraShakeImpulseValue(5);
}

// bGamePaused is also true in the main menu, while paused and after death, so returning to the app
// then does not put a pause menu over the current one. Development editor builds only log the
// event.
void InGameScriptCS::onApplicationPause(bool pause) {
  Log::info(std::string("Application Paused : ") + (pause ? "True" : "False"));
#ifndef GM_DEVELOPMENT_EDITOR
  // Coming back to the foreground during a run shows it paused.
  if (!bGamePaused && !pause) pauseGame();
#endif
}

}  // namespace gm
