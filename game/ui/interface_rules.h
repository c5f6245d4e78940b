// Rules both interface variants follow, the 3D-text menus (game/ui) and the
// widget menus (game/ui/widget): the settings panel's radio options, the
// resume countdown, the HUD's score samples and distance notices, and what a
// shop item charges or grants. Each variant keeps its own objects and texts;
// what happens to the game is decided here, once.
#pragma once
#include <functional>
#include <string>

#include "engine/core/task.h"

namespace gm {

class ControllerScriptCS;
class SoundManagerCS;
class InGameScriptCS;
class PowerupsMainControllerCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;
class Transform;

// ---- the settings panel
enum class SettingsOption { SwipeControls, GyroControls, MusicOn, MusicOff, SoundOn, SoundOff };
// Whether the option is what the game does now (swipe or tilt, music, sound).
bool isSettingsOptionSelected(SettingsOption option, const ControllerScriptCS* controls, const SoundManagerCS* sound);
// A radio option acts only when it is not already selected; returns whether it acted.
bool selectSettingsOption(SettingsOption option, bool alreadySelected, ControllerScriptCS* controls, SoundManagerCS* sound);

// ---- the resume countdown, one physics step at a time
// state 1 starts it at `now` truncated to whole seconds; state 2 shows
// 4 - elapsed rounded half to even until 3 s have passed, then resets both
// fields to 0 and reports Finished.
enum class CountdownStep { Idle, Started, Counting, Finished };
CountdownStep stepResumeCountdown(int& state, int& startTime, float now, int& shownNumber);
int countdownNumber(float elapsed);

// ---- the HUD
// A notice is due when the distance, rounded half to even, is a whole
// multiple of the interval and the distance is not 0.
bool distanceNoticeDue(float distance, float interval);
// The distance notice's text: the distance rounded half to even.
std::string distanceNoticeText(float distance);
// One score sample's counts for missions and achievements (Score by the
// gain, then Distance once), as both HUD twins report them.
void reportScoreGain(MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements, int gain);
void reportDistanceSample(MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements);

// One statistics step of either HUD: every 0.1 s of game time a score
// sample adds the whole metres run since the last one to the score and
// reports them; the distance is read from the player every step.
struct HudDistances {
  float& fPreviousDistance;
  float& fCurrentDistance;
  float& fCurrentTime;
  float& fPreviousTime;
};
void stepHudStats(HudDistances d, float now, InGameScriptCS* game, const ControllerScriptCS* player,
                  MissionsControllerCS* missions, GlobalAchievementControllerCS* achievements);
// The distance notice's grow-in, one physics step: its scale eases toward
// (1.79, 1.79, 1); true once it is big enough to be hidden again.
bool growDistanceNotice(Transform& notice, float fixedStep);
// The mission notice, one physics step: state 0 eases the height toward
// `dropTo` until it passes `dropDone`, state 1 back toward `restAt` until
// it passes `restDone`, then state 2. Returns the new height.
struct MissionNoticePath {
  float dropTo, dropDone, restAt, restDone;
};
float stepMissionNotice(float height, int& state, float fixedStep, const MissionNoticePath& path);

// The two notices as timed sequences, one step per physics step. The
// distance notice: `show` puts it up with its text, it grows in from scale
// 0, `hide` takes it away, and one step later `state` is 0 again. The mission
// notice: the height (world or local, as `local` says) follows the path.
// Each mission notice is numbered (`mine`); a sequence whose number is no
// longer `latest` ends without a move, so a notice that comes while another
// is under way takes it over instead of moving it a second time each step.
Task distanceNoticeSequence(int& state, Transform* notice, float fixedStep, std::function<void()> show,
                            std::function<void()> hide);
Task missionNoticeSequence(int& state, const int& latest, int mine, Transform* notice, float fixedStep, bool local,
                           MissionNoticePath path);

// ---- the shop
// Charges the wallet when it holds at least `cost`; returns whether it did.
bool spendCurrency(InGameScriptCS* game, int cost);
// One upgrade level: refused at the level cap or when the wallet is short;
// otherwise the level goes up, the price is charged and the powerup lasts longer.
bool buyPowerupLevel(int& level, int maxLevel, int cost, int powerup, InGameScriptCS* game, PowerupsMainControllerCS* powerups);
// A coin pack: the reward on every purchase, no payment step.
void grantCoinPack(InGameScriptCS* game, int reward);
std::string powerupLevelText(int level);
// "$ 0.99": the price as a short decimal number.
std::string coinPackPriceText(float cost);
// The first failing check of an item's scene values as its log message, or
// null when every value is set.
const char* costumeValuesProblem(bool hasMaterial, bool hasTexture, int cost);
const char* powerupValuesProblem(int upgradeCost, int maxLevel);
const char* utilityValuesProblem(int cost);
const char* coinPackValuesProblem(float cost, int reward);
// Logs the message when there is one; returns whether there was none.
bool logValuesProblem(const char* problem);

}  // namespace gm
