/*
 * Advances the run's distance and time samples on each fixed step, writes score and currency to
 * their labels, and starts a distance notice when one is due. start() first finds the controllers,
 * labels and notifier transforms that the later steps use. The two notices are tasks that work on
 * the component's own fields: iDistanceNotifState gates the distance notice, and a counter tells
 * mission notices apart. The distance notice is started here, while the mission notice is handed
 * back to its caller as a task.
 */
#include "game/ui/widget/ngui_hud_script.h"

#include "engine/core/world.h"
#include "engine/ui/widget.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/interface_rules.h"

namespace gm {

namespace {
constexpr float kHiddenHeight = 1000;
}  // namespace

void NGUIHUDScript::describe(FieldSet<NGUIHUDScript>& f) {
  f.field("fDistanceNotification", &NGUIHUDScript::fDistanceNotification);
}

// The path is relative to this object. A missing child and a child without a UILabel both give
// null, so callers test the result before writing.
UILabel* NGUIHUDScript::label(const char* path) const {
  Transform* t = transform().find(path);
  return t ? t->gameObject().getComponent<UILabel>() : nullptr;
}

void NGUIHUDScript::start() {
  World& w = world();
  hInGameScriptCS = w.findComponent<InGameScriptCS>("Player");
  hMissionsControllerCS = w.findComponent<MissionsControllerCS>("Player");
  hGlobalAchievementControllerCS = w.findComponent<GlobalAchievementControllerCS>("Player");
  hPowerupsMainControllerCS = w.findComponent<PowerupsMainControllerCS>("Player");
  hControllerScriptCS = w.findComponent<ControllerScriptCS>("Player");
  uilScore = label("ScoreGroup/Text_Score");
  uilCurrency = label("CurrencyGroup/Text_Currency");
  uilDistanceNotif = label("DistanceNotifier/Text_Distance");
  if (GameObject* n = w.find("UI Root (2D)/Camera/Anchor/HUDGroup/DistanceNotifier")) {
    tDistanceNotification = &n->transform();
    // The resting position must be saved before the move to the hidden height: the show callback
    // restores it, and would otherwise put the notice back out of sight.
    distanceNotifDefaultPosition = tDistanceNotification->localPosition();
    Vec3 p = distanceNotifDefaultPosition;
    tDistanceNotification->setLocalPosition({p.x, kHiddenHeight, p.z});
  }
  tMissionDropDown = transform().find("MissionNotifier");
  missionDescription = label("MissionNotifier/Text_MissionDescription");
  fPreviousDistance = fCurrentDistance = 0;
  fCurrentTime = fPreviousTime = 0;
}

void NGUIHUDScript::fixedUpdate() {
  // Returning before the sampling keeps paused time out of the statistics and starts no new
  // notice. A missing controller counts as not paused.
  if (hInGameScriptCS && hInGameScriptCS->isGamePaused()) return;
  UpdateHUDStats();
  if (iDistanceNotifState == 0 && distanceNoticeDue(fCurrentDistance, fDistanceNotification))
    startTask(displayDistanceNotificaiton());
}

void NGUIHUDScript::UpdateHUDStats() {
  // The order in the braces matters: previous distance comes before current, but current time
  // before previous. All four are floats, so a swap would still compile.
  stepHudStats({fPreviousDistance, fCurrentDistance, fCurrentTime, fPreviousTime}, world().time().time(), hInGameScriptCS,
               hControllerScriptCS, hMissionsControllerCS, hGlobalAchievementControllerCS);
  if (uilScore && hInGameScriptCS) shownScore_.show(*uilScore, hInGameScriptCS->getLevelScore());
  if (uilCurrency && hPowerupsMainControllerCS) shownCurrency_.show(*uilCurrency, hPowerupsMainControllerCS->getCurrencyUnits());
}

Task NGUIHUDScript::displayDistanceNotificaiton() {
  // Hidden by moving up out of sight, not by deactivation.
  return distanceNoticeSequence(
      iDistanceNotifState, tDistanceNotification, world().time().fixedDeltaTime(),
      [this] {
        if (tDistanceNotification) tDistanceNotification->setLocalPosition(distanceNotifDefaultPosition);
        // The text is made when the notice appears, from the distance at that moment. The callback
        // captures this, so the component must still exist when it runs.
        if (uilDistanceNotif) uilDistanceNotif->setText(distanceNoticeText(fCurrentDistance));
      },
      [this] {
        if (!tDistanceNotification) return;
        Vec3 p = tDistanceNotification->localPosition();
        tDistanceNotification->setLocalPosition({p.x, kHiddenHeight, p.z});
      });
}

Task NGUIHUDScript::displayMissionDescriptionDropDown(std::string_view description) {
  missionDropDownState = 0;
  if (missionDescription) missionDescription->setText(description);
  // Local heights in the HUD group: down to 0, back up above 99.
  const int mine = ++missionNoticeNumber_;
  // Passing the counter beside this notice's own number lets a sequence be recognised as outdated:
  // if notice 3 is running and a new call raises the counter to 4, 3 no longer matches.
  return missionNoticeSequence(missionDropDownState, missionNoticeNumber_, mine, tMissionDropDown,
                               world().time().fixedDeltaTime(), true, {0.f, 1.f, 100.f, 99.f});
}

}  // namespace gm
