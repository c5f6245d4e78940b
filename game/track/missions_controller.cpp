/*
 * Hands missions from a cyclic list to a fixed set of slots, counts progress towards them and
 * rewrites the menu text when it changes. start() must run first: it looks up the menus, loads the
 * list and fills the slots, each of which holds an index into missions. After that a count flows
 * from incrementMissionCount to checkCompletion, which replaces finished missions through
 * markMissionComplete and getNextMission. Progress belongs to the type, not the slot, so active
 * missions of one type share a single counter.
 */
#include "game/track/missions_controller.h"

#include <algorithm>

#include "game/common/text_append.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/run/in_game_script.h"
#include "game/track/missions_list.h"
#include "game/ui/hud_controller.h"
#include "game/ui/menu_script.h"
#include "game/ui/widget/ngui_hud_script.h"
#include "game/ui/widget/ngui_menu_script.h"

namespace gm {

void MissionsControllerCS::start() {
  iActiveMissionCount = 3;
  missionsProgress.assign(kMissionTypeCount, 0);
  KeyValueStore* store = world().store();

  if (store->hasKey(kNextMissionKey)) {
    iNextMission = store->getInt(kNextMissionKey);
  } else {
    iNextMission = 0;
    store->setInt(kNextMissionKey, 0);
  }

  hInGameScriptCS = gameObject().getComponent<InGameScriptCS>();
  // Without a run controller (a test scene) the 3D-text menus are used when they exist.
  bool customMenu = hInGameScriptCS ? hInGameScriptCS->isCustomMenuEnabled() : world().find("MenuGroup") != nullptr;
  // Only one menu family is looked up here; the other's pointers stay null, and later code picks
  // the menu to write to by testing them.
  if (customMenu) {
    hMenuScriptCS = world().findComponent<MenuScriptCS>("MenuGroup");
    hHUDControllerCS = world().findComponent<HUDControllerCS>("HUDMainGroup");
  }
  else {
    hNGUIMenuScript = world().findComponent<NGUIMenuScript>("UI Root (2D)");
    if (hNGUIMenuScript) hNGUIHUDScript = hNGUIMenuScript->getNGUIHUDScriptReference();
  }

  GoalList list = loadGoalList(world().content() ? world().content()->textAsset(kListName) : nullptr, kListName,
                               kMissionTypeNames);
  // Returning here leaves missions empty on a first start, the state in which
  // incrementMissionCount drops counts before any slot is indexed.
  if (list.records.empty()) {
    Log::info("No missions found in file");
    setEnabled(false);
    saveStore();
    return;
  }
  missions.clear();
  // The cast stays in range because the parser accepts only numbers below the count of names it
  // was given, so a type can later index missionsProgress.
  for (auto& r : list.records)
    missions.push_back({r.description, r.count, static_cast<MissionTypes>(r.type)});
  iTotalMissionCount = int(missions.size());
  // The "DONE!" notices are sized once here, so completing a mission in a run allocates nothing.
  size_t longestNotice = 0;
  for (const MissionDetail& m : missions)
    longestNotice = std::max(longestNotice, kDoneNotice.size() + m.missionDescription.size());
  noticeBuffer_.reserve(longestNotice);
  if (hHUDControllerCS) hHUDControllerCS->reserveMissionNotice(longestNotice);

  // A stored position past the end of the list (it was shortened, or a
  // malformed tail was dropped) would read outside it: start the list over.
  if (iNextMission < 0 || iNextMission >= iTotalMissionCount) {
    Log::warning("MissionsList: stored NextMissionIndex " + std::to_string(iNextMission) + " is outside the " +
                 std::to_string(iTotalMissionCount) + " missions; handing out from the first");
    iNextMission = 0;
    store->setInt(kNextMissionKey, 0);
  }

  // iNextMission must be in range by now, since an empty slot takes it as it is. On a fresh store
  // with ten missions the slots get 0, 1 and 2 and the position moves to 3; with only two missions
  // they get 0, 1 and 0, so one mission can fill two slots.
  iActiveMissions.assign(size_t(iActiveMissionCount), 0);
  for (int i = 0; i < iActiveMissionCount; ++i) {
    const std::string key = activeMissionKey(i);
    int held = store->hasKey(key) ? store->getInt(key) : -1;
    // A valid stored slot is kept without moving iNextMission. Only the index is stored, so
    // reordering the list file changes which mission a slot holds.
    if (store->hasKey(key) && held >= 0 && held < iTotalMissionCount) {
      iActiveMissions[size_t(i)] = held;
      continue;
    }
    if (store->hasKey(key))
      Log::warning("MissionsList: stored " + key + " " + std::to_string(held) + " is outside the " +
                   std::to_string(iTotalMissionCount) + " missions; the slot takes the next mission");
    iActiveMissions[size_t(i)] = getNextMission();
    store->setInt(key, iActiveMissions[size_t(i)]);
  }

  updateMenuDescriptions();
  // getNextMission saves before the slot key it serves is written, so this save is the one that
  // takes in the last new key.
  saveStore();
}

// Returns the current position and stores the one after it, wrapping at the end: with ten
// missions, 9 is handed out and 0 is stored. Nothing here checks whether another slot already
// holds that mission.
int MissionsControllerCS::getNextMission() {
  int handedOut = iNextMission;
  ++iNextMission;
  if (iNextMission >= iTotalMissionCount) iNextMission = 0;
  world().store()->setInt(kNextMissionKey, iNextMission);
  saveStore();
  return handedOut;
}

void MissionsControllerCS::incrementMissionCount(MissionTypes type, int iVal) {
  // Switched off for want of missions: nothing is counted.
  if (missions.empty() || missionsProgress.size() != size_t(kMissionTypeCount)) return;
  missionsProgress[size_t(type)] += iVal;
  checkCompletion(type);
}

// Looks at every slot, not just those of the counted type. A replacement can zero a counter that a
// later slot reads: with two Jump missions of target 5 active at count 5, the second completes as
// well only if the first one's replacement is not a Jump mission.
void MissionsControllerCS::checkCompletion(MissionTypes counted) {
  // The menus' text shows the active missions' progress: a count of a kind
  // none of them has, completing none, leaves it as it is.
  bool shown = false, completed = false;
  for (int i = 0; i < int(iActiveMissions.size()); ++i) {
    const MissionDetail& m = missions[size_t(iActiveMissions[size_t(i)])];
    shown = shown || m.missionType == counted;
    if (progressOf(m.missionType) >= m.missionCount) {
      markMissionComplete(i);
      completed = true;
    }
  }
  if (shown || completed) menuTextChanged();
}

void MissionsControllerCS::markMissionComplete(int missionIndex) {
  const MissionDetail& done = missions[size_t(iActiveMissions[size_t(missionIndex)])];
  // The notice is built before the slot is refilled, because the slot alone tells which mission
  // has finished.
  noticeBuffer_.assign(kDoneNotice);
  noticeBuffer_ += done.missionDescription;
  if (hHUDControllerCS) startTask(hHUDControllerCS->displayMissionDescriptionDropDown(noticeBuffer_));
  else if (hNGUIHUDScript)
    startTask(hNGUIHUDScript->displayMissionDescriptionDropDown(noticeBuffer_));

  // The finished type's counter keeps its value unless the new mission has the same type;
  // otherwise it is zeroed when a mission of that type is next handed out here.
  iActiveMissions[size_t(missionIndex)] = getNextMission();
  // The new mission counts from now; this restarts every active mission of its type.
  missionsProgress[size_t(missions[size_t(iActiveMissions[size_t(missionIndex)])].missionType)] = 0;
  world().store()->setInt(activeMissionKey(missionIndex), iActiveMissions[size_t(missionIndex)]);
  menuTextChanged();
}

void MissionsControllerCS::menuTextChanged() {
  // Set before the update, which clears it again; with no such menu up it stays set until
  // refreshMenuDescriptions.
  menuTextStale_ = true;
  if (aMenuShowsTheText()) updateMenuDescriptions();
}

bool MissionsControllerCS::aMenuShowsTheText() const {
  if (hMenuScriptCS) return hMenuScriptCS->showsMissionText();
  return hNGUIMenuScript && hNGUIMenuScript->showsMissionText();
}

void MissionsControllerCS::refreshMenuDescriptions() {
  if (menuTextStale_) updateMenuDescriptions();
}

void MissionsControllerCS::updateMenuDescriptions() {
  menuTextStale_ = false;
  // Past this test at least one menu exists, so the else branch below can use hNGUIMenuScript
  // unchecked.
  if (!hMenuScriptCS && !hNGUIMenuScript) return;
  // One reused buffer, so counting allocates nothing.
  textBuffer_.clear();
  appendMissionsText(textBuffer_);
  if (hMenuScriptCS) {
    hMenuScriptCS->updatePauseMenuMissions(textBuffer_);
    hMenuScriptCS->updateMissionsMenuMissions(textBuffer_);
  } else {
    hNGUIMenuScript->updatePauseMenuMissions(textBuffer_);
    hNGUIMenuScript->updateMissionsMenuMissions(textBuffer_);
  }
}

std::string MissionsControllerCS::missionsText() const {
  std::string text;
  appendMissionsText(text);
  return text;
}

// Appends without clearing, so a caller reusing a buffer empties it first. A first slot described
// as "Jump" with 4 of 10 done adds "1. Jump\n (4/10)\n\n".
void MissionsControllerCS::appendMissionsText(std::string& text) const {
  for (size_t i = 0; i < iActiveMissions.size(); ++i) {
    const MissionDetail& m = missions[size_t(iActiveMissions[i])];
    appendInt(text, long(i + 1));
    text += ". ";
    text += m.missionDescription;
    text += "\n (";
    appendInt(text, progressOf(m.missionType));
    text += '/';
    appendInt(text, m.missionCount);
    text += ")\n\n";
  }
}

int MissionsControllerCS::progressOf(MissionTypes type) const {
  size_t i = size_t(type);
  // Until start() sizes the counters the vector is empty, and every type reads as 0.
  return i < missionsProgress.size() ? missionsProgress[i] : 0;
}

void MissionsControllerCS::saveStore() { world().store()->save(); }

}  // namespace gm
