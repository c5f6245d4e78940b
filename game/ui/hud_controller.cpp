/*
 * Runs the HUD during a run. The start method looks up scripts, texts and transforms once and
 * keeps the pointers; whatever is absent stays null and is tested before use. Each unpaused
 * physics step samples distance and score, writes both numbers and may begin a distance notice,
 * while a repeating call widens the number boxes. The two notices are tasks that advance through
 * state fields of this component, so those fields tell the rest of the class whether a notice is
 * running.
 */
#include "game/ui/hud_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/world.h"
#include "engine/ui/text_mesh.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/interface_rules.h"

namespace gm {

namespace {

template <class T>
T* componentAt(World& w, const char* path) {
  return w.findComponent<T>(path);
}

Transform* transformAt(World& w, const char* path) {
  GameObject* o = w.find(path);
  return o ? &o->transform() : nullptr;
}

// Changes z alone, the axis along which the number boxes widen.
void setDepth(Transform* t, float z) {
  if (!t) return;
  Vec3 s = t->localScale();
  t->setLocalScale({s.x, s.y, z});
}

}  // namespace

void HUDControllerCS::describe(FieldSet<HUDControllerCS>& f) {
  f.field("fDistanceNotification", &HUDControllerCS::fDistanceNotification);
  f.field("fMissionNoticeShownHeight", &HUDControllerCS::fMissionNoticeShownHeight);
  f.field("fMissionNoticeHiddenHeight", &HUDControllerCS::fMissionNoticeHiddenHeight);
}

void HUDControllerCS::start() {
  World& w = world();
  hInGameScriptCS = w.findComponent<InGameScriptCS>("Player");
  hMissionsControllerCS = w.findComponent<MissionsControllerCS>("Player");
  hGlobalAchievementControllerCS = w.findComponent<GlobalAchievementControllerCS>("Player");
  hPowerupsMainControllerCS = w.findComponent<PowerupsMainControllerCS>("Player");
  hControllerScriptCS = w.findComponent<ControllerScriptCS>("Player");

  tmHUDCurrencyText = componentAt<TextMesh>(w, "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_Text");
  tmHUDScoreText = componentAt<TextMesh>(w, "HUDMainGroup/HUDGroup/HUDScoreGroup/HUD_Score_Text");
  tHUDScoreContainerMid = transformAt(w, "HUDMainGroup/HUDGroup/HUDScoreGroup/HUD_Score_BG");
  tHUDCurrencyContainerMid = transformAt(w, "HUDMainGroup/HUDGroup/HUDCurrencyGroup/HUD_Currency_BG");
  tDistanceNotification = transformAt(w, "HUDMainGroup/HUDGroup/DistanceNotifier");
  tmDistanceNotif = componentAt<TextMesh>(w, "HUDMainGroup/HUDGroup/DistanceNotifier/Text_Distance");
  tMissionDropDown = transform().find("HUDGroup/MissionNotifier");
  if (tMissionDropDown)
    if (Transform* t = tMissionDropDown->find("Text_MissionDescription"))
      missionDescription = t->gameObject().getComponent<TextMesh>();
  // A size asked for before the text was found is applied here; later requests reach the text
  // directly.
  if (missionDescription) missionDescription->reserveText(missionNoticeBytes_);

  // 0.45 is the depth for one digit and goes with the starting divisors of 10. Changing one
  // without the other would put the boxes out of step with the digits.
  setDepth(tHUDScoreContainerMid, 0.45f);
  setDepth(tHUDCurrencyContainerMid, 0.45f);
  if (tDistanceNotification) tDistanceNotification->gameObject().setActive(false);

  fPreviousDistance = fCurrentDistance = 0;
  fCurrentTime = fPreviousTime = 0;
  iDivisorScore = 10;
  iDivisorCurrency = 10;
  invokeRepeating([this] { resizeDigitContainer(); }, 1.0f, 0.5f);
  resizeDigitContainer();
}

void HUDControllerCS::fixedUpdate() {
  if (hInGameScriptCS && hInGameScriptCS->bGamePaused) return;
  UpdateHUDStats();
  // The sequence moves the state off 0 in its first step and back to 0 at its end, so a distance
  // that rounds to 500 for several steps does not start a second notice meanwhile.
  if (iDistanceNotifState == 0) {
    if (distanceNoticeDue(fCurrentDistance, fDistanceNotification)) startTask(displayDistanceNotificaiton());
  }
}

void HUDControllerCS::UpdateHUDStats() {
  stepHudStats({fPreviousDistance, fCurrentDistance, fCurrentTime, fPreviousTime}, world().time().time(), hInGameScriptCS,
               hControllerScriptCS, hMissionsControllerCS, hGlobalAchievementControllerCS);
  if (tmHUDCurrencyText) shownCurrency_.show(*tmHUDCurrencyText, currencyUnits());
  if (tmHUDScoreText && hInGameScriptCS) shownScore_.show(*tmHUDScoreText, hInGameScriptCS->iLevelScore);
}

// A divisor is the smallest number that needs one more digit than the box has room for. With a
// score of 1234 and a divisor of 10, three calls raise it to 100, 1000 and 10000 and the depth
// from 0.45 to 1.65; the fourth changes nothing.
void HUDControllerCS::resizeDigitContainer() {
  int score = hInGameScriptCS ? hInGameScriptCS->iLevelScore : 0;
  // One digit per call at most: a jump of several digits catches up over calls.
  if (iDivisorScore > 0 && score / iDivisorScore >= 1) {
    if (tHUDScoreContainerMid) tHUDScoreContainerMid->setLocalScale(tHUDScoreContainerMid->localScale() + Vec3{0, 0, 0.4f});
    // 100000000 still grows to 1000000000, which fits an int. The step after that gives 0, which
    // the test above reads as finished before it can divide by it.
    iDivisorScore = iDivisorScore > 100000000 ? 0 : iDivisorScore * 10;  // past nine digits an int cannot widen
  }
  int currency = currencyUnits();
  // The divisor never goes back down, so spending currency leaves the box at its widest.
  if (iDivisorCurrency > 0 && currency / iDivisorCurrency >= 1) {
    if (tHUDCurrencyContainerMid)
      tHUDCurrencyContainerMid->setLocalScale(tHUDCurrencyContainerMid->localScale() + Vec3{0, 0, 0.4f});
    iDivisorCurrency = iDivisorCurrency > 100000000 ? 0 : iDivisorCurrency * 10;
  }
}

// The sequence works on iDistanceNotifState itself, and its callbacks hold this component, so the
// component must outlive the task. The distance is read when the notice is shown.
Task HUDControllerCS::displayDistanceNotificaiton() {
  return distanceNoticeSequence(
      iDistanceNotifState, tDistanceNotification, world().time().fixedDeltaTime(),
      [this] {
        if (tDistanceNotification) tDistanceNotification->gameObject().setActive(true);
        if (tmDistanceNotif) tmDistanceNotif->setText(distanceNoticeText(fCurrentDistance));
      },
      [this] {
        if (tDistanceNotification) tDistanceNotification->gameObject().setActive(false);
      });
}

// A new notice takes over from a running one: the state returns to 0, so the drop starts from the
// present height, and the raised number makes the older sequence stop at its next step. With the
// default heights it falls from 23 towards -1, turns at -0.9 and is done at 22.
Task HUDControllerCS::displayMissionDescriptionDropDown(std::string_view description) {
  missionDropDownState = 0;
  if (missionDescription) missionDescription->setText(description);
  const int mine = ++missionNoticeNumber_;
  return missionNoticeSequence(missionDropDownState, missionNoticeNumber_, mine, tMissionDropDown,
                               world().time().fixedDeltaTime(), true,
                               {fMissionNoticeShownHeight, fMissionNoticeShownHeight + 0.1f, fMissionNoticeHiddenHeight,
                                fMissionNoticeHiddenHeight - 1});
}

// Keeps the largest request, so callers may come in any order, before or after start.
void HUDControllerCS::reserveMissionNotice(size_t bytes) {
  missionNoticeBytes_ = std::max(missionNoticeBytes_, bytes);
  if (missionDescription) missionDescription->reserveText(missionNoticeBytes_);
}

int HUDControllerCS::currencyUnits() const {
  return hPowerupsMainControllerCS ? hPowerupsMainControllerCS->getCurrencyUnits() : 0;
}

}  // namespace gm
