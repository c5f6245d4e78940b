/*
 * Tracks long-term goals: progress is counted per type, and a goal is reached once the count of
 * its type meets its target. On start the list is read and the goals, their store slots and the
 * index by type are filled together, so position k means the same goal in all three. Each tally
 * adds to the type's count, then goes through that type's open goals to mark and write them. The
 * menu text is built on start and whenever updateMenuDescription is called; counting alone doesn't
 * refresh it.
 */
#include "game/track/global_achievement_controller.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/run/in_game_script.h"
#include "game/track/missions_list.h"
#include "game/ui/menu_script.h"
#include "game/ui/widget/ngui_menu_script.h"

namespace gm {

void GlobalAchievementControllerCS::start() {
  achievementsProgress.assign(kAchievementTypeCount, 0);
  KeyValueStore* store = world().store();

  hInGameScriptCS = gameObject().getComponent<InGameScriptCS>();
  // Without an in-game script on this object, the presence of "MenuGroup" in the scene decides
  // which of the two menus is used.
  bool customMenu = hInGameScriptCS ? hInGameScriptCS->isCustomMenuEnabled() : world().find("MenuGroup") != nullptr;
  if (customMenu) hMenuScriptCS = world().findComponent<MenuScriptCS>("MenuGroup");
  else hNGUIMenuScript = world().findComponent<NGUIMenuScript>("UI Root (2D)");

  GoalList list = loadGoalList(world().content() ? world().content()->textAsset(kListName) : nullptr, kListName,
                               kAchievementTypeNames);
  if (list.records.empty()) {
    Log::info("No achievements found in file");
    setEnabled(false);
    store->save();
    return;
  }

  achievements.clear();
  achievementSlots_.clear();
  for (auto& list : achievementsOfType_) list.clear();
  for (size_t k = 0; k < list.records.size(); ++k) {
    const GoalListRecord& r = list.records[k];
    GlobalAchievementDetail a{r.description, r.count, static_cast<GlobalAchievementTypes>(r.type), false};
    const std::string key = achievementKey(int(k));
    // With several achievements of one type the one latest in the list sets
    // the type's progress.
    if (!store->hasKey(key)) {
      store->setInt(key, 0);
      achievementsProgress[size_t(r.type)] = 0;
    } else {
      int stored = store->getInt(key);
      achievementsProgress[size_t(r.type)] = stored;
      // Completion has no key of its own; it follows from the stored count, so 103 stored against
      // a target of 100 is complete again after a restart.
      if (stored >= a.achievementCount) a.achievementComplete = true;
    }
    achievements.push_back(std::move(a));
    achievementSlots_.emplace_back(key);
    achievementsOfType_[size_t(r.type)].push_back(k);
  }
  iTotalAchievementsCount = int(achievements.size());

  updateMenuDescription();
  store->save();
}

void GlobalAchievementControllerCS::incrementAchievementCount(GlobalAchievementTypes type, int iVal) {
  // Does nothing before start has sized the counts or when the list was empty.
  if (achievements.empty() || achievementsProgress.size() != size_t(kAchievementTypeCount)) return;
  achievementsProgress[size_t(type)] += iVal;
  checkCompletion(type);
}

void GlobalAchievementControllerCS::checkCompletion(GlobalAchievementTypes achievementType) {
  if (size_t(achievementType) >= achievementsOfType_.size()) return;
  const int progress = progressOf(achievementType);
  KeyValueStore* store = world().store();
  // Written, not saved: the store is saved at the next start and at exit.
  for (size_t i : achievementsOfType_[size_t(achievementType)]) {
    GlobalAchievementDetail& a = achievements[i];
    // Skipped before the write, so a reached goal's key keeps the count that reached it. With a
    // target of 10, a tally from 9 to 12 marks the goal and still writes 12 below; later tallies
    // leave that key alone.
    if (a.achievementComplete) continue;
    if (progress >= a.achievementCount) a.achievementComplete = true;
    store->setInt(achievementSlots_[i], progress);
  }
}

void GlobalAchievementControllerCS::updateMenuDescription() {
  if (hMenuScriptCS) hMenuScriptCS->updateAchievementsMenuDescription(achievementsText());
  else if (hNGUIMenuScript) hNGUIMenuScript->updateAchievementsMenuDescription(achievementsText());
}

std::string GlobalAchievementControllerCS::achievementsText() const {
  std::string text;
  for (size_t i = 0; i < achievements.size(); ++i) {
    const GlobalAchievementDetail& a = achievements[i];
    text += std::to_string(i + 1) + ". " + a.achievementDescription;
    if (a.achievementComplete)
      text += " (Done) \n";
    else
      text += " (" + std::to_string(progressOf(a.achievementType)) + "/" + std::to_string(a.achievementCount) + ") \n";
  }
  return text;
}

int GlobalAchievementControllerCS::progressOf(GlobalAchievementTypes type) const {
  // A negative type turns into a huge index and fails the same test as one that is too large. Both
  // give 0, as does a call before start.
  size_t i = size_t(type);
  return i < achievementsProgress.size() ? achievementsProgress[i] : 0;
}

}  // namespace gm
