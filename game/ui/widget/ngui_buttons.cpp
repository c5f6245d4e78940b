/*
 * Click handlers for the buttons of the widget menus. start() looks up the menu script, if the
 * button names a controller object, and the player's in-game script; a click then passes the
 * request to one of them, and several buttons hide their parent panel afterwards. Settings options
 * find their control and sound partners themselves, apply the choice and then have the options on
 * their panel update their marks.
 */
#include "game/ui/widget/ngui_buttons.h"

#include <array>

#include "engine/core/world.h"
#include "engine/ui/scene_enum.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/run/swipe_controls.h"

namespace gm {

void NGUIButtonScript::start() {
  if (const char* path = menuControllerObject()) hNGUIMenuScript = findNGUIMenuScript(world(), path);
  hInGameScriptCS = world().findComponent<InGameScriptCS>("Player");
}

void NGUIButtonScript::hideParent() {
  if (Transform* p = transform().parent()) p->gameObject().setActive(false);
}

void NGUIOpenPanelButton::onClick() {
  if (hNGUIMenuScript) hNGUIMenuScript->ShowMenu(panel());
  hideParent();
}

void TapToPlayHandler::onClick() {
  if (hInGameScriptCS) hInGameScriptCS->launchGame();
  hideParent();
}

// Only starts the countdown; unlike the panel buttons above, it leaves its parent showing.
void ResumeButtonHandler::onClick() {
  if (hNGUIMenuScript) hNGUIMenuScript->startResumeGameCounter();
}

void PauseButtonHandler::onClick() {
  // As on the 3D-text HUD, a flick released on the button is a swipe, not a
  // tap (the swipe detector has looked at this release already).
  if (auto* swipe = world().findComponent<SwipeControlsCS>("Player"); swipe && swipe->pressMadeSwipe()) return;
  if (hInGameScriptCS) hInGameScriptCS->pauseGame();
}

void HomeButtonHandler::onClick() {
  if (!hNGUIMenuScript) return;
  // The step back depends on the menu now shown: a sub-shop returns to the shop's home and a menu
  // not listed returns to the main menu. Pause and game over load scene 0 and return without
  // hiding the parent.
  switch (hNGUIMenuScript->getCurrentMenu()) {
    case NGUIMenus::GameOverMenu:
    case NGUIMenus::PauseMenu:
      world().loadScene(0);  // the run is abandoned
      return;
    case NGUIMenus::ShopCostumes:
    case NGUIMenus::ShopIAPs:
    case NGUIMenus::ShopPowerups:
    case NGUIMenus::ShopUtilities:
      hNGUIMenuScript->ShowMenu(NGUIMenus::ShopHome);
      break;
    default:
      hNGUIMenuScript->ShowMenu(NGUIMenus::MainMenu);
      break;
  }
  hideParent();
}

namespace {
constexpr std::array<SceneEnumName<SettingsOption>, 6> kOptionNames{{
    {"SwipeControls", SettingsOption::SwipeControls}, {"GyroControls", SettingsOption::GyroControls},
    {"MusicOn", SettingsOption::MusicOn},             {"MusicOff", SettingsOption::MusicOff},
    {"SoundOn", SettingsOption::SoundOn},             {"SoundOff", SettingsOption::SoundOff},
}};
}  // namespace

void NGUISettingsOptionButton::describe(FieldSet<NGUISettingsOptionButton>& f) {
  f.custom("option", [](NGUISettingsOptionButton& b, const nlohmann::json& v, FieldContext& ctx) {
    b.option = readSceneEnum<SettingsOption>(v, ctx, kOptionNames);
  });
}

// Looks again for whatever is still null, so it can be called before each use and in any order
// among the options.
void NGUISettingsOptionButton::findPartners() {
  if (!hControllerScriptCS) hControllerScriptCS = world().findComponent<ControllerScriptCS>("Player");
  if (!hSoundManagerCS) hSoundManagerCS = world().findComponent<SoundManagerCS>("SoundManager");
}

// The mark is worked out from the partners' present state, not from which option was clicked last.
void NGUISettingsOptionButton::refreshMark() {
  findPartners();
  if (Transform* mark = transform().find("Mark"))
    mark->gameObject().setActive(isSettingsOptionSelected(option, hControllerScriptCS, hSoundManagerCS));
}

void NGUISettingsOptionButton::onClick() {
  findPartners();
  // The option's present state is passed along with the request; when the call returns false the
  // marks are left as they are.
  if (!selectSettingsOption(option, isSettingsOptionSelected(option, hControllerScriptCS, hSoundManagerCS),
                            hControllerScriptCS, hSoundManagerCS))
    return;
  // Its partner option (and every other option) shows the new state.
  if (Transform* panel = transform().parent()) {
    std::vector<NGUISettingsOptionButton*> options;
    panel->gameObject().getComponentsInChildren(options);
    for (auto* o : options) o->refreshMark();
  }
}

}  // namespace gm
