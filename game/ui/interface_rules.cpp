/*
 * Holds the rules behind the menus, HUD and shop as free functions. They keep no state of their
 * own: states, levels and start times come in by reference and stay with the caller. The step
 * functions advance by one call, and the two notice sequences repeat such steps as tasks, one per
 * physics step. Script pointers may be null; a missing settings script counts as switched on, and
 * a purchase without the game script is refused. The value checks return a message or null, which
 * logValuesProblem turns into a yes or no.
 */
#include "game/ui/interface_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/ui_rounding.h"

namespace gm {

// The options come in pairs that negate one value, so exactly one of each pair is selected, even
// without a script.
bool isSettingsOptionSelected(SettingsOption o, const ControllerScriptCS* controls, const SoundManagerCS* sound) {
  bool swipe = controls ? controls->isSwipeControlEnabled() : true;
  bool music = sound ? sound->isMusicEnabled() : true;
  bool sounds = sound ? sound->isSoundEnabled() : true;
  switch (o) {
    case SettingsOption::SwipeControls: return swipe;
    case SettingsOption::GyroControls: return !swipe;
    case SettingsOption::MusicOn: return music;
    case SettingsOption::MusicOff: return !music;
    case SettingsOption::SoundOn: return sounds;
    case SettingsOption::SoundOff: return !sounds;
  }
  return false;
}

// True means the option was not selected before, not that a script took the change: it is returned
// for a null script too.
bool selectSettingsOption(SettingsOption o, bool alreadySelected, ControllerScriptCS* controls, SoundManagerCS* sound) {
  if (alreadySelected) return false;
  switch (o) {
    case SettingsOption::SwipeControls:
    case SettingsOption::GyroControls:
      if (controls) controls->toggleSwipeControls(o == SettingsOption::SwipeControls);
      break;
    case SettingsOption::MusicOn:
    case SettingsOption::MusicOff:
      if (sound) sound->toggleMusicEnabled(o == SettingsOption::MusicOn);
      break;
    case SettingsOption::SoundOn:
    case SettingsOption::SoundOff:
      if (sound) sound->toggleSoundEnabled(o == SettingsOption::SoundOn);
      break;
  }
  return true;
}

// 1.2 seconds in, 2.8 is left and 3 is shown; at 3 seconds the number is 1.
int countdownNumber(float elapsed) { return int(roundHalfToEven(double(4.0f - elapsed))); }

// The caller asks for a countdown by setting state to 1; 2 is counting and 0 idle. The start is
// cut to a whole second: begun at 12.7 it counts from 12 and finishes at 15, after 2.3 seconds.
// shownNumber is written only while state is 2, the finishing step included.
CountdownStep stepResumeCountdown(int& state, int& startTime, float now, int& shownNumber) {
  if (state == 1) {
    startTime = int(now);
    state = 2;
    return CountdownStep::Started;
  }
  if (state != 2) return CountdownStep::Idle;
  float elapsed = now - float(startTime);
  shownNumber = countdownNumber(elapsed);
  if (elapsed >= 3.0f) {
    state = 0;
    startTime = 0;
    return CountdownStep::Finished;
  }
  return CountdownStep::Counting;
}

bool distanceNoticeDue(float distance, float interval) {
  // Written as a negation so that a NaN interval is refused along with zero and negative ones.
  if (!(interval > 0) || distance == 0.0f) return false;
  const double rounded = roundHalfToEven(double(distance)), every = double(interval);
  // A whole interval (as scenes set it) is asked every step: the remainder
  // of two whole numbers is exact in integers too, and far cheaper.
  constexpr double kExactInIntegers = 9e15;
  // The floor test also protects the division: an interval of 0.5 would become 0 as an integer, so
  // fractions go to fmod below.
  if (every == std::floor(every) && every < kExactInIntegers && std::fabs(rounded) < kExactInIntegers)
    return int64_t(rounded) % int64_t(every) == 0;
  return std::fmod(rounded, every) == 0.0;
}

// Rounds as distanceNoticeDue does, so a notice due at 499.6 reads 500.
std::string distanceNoticeText(float distance) { return std::to_string(int64_t(roundHalfToEven(double(distance)))); }

void reportScoreGain(MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements, int gain) {
  if (missions) missions->incrementMissionCount(MissionsControllerCS::MissionTypes::Score, gain);
  if (achievements)
    achievements->incrementAchievementCount(GlobalAchievementControllerCS::GlobalAchievementTypes::Score, gain);
}

// Counts one per sample, with no amount passed, however far the player went in it.
void reportDistanceSample(MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements) {
  if (missions) missions->incrementMissionCount(MissionsControllerCS::MissionTypes::Distance);
  if (achievements) achievements->incrementAchievementCount(GlobalAchievementControllerCS::GlobalAchievementTypes::Distance);
}

// The gain comes from the two stored distances, before a new one is read, so score trails the
// player by a step. With 10 and 12.7 stored, a sample scores 2, then 12.7 becomes the previous
// distance.
void stepHudStats(HudDistances d, float now, InGameScriptCS* game, const ControllerScriptCS* player,
                  MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements) {
  if (d.fCurrentTime - d.fPreviousTime >= 0.1f) {
    // Whole metres only: the fraction of a sample is dropped, not carried.
    int gain = int(d.fCurrentDistance - d.fPreviousDistance);
    if (game) game->incrementLevelScore(gain);
    reportScoreGain(missions, achievements, gain);
    // Must come before the new reading below, or the distance covered since the last one would
    // never be scored.
    d.fPreviousDistance = d.fCurrentDistance;
    if (player) d.fCurrentDistance = player->getCurrentMileage();
    reportDistanceSample(missions, achievements);
    d.fPreviousTime = d.fCurrentTime;
  } else if (player) {
    d.fCurrentDistance = player->getCurrentMileage();
  }
  // Set last, so the test above compares the time of the preceding call with that of the last
  // sample.
  d.fCurrentTime = now;
}

// Each step closes only a share of the gap to 1.79, so the end is tested at 1.65, short of it.
// With a step of 0.02 the share is 0.05, and growth from 0 takes about 50 steps.
bool growDistanceNotice(Transform& notice, float fixedStep) {
  Vec3 s = Lerp(notice.localScale(), Vec3{1.79f, 1.79f, 1.f}, fixedStep * 2.5f);
  notice.setLocalScale(s);
  return s.x >= 1.65f;
}

// Each done mark must lie short of its goal, because easing only draws near to it. Dropping from
// 23 to -1 with a step of 0.02 gives 21.8 first. The step that passes a mark still returns its
// height, and the next call begins the other leg. In other states the height is unchanged.
float stepMissionNotice(float height, int& state, float fixedStep, const MissionNoticePath& path) {
  // Both legs pass their mark in the direction they move.
  const bool down = path.dropTo < path.restAt;
  if (state == 0) {
    height = Lerp(height, path.dropTo, fixedStep * 2.5f);
    if (down ? height <= path.dropDone : height >= path.dropDone) state = 1;
  } else if (state == 1) {
    height = Lerp(height, path.restAt, fixedStep * 4.5f);
    if (down ? height >= path.restDone : height <= path.restDone) state = 2;
  }
  return height;
}

// Goes through show, grow, hide and reset, with one physics step after each of the first three.
// State and notice must outlive the task; the callbacks are taken by value, so they live as long
// as it does. A null notice skips the growing.
Task distanceNoticeSequence(int& state, Transform* notice, float fixedStep, std::function<void()> show,
                            std::function<void()> hide) {
  for (;;) {
    switch (state) {
      case 0:
        show();
        // Done in the same step as show, so the notice does not appear at the size the last one
        // reached.
        if (notice) notice->setLocalScale({0, 0, 0});
        state = 1;
        break;
      case 1:
        if (!notice || growDistanceNotice(*notice, fixedStep)) state = 2;
        break;
      case 2:
        hide();
        state = 3;
        break;
      default:
        state = 0;
        co_return;
    }
    co_await nextFixedStep();
  }
}

// latest is a reference and mine a copy, so a number raised by the caller is seen at the next
// step.
Task missionNoticeSequence(int& state, const int& latest, int mine, Transform* notice, float fixedStep, bool local,
                           MissionNoticePath path) {
  for (;;) {
    // Tested before the state, so that an overtaken sequence leaves without writing -1 over the
    // state the newer one is using.
    if (latest != mine) co_return;  // a newer notice moves it now
    if (!notice || state == 2) {
      state = -1;
      co_return;
    }
    Vec3 p = local ? notice->localPosition() : notice->position();
    p.y = stepMissionNotice(p.y, state, fixedStep, path);
    if (local) notice->setLocalPosition(p);
    else notice->setPosition(p);
    co_await nextFixedStep();
  }
}

// A balance equal to the cost is enough, and a refusal changes nothing.
bool spendCurrency(InGameScriptCS* game, int cost) {
  if (!game || game->getCurrencyCount() < cost) return false;
  game->alterCurrencyCount(-cost);
  return true;
}

bool buyPowerupLevel(int& level, int maxLevel, int cost, int powerup, InGameScriptCS* game, PowerupsMainControllerCS* powerups) {
  // Every refusal comes before the first change, so level and balance move together or not at all.
  // With a maximum of 5, level 4 can still be raised.
  if (level >= maxLevel || !game || game->getCurrencyCount() < cost) return false;
  ++level;
  game->alterCurrencyCount(-cost);
  if (powerups) powerups->upgradePowerup(powerup);
  return true;
}

void grantCoinPack(InGameScriptCS* game, int reward) {
  if (game) game->alterCurrencyCount(reward);
}

std::string powerupLevelText(int level) { return "Level " + std::to_string(level); }

std::string coinPackPriceText(float cost) {
  // The shortest form that reads back as the same float: 0.99, 4.99, 10.
  // (Spelled out because the browser build's library has no float to_chars.)
  char buf[32];
  // Nine significant digits tell any two floats apart, so more are not needed. For 0.99 one digit
  // gives 1, which differs, and two give 0.99.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(cost));
    if (std::strtof(buf, nullptr) == cost) break;
  }
  return "$ " + std::string(buf);
}

// Reports the first problem found, or null when there is none. The messages are literals, so
// nobody has to free them.
const char* costumeValuesProblem(bool hasMaterial, bool hasTexture, int cost) {
  if (!hasMaterial) return "EXCEPTION: Character material not assigned to costume shop element. Check the user documentation.";
  if (!hasTexture) return "EXCEPTION: Character texture not assigned to costume shop element. Check the user documentation.";
  if (cost <= 0) return "EXCEPTION: No cost assigned to the costume shop element. Check the user documentation.";
  return nullptr;
}

const char* powerupValuesProblem(int upgradeCost, int maxLevel) {
  if (upgradeCost <= 0) return "EXCEPTION: No cost assigned to the Power-up shop element. Check the user documentation.";
  if (maxLevel <= 0) return "EXCEPTION: Power-up upgrade level cannot be zero. Check the user documentation.";
  return nullptr;
}

const char* utilityValuesProblem(int cost) {
  return cost <= 0 ? "EXCEPTION: No cost assigned to the Utility shop element. Check the user documentation." : nullptr;
}

const char* coinPackValuesProblem(float cost, int reward) {
  // The negated test refuses a NaN cost as well, which a test for zero or less would let through.
  if (!(cost > 0)) return "EXCEPTION: No cost assigned to the IAP shop element. Check the user documentation.";
  if (reward <= 0) return "EXCEPTION: No reward assigned to the IAP shop element. Check the user documentation.";
  return nullptr;
}

// True means no problem, so a caller can pass a check's result straight in and go by the answer.
bool logValuesProblem(const char* problem) {
  if (problem) Log::error(problem);
  return problem == nullptr;
}

}  // namespace gm
