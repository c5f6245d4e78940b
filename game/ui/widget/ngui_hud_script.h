// The widget-toolkit HUD, twin of HUDControllerCS: the same score samples,
// distance notices and mission notices, shown with labels under the widget
// HUD group "UI Root (2D)/Camera/Anchor/HUDGroup". No digit boxes; the
// distance notifier hides by moving up to height 1000, and the mission
// notifier slides between local heights 100 (rest) and 0.
#pragma once
#include <string>
#include <string_view>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/ui/shown_number.h"

namespace gm {

class UILabel;
class InGameScriptCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;
class PowerupsMainControllerCS;
class ControllerScriptCS;

class NGUIHUDScript : public Component {
  GM_COMPONENT(NGUIHUDScript)
 public:
  InGameScriptCS* hInGameScriptCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  GlobalAchievementControllerCS* hGlobalAchievementControllerCS = nullptr;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  UILabel* uilScore = nullptr;
  UILabel* uilCurrency = nullptr;
  float fPreviousDistance = 0;
  float fCurrentDistance = 0;
  float fCurrentTime = 0;
  float fPreviousTime = 0;
  float fDistanceNotification = 500;
  int iDistanceNotifState = 0;
  Transform* tDistanceNotification = nullptr;
  Vec3 distanceNotifDefaultPosition{};
  UILabel* uilDistanceNotif = nullptr;
  Transform* tMissionDropDown = nullptr;
  UILabel* missionDescription = nullptr;
  int missionDropDownState = -1;  // -1 idle, 0 dropping, 1 rising, 2 done
  int missionNoticeNumber_ = 0;    // the latest notice's, whose sequence moves it

  void start() override;
  void fixedUpdate() override;

  void UpdateHUDStats();
  Task displayDistanceNotificaiton();
  Task displayMissionDescriptionDropDown(std::string_view description);
  // The widget menu controller switches the HUD group; nothing to do here.
  void toggleHUDGroupState(bool /*state*/) {}

  static void describe(FieldSet<NGUIHUDScript>& f);

 private:
  ShownNumber shownScore_, shownCurrency_;
  UILabel* label(const char* path) const;
};

}  // namespace gm
