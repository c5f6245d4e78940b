// Missions: three active goals handed out in turn from the "MissionsList"
// text asset. Progress is counted per mission type for this run only; which
// missions are active and where the list continues are kept in the store
// ("NextMissionIndex", "ActiveMission_0..2"). A mission that reaches its
// target is announced on the HUD and replaced at once by the next one.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace gm {

class MenuScriptCS;
class HUDControllerCS;
class NGUIMenuScript;
class NGUIHUDScript;
class InGameScriptCS;

class MissionsControllerCS : public Component {
  GM_COMPONENT(MissionsControllerCS)
 public:
  enum class MissionTypes { Score = 0, Distance = 1, Powerups = 2, Jump = 3, Duck = 4, Currency = 5, StartGame = 6 };
  static constexpr int kMissionTypeCount = 7;
  // Names as the list file writes them, in value order.
  static constexpr std::array<std::string_view, kMissionTypeCount> kMissionTypeNames{
      "Score", "Distance", "Powerups", "Jump", "Duck", "Currency", "StartGame"};
  static constexpr std::string_view kListName = "MissionsList";

  struct MissionDetail {
    std::string missionDescription;
    int missionCount = 0;
    MissionTypes missionType = MissionTypes::Score;
  };

  MenuScriptCS* hMenuScriptCS = nullptr;
  HUDControllerCS* hHUDControllerCS = nullptr;
  NGUIMenuScript* hNGUIMenuScript = nullptr;
  NGUIHUDScript* hNGUIHUDScript = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  std::vector<MissionDetail> missions;
  int iActiveMissionCount = 3;
  std::vector<int> iActiveMissions;  // mission index held by each slot
  int iNextMission = 0;
  int iTotalMissionCount = 0;
  std::vector<int> missionsProgress;  // per type, this run only

  void start() override;

  int getNextMission();
  void incrementMissionCount(MissionTypes type) { incrementMissionCount(type, 1); }
  void incrementMissionCount(MissionTypes type, int iVal);
  void checkCompletion(MissionTypes counted);
  void markMissionComplete(int missionIndex);
  // Writes the text into both menus now.
  void updateMenuDescriptions();
  // The menus call this as they show a menu with the text: counts made while
  // none was up have left it to be rewritten then.
  void refreshMenuDescriptions();

  // The text the menus show: "1. <description>\n (<progress>/<target>)\n\n" per slot.
  std::string missionsText() const;
  void appendMissionsText(std::string& text) const;
  int progressOf(MissionTypes type) const;

  static std::string activeMissionKey(int slot) { return "ActiveMission_" + std::to_string(slot); }
  static constexpr std::string_view kNextMissionKey = "NextMissionIndex";
  static constexpr std::string_view kDoneNotice = "DONE!\n";

 private:
  std::string textBuffer_;  // the menus' mission text, rebuilt in place
  // A run counts many times a second, and the text is seen only on the
  // pause and missions menus: it is rewritten at once only while one of
  // them is up, and otherwise when one is shown.
  bool menuTextStale_ = false;
  void menuTextChanged();
  bool aMenuShowsTheText() const;
  std::string noticeBuffer_;  // the HUD's "DONE!" notice, rebuilt in place
  void saveStore();
};

}  // namespace gm
