// The 3D-text HUD: turns the distance the player controller reports into the
// run's score every 0.1 s, shows score and currency in boxes that widen with
// each new digit, pops up a distance notice every 500 m and slides the
// mission notice down and up again when the missions controller asks.
#pragma once
#include <string>
#include <string_view>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/ui/shown_number.h"

namespace gm {

class TextMesh;
class InGameScriptCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;
class PowerupsMainControllerCS;
class ControllerScriptCS;

class HUDControllerCS : public Component {
  GM_COMPONENT(HUDControllerCS)
 public:
  InGameScriptCS* hInGameScriptCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  GlobalAchievementControllerCS* hGlobalAchievementControllerCS = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  TextMesh* tmHUDCurrencyText = nullptr;
  TextMesh* tmHUDScoreText = nullptr;
  Transform* tHUDScoreContainerMid = nullptr;
  Transform* tHUDCurrencyContainerMid = nullptr;
  float fPreviousDistance = 0;
  float fCurrentDistance = 0;
  float fCurrentTime = 0;
  float fPreviousTime = 0;
  float fDistanceNotification = 500;
  int iDistanceNotifState = 0;
  Transform* tDistanceNotification = nullptr;
  TextMesh* tmDistanceNotif = nullptr;
  int iDivisorScore = 10;
  int iDivisorCurrency = 10;
  Transform* tMissionDropDown = nullptr;
  TextMesh* missionDescription = nullptr;
  size_t missionNoticeBytes_ = 0;
  int missionDropDownState = -1;  // -1 idle, 0 dropping, 1 rising, 2 done
  int missionNoticeNumber_ = 0;    // the latest notice's, whose sequence moves it
  // The notice's local heights in the HUD group: shown, and at rest out of
  // sight. Local, so hiding and showing the group leaves the notice be.
  float fMissionNoticeShownHeight = -1;
  float fMissionNoticeHiddenHeight = 23;

  void start() override;
  void fixedUpdate() override;

  void UpdateHUDStats();
  void resizeDigitContainer();
  // Both sequences advance one step per physics step.
  Task displayDistanceNotificaiton();
  Task displayMissionDescriptionDropDown(std::string_view description);
  // Sizes the notice text for the longest notice, whichever of the two starts first.
  void reserveMissionNotice(size_t bytes);

  static void describe(FieldSet<HUDControllerCS>& f);

 private:
  int currencyUnits() const;
  ShownNumber shownCurrency_, shownScore_;
};

}  // namespace gm
