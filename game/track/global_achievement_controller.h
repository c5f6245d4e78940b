// Achievements: long-term goals from the "GlobalAchievementsList" text asset.
// Progress per type accumulates over every run: it is written under
// "GlobalAchievement_<k>" for each achievement k of the counted type that is
// not yet reached, and restored from those keys on start.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/store/key_value_store.h"

namespace gm {

class MenuScriptCS;
class NGUIMenuScript;
class InGameScriptCS;

class GlobalAchievementControllerCS : public Component {
  GM_COMPONENT(GlobalAchievementControllerCS)
 public:
  enum class GlobalAchievementTypes { Score = 0, Distance = 1, Powerups = 2, Jump = 3, Duck = 4, Currency = 5, StartGame = 6 };
  static constexpr int kAchievementTypeCount = 7;
  static constexpr std::array<std::string_view, kAchievementTypeCount> kAchievementTypeNames{
      "Score", "Distance", "Powerups", "Jump", "Duck", "Currency", "StartGame"};
  static constexpr std::string_view kListName = "GlobalAchievementsList";

  struct GlobalAchievementDetail {
    std::string achievementDescription;
    int achievementCount = 0;
    GlobalAchievementTypes achievementType = GlobalAchievementTypes::Score;
    bool achievementComplete = false;
  };

  MenuScriptCS* hMenuScriptCS = nullptr;
  NGUIMenuScript* hNGUIMenuScript = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  int iTotalAchievementsCount = 0;
  std::vector<GlobalAchievementDetail> achievements;
  std::vector<int> achievementsProgress;  // per type, restored from the store

  void start() override;

  void incrementAchievementCount(GlobalAchievementTypes type) { incrementAchievementCount(type, 1); }
  void incrementAchievementCount(GlobalAchievementTypes type, int iVal);
  void checkCompletion(GlobalAchievementTypes achievementType);
  void updateMenuDescription();

  // One line per achievement: "1. <description> (<progress>/<target>) \n" or "... (Done) \n".
  std::string achievementsText() const;
  int progressOf(GlobalAchievementTypes type) const;

  static std::string achievementKey(int index) { return "GlobalAchievement_" + std::to_string(index); }

 private:
  // Counting writes these on every tally, so each is looked up once.
  std::vector<KeyValueStore::IntSlot> achievementSlots_;
  // The achievements of each type, in list order: a tally visits its own.
  std::array<std::vector<size_t>, kAchievementTypeCount> achievementsOfType_;
};

}  // namespace gm
