// The 3D-text menu controller. Sections: set-up, showing and hiding,
// taps and the back key, the menu handlers, the resume countdown.
#include "game/ui/menu_script.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "game/ads/ad_engine.h"
#include "game/host/kestrova_engine.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/ui/interface_rules.h"
#include "game/track/missions_controller.h"
#include "game/ui/shop_script.h"
#include "game/ui/ui_rounding.h"
#include "game/ui/ui_taps.h"

namespace gm {

namespace {

// Entries follow the MenuIDs order, because start() stores the child found for entry i in slot i
// and ShowMenu() and CloseMenu() use the menu id as that slot. Moving a name here without moving
// its id would raise the wrong menu.
constexpr const char* kMenuChildNames[MenuScriptCS::kMenuCount] = {
    "MainMenu", "PauseMenu", "GameOver", "Instructions", "Settings", "Shop", "MissionsMenu", "AchievementsMenu"};

// The position in this list is the button's number in handlerMainMenu(), so the order here and the
// case labels there must change together. For example, "Button_Shop" is entry 3, and case 3 is the
// share action.
constexpr const char* kMainMenuButtonPaths[] = {"Buttons/Button_TapToPlay", "Buttons/Button_Instructions",
                                                "Buttons/Button_Settings",  "Buttons/Button_Shop",
                                                "Buttons/Button_Missions",  "Buttons/Button_Achievements"};
// Back is 0 and Resume is 1. The back key passes entry 1 to the pause handler, so it resumes the
// run where the other menus' back key takes entry 0.
constexpr const char* kPauseButtonPaths[] = {"Buttons/Button_Back", "Buttons/Button_Resume"};
constexpr const char* kGameOverButtonPaths[] = {"Buttons/Button_Back", "Buttons/Button_Play"};
constexpr const char* kBackButtonPaths[] = {"Buttons/Button_Back"};
// Entry 0 leaves the panel; entries 1 to 6 are three pairs (swipe and gyro, music on and off,
// sound on and off) that match cases 1 to 6 of handlerSettingsMenu(). The background is the part
// that takes the tap, while the foreground beside it is the mark that shows the selection.
constexpr const char* kSettingsButtonPaths[] = {"Buttons/Button_Back",
                                                "ControlType/Button_Swipe/RadioButton_Background",
                                                "ControlType/Button_Gyro/RadioButton_Background",
                                                "Music/Button_ON/RadioButton_Background",
                                                "Music/Button_OFF/RadioButton_Background",
                                                "Sound/Button_ON/RadioButton_Background",
                                                "Sound/Button_OFF/RadioButton_Background"};
constexpr const char* kShopEntryPath = "Buttons/Button_OpenShop";

// Gives null for an index past the end, so the back key can ask for a button by number even when
// the list turned out shorter.
Transform* at(const std::vector<Transform*>& buttons, size_t i) { return i < buttons.size() ? buttons[i] : nullptr; }

template <class T>
T* componentAt(Transform* root, const char* path) {
  // A null root, a path that leads nowhere and an object without the component all end in null, so
  // start() can store the result unchecked and the users of each pointer test it.
  Transform* t = root ? root->find(path) : nullptr;
  return t ? t->gameObject().getComponent<T>() : nullptr;
}

// Moves along the object's own right axis in world space, so a turned HUD piece still slides along
// its own width. The amount is added to the present position, so a second call would shift the
// object again.
void moveAlongOwnX(GameObject* o, float amount) {
  if (!o) return;
  Transform& t = o->transform();
  t.setPosition(t.position() + t.right() * amount);
}

}  // namespace

void MenuScriptCS::describe(FieldSet<MenuScriptCS>& f) {
  f.field("Score", &MenuScriptCS::Score);
  f.field("iMainMenuButtonsCount", &MenuScriptCS::iMainMenuButtonsCount);
  f.field("iPauseButtonsCount", &MenuScriptCS::iPauseButtonsCount);
  f.field("iGameOverButtonsCount", &MenuScriptCS::iGameOverButtonsCount);
  f.field("iInstructionsButtonsCount", &MenuScriptCS::iInstructionsButtonsCount);
  f.field("iSettingsButtonsCount", &MenuScriptCS::iSettingsButtonsCount);
  f.field("iMissionsMenuButtonsCount", &MenuScriptCS::iMissionsMenuButtonsCount);
  f.field("iAchievementMenuButtonsCount", &MenuScriptCS::iAchievementMenuButtonsCount);
}

// The casts come before the division, as 1200 / 800 in integers would be 1. For a screen 800 wide
// and 1200 high the ratio is 1.5, less 1.77 gives -0.27, and times 43 gives about -11.6. The
// result is 0 at a ratio of 1.77 and positive on taller screens.
float MenuScriptCS::resolutionFactorFor(int width, int height) {
  float aspect = float(height) / float(width) - 1.77f;
  return aspect * 43.0f;
}

int MenuScriptCS::countdownNumber(float elapsed) { return gm::countdownNumber(elapsed); }

// ------------------------------------------------------------------ set-up

void MenuScriptCS::start() {
  // The order of this set-up matters: the menu group comes first, then the menus under it, then
  // the buttons and texts under each menu, and ShowMenu() last, because it uses nearly all of
  // them. The references may be null, and later code tests them before use.
  World& w = world();
  HUDCamera = w.findComponent<Camera>("HUDMainGroup/HUDCamera");
  hControllerScriptCS = w.findComponent<ControllerScriptCS>("Player");
  hInGameScriptCS = w.findComponent<InGameScriptCS>("Player");
  hMissionsControllerCS = w.findComponent<MissionsControllerCS>("Player");
  hSoundManagerScriptCS = w.findComponent<SoundManagerCS>("SoundManager");

  const Input& in = w.input();
  // aspectRatio holds the ratio less 1.77, not the ratio itself. The same formula stands in
  // resolutionFactorFor(), so a change to either number belongs in both places.
  aspectRatio = float(in.screenHeight()) / float(in.screenWidth()) - 1.77f;
  fResolutionFactor = aspectRatio * 43.0f;

  GameObject* group = w.find("MenuGroup");
  // Without a "MenuGroup" object the controller's own transform serves as the root, so tMenuGroup
  // is never null from here on and the lookups below need no test.
  tMenuGroup = group ? &group->transform() : &transform();
  // Gives every menu id a slot before the search, so indexing by id stays in range; a menu that
  // the scene lacks leaves null in its slot.
  tMenuTransforms.assign(kMenuCount, nullptr);
  for (int i = 0; i < kMenuCount; ++i) tMenuTransforms[size_t(i)] = tMenuGroup->find(kMenuChildNames[i]);

  tMainMenuButtons = buttonArray(tMenuTransforms[MainMenu], iMainMenuButtonsCount, kMainMenuButtonPaths);
  tPauseButtons = buttonArray(tMenuTransforms[PauseMenu], iPauseButtonsCount, kPauseButtonPaths);
  tGameOverButtons = buttonArray(tMenuTransforms[GameOverMenu], iGameOverButtonsCount, kGameOverButtonPaths);
  tInstructionsButtons = buttonArray(tMenuTransforms[InstructionsMenu], iInstructionsButtonsCount, kBackButtonPaths);
  tSettingsButtons = buttonArray(tMenuTransforms[SettingsMenu], iSettingsButtonsCount, kSettingsButtonPaths);
  tMissionsMenuButtons = buttonArray(tMenuTransforms[MissionsMenu], iMissionsMenuButtonsCount, kBackButtonPaths);
  tAchievementMenuButtons =
      buttonArray(tMenuTransforms[AchievementsMenu], iAchievementMenuButtonsCount, kBackButtonPaths);
  // Kept apart from tMainMenuButtons, so it has no number in that list and handlerMainMenu()
  // compares it separately after its switch.
  tShopEntryButton = tMenuTransforms[MainMenu] ? tMenuTransforms[MainMenu]->find(kShopEntryPath) : nullptr;

  tmPauseMenuMissionList = componentAt<TextMesh>(tMenuTransforms[PauseMenu], "Text_MissionDescription");
  tmMissionsMenuMissionList = componentAt<TextMesh>(tMenuTransforms[MissionsMenu], "Text_MissionDescription");
  tmAchievementsMenuDescription = componentAt<TextMesh>(tMenuTransforms[AchievementsMenu], "Text_Achievements");
  Transform* settings = tMenuTransforms[SettingsMenu];
  mrSwipeControls = componentAt<MeshRenderer>(settings, "ControlType/Button_Swipe/RadioButton_Foreground");
  mrGyroControls = componentAt<MeshRenderer>(settings, "ControlType/Button_Gyro/RadioButton_Foreground");
  mrMusicON = componentAt<MeshRenderer>(settings, "Music/Button_ON/RadioButton_Foreground");
  mrMusicOFF = componentAt<MeshRenderer>(settings, "Music/Button_OFF/RadioButton_Foreground");
  mrSoundON = componentAt<MeshRenderer>(settings, "Sound/Button_ON/RadioButton_Foreground");
  mrSoundOFF = componentAt<MeshRenderer>(settings, "Sound/Button_OFF/RadioButton_Foreground");
  hShopScriptCS = componentAt<ShopScriptCS>(tMenuGroup, "Shop");

  // The counter stays hidden until a resume starts. Both the text and its renderer are switched
  // off here, and resumeCountdownStep() switches both on again.
  if (GameObject* counter = w.find("HUDMainGroup/HUDPauseCounter")) {
    tmPauseCountdown = counter->getComponent<TextMesh>();
    if (tmPauseCountdown) tmPauseCountdown->setEnabled(false);
    setRendererVisible(counter->getComponent<MeshRenderer>(), false);
  }

  // The currency and score groups move by the negated factor and the pause button by the factor
  // itself, so the two sides shift in opposite directions. With a factor of -11.6 the two groups
  // move 11.6 along their right axis and the pause button 11.6 against it.
  moveAlongOwnX(w.find("HUDMainGroup/HUDGroup/HUDCurrencyGroup"), -fResolutionFactor);
  moveAlongOwnX(w.find("HUDMainGroup/HUDGroup/HUDScoreGroup"), -fResolutionFactor);
  moveAlongOwnX(w.find("HUDMainGroup/HUDGroup/HUDPause"), fResolutionFactor);

  // Comes last because showing a menu needs the transforms and the sound manager found above. It
  // also hides the HUD, so the game opens on the main menu alone.
  ShowMenu(MainMenu);
}

// ------------------------------------------------------ showing and hiding

void MenuScriptCS::ShowMenu(int index) {
  // Does not hide a menu that is already up: the handlers call CloseMenu() first, or both menus
  // would stand at the shown height. An index out of range changes nothing at all, not even
  // CurrentMenu.
  if (index < 0 || index >= kMenuCount) return;
  // Both of these menus show the mission list, so its refresh is requested before the menu comes
  // into view. CurrentMenu has not changed yet, so during this call showsMissionText() still
  // answers for the previous menu.
  if (index == MissionsMenu || index == PauseMenu) {
    if (hMissionsControllerCS) hMissionsControllerCS->refreshMenuDescriptions();
  } else if (index == SettingsMenu) {
    // The marks are set from the game's real settings each time the panel opens, and selectRadio()
    // later reads the marks to tell what is selected. Without a controller or sound manager the
    // panel falls back to swipe, music on and sound on.
    bool swipe = hControllerScriptCS ? hControllerScriptCS->isSwipeControlEnabled() : true;
    setRendererVisible(mrSwipeControls, swipe);
    setRendererVisible(mrGyroControls, !swipe);
    bool music = hSoundManagerScriptCS ? hSoundManagerScriptCS->isMusicEnabled() : true;
    setRendererVisible(mrMusicON, music);
    setRendererVisible(mrMusicOFF, !music);
    bool sound = hSoundManagerScriptCS ? hSoundManagerScriptCS->isSoundEnabled() : true;
    setRendererVisible(mrSoundON, sound);
    setRendererVisible(mrSoundOFF, !sound);
  } else if (index == MainMenu) {
    // The banner goes while the main menu is up.
    if (AdEngine::_instance) AdEngine::_instance->HideAds();
  }
  setHeight(tMenuTransforms[size_t(index)], kShownHeight);
  // From here on, taps and the back key go to this menu's handler.
  CurrentMenu = index;
  // CloseMenu() does not undo this; the HUD comes back through a separate call to
  // showHUDElements().
  hideHUDElements();
  playTapSound();
}

void MenuScriptCS::CloseMenu(int index) {
  // An index out of range, such as -1 when no menu is up, moves nothing but still leaves
  // CurrentMenu at -1.
  if (index < 0 || index >= kMenuCount) {
    CurrentMenu = -1;
    return;
  }
  if (index == MainMenu) {
    // The banner comes back.
    if (AdEngine::_instance) AdEngine::_instance->UnHideAds();
  }
  setHeight(tMenuTransforms[size_t(index)], kHiddenHeight);
  // With -1 both switches on CurrentMenu fall to their default, so taps and the back key do
  // nothing until the next ShowMenu().
  CurrentMenu = -1;
}

void MenuScriptCS::displayGameOverMenu() {
  // The same value goes to the score text and to the leaderboard; it is 0 when there is no in-game
  // script. The text is written before the menu is shown, so the player does not see an earlier
  // run's score.
  int score = hInGameScriptCS ? hInGameScriptCS->getLevelScore() : 0;
  if (TextMesh* tm = Score ? Score->getComponent<TextMesh>() : nullptr) tm->setText(std::to_string(score));
  kestrova_engine::Leaderboard(score);
  ShowMenu(GameOverMenu);
  // An interstitial after every run.
  if (AdEngine::_instance) AdEngine::_instance->fullAd();
}

void MenuScriptCS::setMenuScriptStatus(bool flag) {
  // Leaves when nothing changes, so switching on a controller that is already on does not wipe a
  // tap in progress or make it skip a frame.
  if (enabled() == flag) return;
  // A press made before, or in the frame of, switching on belongs to whoever
  // had the pointer then (a shop item that just closed the shop under it).
  if (flag) {
    // Both trackers restart from 0; a half-finished press kept from before the switch-off could
    // otherwise complete as a tap on the menu now showing.
    iTapState = iAndroidBackTapState = 0;
    // onGUI() compares this with the current frame and ignores input for the rest of that frame.
    switchedOnFrame_ = world().time().frameCount();
  }
  setEnabled(flag);
}

void MenuScriptCS::hideHUDElements() {
  if (GameObject* g = world().find("HUDMainGroup/HUDGroup")) setHeight(&g->transform(), kHiddenHeight);
}

void MenuScriptCS::showHUDElements() {
  if (GameObject* g = world().find("HUDMainGroup/HUDGroup")) setHeight(&g->transform(), kShownHeight);
}

void MenuScriptCS::updatePauseMenuMissions(const std::string& description) {
  if (tmPauseMenuMissionList) tmPauseMenuMissionList->setText(description);
}

void MenuScriptCS::updateMissionsMenuMissions(const std::string& description) {
  if (tmMissionsMenuMissionList) tmMissionsMenuMissionList->setText(description);
}

void MenuScriptCS::updateAchievementsMenuDescription(const std::string& description) {
  if (tmAchievementsMenuDescription) tmAchievementsMenuDescription->setText(description);
}

void MenuScriptCS::openShop() {
  // Tested before anything is touched, so without a shop the main menu stays up and keeps
  // listening.
  if (!hShopScriptCS) return;
  CloseMenu(MainMenu);
  // The menu controller goes off before the shop goes on, so that one press is not handled by
  // both.
  setMenuScriptStatus(false);
  hShopScriptCS->setShopScriptEnabled(true);
  hShopScriptCS->ShowMenu(ShopScriptCS::ShopHome);
}

// ---------------------------------------------------- taps and the back key

void MenuScriptCS::onGUI() {
  // Returns before the trackers advance, so a press in this frame is not even recorded as the
  // start of a tap. The field begins at -1, which holds nothing back before the first switch-on.
  if (world().time().frameCount() == switchedOnFrame_) return;
  listenerClicks();
  // Key 27 is Android's back key; on our platforms Escape plays its part.
  handlerAndroidBackButton();
}

void MenuScriptCS::listenerClicks() {
  // iTapState carries the press from one call to the next, and the ray is cast only once the tap
  // is complete. A ray that hits nothing simply drops the tap.
  if (!advanceReleaseTap(iTapState, world().input())) return;
  if (!castTapRay(HUDCamera, world().input(), world().physics(), hit) || !hit.transform) return;
  Transform* tapped = hit.transform;
  // Only the handler of the open menu gets the hit object, and it looks that object up among its
  // own buttons. A hit on anything else therefore matches no case and has no effect.
  switch (CurrentMenu) {
    case MainMenu: handlerMainMenu(tapped); break;
    case PauseMenu: handlerPauseMenu(tapped); break;
    case GameOverMenu: handlerGameOverMenu(tapped); break;
    case InstructionsMenu: handlerInstructionsMenu(tapped); break;
    case SettingsMenu: handlerSettingsMenu(tapped); break;
    case MissionsMenu: handlerMissionsMenu(tapped); break;
    case AchievementsMenu: handlerAchievementsMenu(tapped); break;
    default: break;  // the shop listens on its own; -1 is between menus
  }
}

void MenuScriptCS::handlerAndroidBackButton() {
  if (!advanceBackKey(iAndroidBackTapState, world().input())) return;
  switch (CurrentMenu) {
    case MainMenu:
      // Leaving asks first: the services script's exit prompt, which `main`
      // opens on this same key, is the main menu's confirmation.
      break;
    // The back key calls the same handler as a tap, with the button it stands for, so both routes
    // do the same work. Here that is Resume (entry 1), which starts the countdown; the menus below
    // use Back (entry 0).
    case PauseMenu: handlerPauseMenu(at(tPauseButtons, 1)); break;
    case GameOverMenu: handlerGameOverMenu(at(tGameOverButtons, 0)); break;
    case InstructionsMenu: handlerInstructionsMenu(at(tInstructionsButtons, 0)); break;
    case SettingsMenu: handlerSettingsMenu(at(tSettingsButtons, 0)); break;
    case MissionsMenu: handlerMissionsMenu(at(tMissionsMenuButtons, 0)); break;
    case AchievementsMenu: handlerAchievementsMenu(at(tAchievementMenuButtons, 0)); break;
    default: break;
  }
}

// ------------------------------------------------------------ the handlers

void MenuScriptCS::handlerMainMenu(Transform* buttonTransform) {
  switch (buttonIndex(tMainMenuButtons, buttonTransform)) {
    case 0:
      // Closing the main menu also brings the banner back. No other menu is shown, so CurrentMenu
      // stays -1, and the controller is switched off after the launch; setMenuScriptStatus(true)
      // is what turns it on again.
      CloseMenu(MainMenu);
      if (hInGameScriptCS) hInGameScriptCS->launchGame();
      setMenuScriptStatus(false);
      return;
    case 1:
      // Close comes before show here and in the other handlers: CloseMenu() ends by setting
      // CurrentMenu to -1, so in the reverse order the new menu would be visible but its taps
      // would reach no handler.
      CloseMenu(MainMenu);
      ShowMenu(InstructionsMenu);
      return;
    case 2:
      CloseMenu(MainMenu);
      ShowMenu(SettingsMenu);
      return;
    case 3:
      // The services script offers sharing on its next frame; the menu stays.
      kestrova_engine::isShare = true;
      return;
    case 4:
      CloseMenu(MainMenu);
      ShowMenu(MissionsMenu);
      return;
    case 5:
      // The leaderboards, or the sign-in when signed out; the menu stays.
      kestrova_engine::Open_Leaderboard();
      return;
    default: break;
  }
  // The null test matters because tShopEntryButton is itself null when the scene has no such
  // button, and two nulls would compare equal and open the shop.
  if (buttonTransform && buttonTransform == tShopEntryButton) openShop();
}

void MenuScriptCS::handlerPauseMenu(Transform* buttonTransform) {
  switch (buttonIndex(tPauseButtons, buttonTransform)) {
    case 0:
      // The game is told that the run is being left before the menus change over.
      if (hInGameScriptCS) hInGameScriptCS->processClicksPauseMenu(PauseMenuEvents::MainMenu);
      CloseMenu(PauseMenu);
      ShowMenu(MainMenu);
      break;
    case 1:
      CloseMenu(PauseMenu);
      // The game is not told to resume yet. State 1 makes the next fixed step start the countdown,
      // and the Resume event goes out when that ends.
      iResumeGameState = 1;
      break;
    default: break;
  }
}

void MenuScriptCS::handlerGameOverMenu(Transform* buttonTransform) {
  switch (buttonIndex(tGameOverButtons, buttonTransform)) {
    case 0:
      if (hInGameScriptCS) hInGameScriptCS->procesClicksDeathMenu(GameOverMenuEvents::Back);
      CloseMenu(GameOverMenu);
      ShowMenu(MainMenu);
      break;
    case 1:
      if (hInGameScriptCS) hInGameScriptCS->procesClicksDeathMenu(GameOverMenuEvents::Play);
      // Closes whatever menu is current after the Play event has been handled; if that is already
      // -1, CloseMenu() only leaves it so. No menu follows, since a new run begins.
      CloseMenu(CurrentMenu);
      break;
    default: break;
  }
}

void MenuScriptCS::handlerInstructionsMenu(Transform* buttonTransform) {
  if (buttonIndex(tInstructionsButtons, buttonTransform) != 0) return;
  CloseMenu(InstructionsMenu);
  ShowMenu(MainMenu);
}

void MenuScriptCS::handlerMissionsMenu(Transform* buttonTransform) {
  if (buttonIndex(tMissionsMenuButtons, buttonTransform) != 0) return;
  CloseMenu(MissionsMenu);
  ShowMenu(MainMenu);
}

void MenuScriptCS::handlerAchievementsMenu(Transform* buttonTransform) {
  if (buttonIndex(tAchievementMenuButtons, buttonTransform) != 0) return;
  CloseMenu(AchievementsMenu);
  ShowMenu(MainMenu);
}

void MenuScriptCS::selectRadio(SettingsOption option, MeshRenderer* chosen, MeshRenderer* other) {
  // The radio's own marks say what is selected, as the player sees it.
  bool selected = option == SettingsOption::MusicOff || option == SettingsOption::SoundOff ? !rendererVisible(other)
                                                                                             : rendererVisible(chosen);
  // The two tests agree as long as one mark of a pair is lit and the other dark, but they differ
  // when a mark is absent, since rendererVisible() answers false for null. Without a music-on
  // mark, "off" counts as selected and the tap does nothing; without a mark of its own, "on"
  // counts as unselected and the tap goes through. The marks change only if the option acted, so
  // they stay in step with the game.
  if (!selectSettingsOption(option, selected, hControllerScriptCS, hSoundManagerScriptCS)) return;
  setRendererVisible(chosen, true);
  setRendererVisible(other, false);
}

void MenuScriptCS::handlerSettingsMenu(Transform* buttonTransform) {
  // A radio button acts only when its option is not already selected.
  switch (buttonIndex(tSettingsButtons, buttonTransform)) {
    case 0:
      CloseMenu(SettingsMenu);
      ShowMenu(MainMenu);
      break;
    // The first renderer is the mark to light and the second its opposite; each pair appears twice
    // with the two swapped.
    case 1: selectRadio(SettingsOption::SwipeControls, mrSwipeControls, mrGyroControls); break;
    case 2: selectRadio(SettingsOption::GyroControls, mrGyroControls, mrSwipeControls); break;
    case 3: selectRadio(SettingsOption::MusicOn, mrMusicON, mrMusicOFF); break;
    case 4: selectRadio(SettingsOption::MusicOff, mrMusicOFF, mrMusicON); break;
    case 5: selectRadio(SettingsOption::SoundOn, mrSoundON, mrSoundOFF); break;
    case 6: selectRadio(SettingsOption::SoundOff, mrSoundOFF, mrSoundON); break;
    default: break;
  }
}

// ------------------------------------------------------ the resume countdown

void MenuScriptCS::fixedUpdate() { resumeCountdownStep(); }

void MenuScriptCS::resumeCountdownStep() {
  int shown = 0;
  switch (stepResumeCountdown(iResumeGameState, iResumeGameStartTime, world().time().time(), shown)) {
    case CountdownStep::Started: {
      // Looks the counter up afresh and replaces the pointer that start() stored, so a counter
      // that appeared since then is used too.
      GameObject* counter = world().find("HUDMainGroup/HUDPauseCounter");
      tmPauseCountdown = counter ? counter->getComponent<TextMesh>() : nullptr;
      if (tmPauseCountdown) tmPauseCountdown->setEnabled(true);
      if (counter) setRendererVisible(counter->getComponent<MeshRenderer>(), true);
      break;
    }
    case CountdownStep::Counting:
      // The number is written again on each step, although it changes only about once a second.
      if (tmPauseCountdown) tmPauseCountdown->setText(std::to_string(shown));
      break;
    case CountdownStep::Finished:
      // Emptying the text is what clears the number from the screen; the text and its renderer
      // stay enabled until the next countdown.
      if (tmPauseCountdown) tmPauseCountdown->setText("");
      // This is the moment the run really continues. The step function has already put the state
      // back to 0, so the event goes out once per countdown.
      if (hInGameScriptCS) hInGameScriptCS->processClicksPauseMenu(PauseMenuEvents::Resume);
      break;
    case CountdownStep::Idle: break;
  }
}

// ------------------------------------------------------------------ helpers

void MenuScriptCS::playTapSound() {
  if (hSoundManagerScriptCS) hSoundManagerScriptCS->playSound(MenuSounds::ButtonTap);
}

void MenuScriptCS::setRendererVisible(MeshRenderer* mr, bool visible) {
  if (mr) mr->setEnabled(visible);
}

bool MenuScriptCS::rendererVisible(const MeshRenderer* mr) { return mr && mr->enabled(); }

}  // namespace gm
