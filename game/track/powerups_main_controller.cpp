/*
 * Runs the timed powerups from pickup to expiry. Track items report a catch to collectedPowerup,
 * which counts currency or stamps a start time and activates the powerup; fixedUpdate then
 * compares the elapsed time with the duration, updates the meter and deactivates what has run out.
 * The catch radius set here is read back by the currency items, so each change of it must also
 * wake the dozing ones.
 */
#include "game/track/powerups_main_controller.h"

#include "engine/ui/widget.h"

#include "engine/core/world.h"
#include "game/track/track_partners.h"

namespace gm {

namespace {
constexpr const char* kMeterPath = "HUDMainGroup/HUDPUMeter";
constexpr const char* kMeterBarPath = "HUDMainGroup/HUDPUMeter/HUD_PU_Meter_Bar_Parent";
constexpr const char* kWidgetMeterPath = "UI Root (2D)/Camera/Anchor/HUDGroup/PowerupMeter/Progress Bar";
constexpr float kMagnetismExtraRadius = 2300;
constexpr float kMeterShownY = -88.6f;
constexpr float kMeterHiddenY = 1000;
}  // namespace

void PowerupsMainControllerCS::start() {
  tPlayer = &transform();
  iCurrencyUnits = 0;
  fMangetismRadius = 200;
  // The items' waking distances are measured along this transform, the player's own; until this
  // call doze does nothing.
  dozingPickups.watch(world(), transform());
  fMagnetismDefaultRadius = 200;
  // Gives 2, for Magnetism and Ghost. Currency has index 2, so the range checks below turn it away
  // and it has no timer slot.
  iPowerupCount = kPowerUpsCount - 1;
  bPowerupStatus.assign(size_t(iPowerupCount), false);
  fPowerupStartTime.assign(size_t(iPowerupCount), 0.f);
  fPowerupTotalDuration.assign(size_t(iPowerupCount), 10.f);

  GameObject& self = gameObject();
  hInGameScriptCS = self.getComponent<InGameScriptCS>();
  hControllerScriptCS = self.getComponent<ControllerScriptCS>();
  hMissionsControllerCS = self.getComponent<MissionsControllerCS>();
  hGlobalAchievementControllerCS = self.getComponent<GlobalAchievementControllerCS>();
  hSoundManagerCS = world().findComponent<SoundManagerCS>("SoundManager");
  hPlayerFrontColliderScriptCS = world().findComponent<PlayerFrontColliderScriptCS>("PlayerFrontCollider");
  hPlayerSidesColliderScriptCS = world().findComponent<PlayerSidesColliderScriptCS>("PlayerSidesCollider");

  if (hInGameScriptCS && hInGameScriptCS->isCustomMenuEnabled()) {
    if (GameObject* meter = world().find(kMeterPath)) tHUDPUMeter = &meter->transform();
    if (GameObject* bar = world().find(kMeterBarPath)) tHUDPUMeterBar = &bar->transform();
    // The meter starts 100 units below its place in the scene; the first activation sets an
    // absolute height, so this offset does not add up.
    if (tHUDPUMeter) tHUDPUMeter->setPosition(tHUDPUMeter->position() - Vec3{0, 100, 0});
  } else {
    // The slider moves in its panel's own (virtual pixel) frame.
    uisHUDPUMeter = world().findComponent<UISlider>(kWidgetMeterPath);
    if (uisHUDPUMeter) uisHUDPUMeter->transform().setLocalPosition({0, kMeterHiddenY, 0});
  }
}

// Each active powerup keeps its own timer, so Magnetism and Ghost can run side by side and expire
// independently.
void PowerupsMainControllerCS::fixedUpdate() {
  const bool paused = hInGameScriptCS && hInGameScriptCS->isGamePaused();
  const float now = world().time().time();
  for (int i = 0; i < iPowerupCount; ++i) {
    if (!bPowerupStatus[size_t(i)]) continue;
    if (paused) {
      // Paused time does not count against the powerup.
      fPowerupStartTime[size_t(i)] += world().time().deltaTime();
      continue;
    }
    const float elapsed = now - fPowerupStartTime[size_t(i)];
    PowerupHUDVisual(elapsed, fPowerupTotalDuration[size_t(i)]);
    if (elapsed >= fPowerupTotalDuration[size_t(i)]) deactivatePowerup(PowerUps(i));
  }
}

// Currency is counted and leaves early, without touching timers or the meter. Collecting a powerup
// that is already running restarts its full duration instead of adding to it: caught again at 6 s
// of 10, it has 10 s left, not 14.
void PowerupsMainControllerCS::collectedPowerup(PowerUps index) {
  using Missions = MissionsControllerCS::MissionTypes;
  using Achievements = GlobalAchievementControllerCS::GlobalAchievementTypes;
  if (index == PowerUps::Currency) {
    iCurrencyUnits += 1;
    if (hSoundManagerCS) hSoundManagerCS->playSound(PowerupSounds::CurrencyCollection);
    if (hMissionsControllerCS) hMissionsControllerCS->incrementMissionCount(Missions::Currency);
    if (hGlobalAchievementControllerCS) hGlobalAchievementControllerCS->incrementAchievementCount(Achievements::Currency);
    return;
  }
  const int i = int(index);
  if (i < 0 || i >= iPowerupCount) return;
  fPowerupStartTime[size_t(i)] = world().time().time();
  activatePowerUp(index);
  if (hMissionsControllerCS) hMissionsControllerCS->incrementMissionCount(Missions::Powerups);
  if (hGlobalAchievementControllerCS) hGlobalAchievementControllerCS->incrementAchievementCount(Achievements::Powerups);
}

// Applies the effect but does not set the start time; the caller must have stamped it, or the next
// fixedUpdate measures from an old one.
void PowerupsMainControllerCS::activatePowerUp(PowerUps index) {
  const int i = int(index);
  if (i < 0 || i >= iPowerupCount) return;
  if (tHUDPUMeter) {
    Vec3 p = tHUDPUMeter->position();
    tHUDPUMeter->setPosition({p.x, kMeterShownY, p.z});
  } else if (uisHUDPUMeter) {
    uisHUDPUMeter->transform().setLocalPosition({0, 0, 0});
  }
  bPowerupStatus[size_t(i)] = true;
  if (index == PowerUps::Ghost) {
    if (hPlayerFrontColliderScriptCS) hPlayerFrontColliderScriptCS->deactivateCollider();
    if (hPlayerSidesColliderScriptCS) hPlayerSidesColliderScriptCS->deactivateCollider();
  } else if (index == PowerUps::Magnetism) {
    // The items compare this value with a squared distance. The default 200 therefore reaches
    // about 14 units, and 200 + 2300 = 2500 reaches 50.
    fMangetismRadius = fMagnetismDefaultRadius + kMagnetismExtraRadius;
    // An item that has already been near and dozes 100 units away planned to sleep for about 85
    // units of travel, but the wider catch now reaches it after 50.
    dozingPickups.wakeAll();  // their reach changed
  }
}

// Undoes what activatePowerUp did, and does so even if the powerup was not active.
void PowerupsMainControllerCS::deactivatePowerup(PowerUps index) {
  const int i = int(index);
  if (i < 0 || i >= iPowerupCount) return;
  if (tHUDPUMeter) {
    Vec3 p = tHUDPUMeter->position();
    tHUDPUMeter->setPosition({p.x, kMeterHiddenY, p.z});
  } else if (uisHUDPUMeter) {
    uisHUDPUMeter->transform().setLocalPosition({0, kMeterHiddenY, 0});
  }
  bPowerupStatus[size_t(i)] = false;
  if (index == PowerUps::Ghost) {
    if (hPlayerFrontColliderScriptCS) hPlayerFrontColliderScriptCS->activateCollider();
    if (hPlayerSidesColliderScriptCS) hPlayerSidesColliderScriptCS->activateCollider();
  } else if (index == PowerUps::Magnetism) {
    fMangetismRadius = fMagnetismDefaultRadius;
    // A smaller reach would not make any item wake too late; waking them lets each work out a
    // longer doze.
    dozingPickups.wakeAll();
  }
}

// Goes through deactivatePowerup so that the colliders and the catch radius are restored along
// with the flags.
void PowerupsMainControllerCS::deactivateAllPowerups() {
  for (int i = 0; i < iPowerupCount; ++i)
    if (bPowerupStatus[size_t(i)]) deactivatePowerup(PowerUps(i));
}

// The bar shows the share of time left: 2.5 s into 10 s gives 0.75. At zero elapsed time the bar
// keeps its present length.
void PowerupsMainControllerCS::PowerupHUDVisual(float fCurrentTime, float fTotalTime) {
  if (tHUDPUMeterBar) iBarLength = tHUDPUMeterBar->localScale().x;
  if (fCurrentTime > 0 && fTotalTime > 0) {
    iBarLength = (fTotalTime - fCurrentTime) / fTotalTime;
    if (tHUDPUMeterBar) {
      Vec3 s = tHUDPUMeterBar->localScale();
      tHUDPUMeterBar->setLocalScale({iBarLength, s.y, s.z});
    }
    if (uisHUDPUMeter) uisHUDPUMeter->setValue(iBarLength);  // the slider clamps it
  }
}

bool PowerupsMainControllerCS::isPowerupActive() const {
  for (int i = 0; i < iPowerupCount; ++i)
    if (bPowerupStatus[size_t(i)]) return true;
  return false;
}

// Currency gives false, since its index lies past the timed powerups.
bool PowerupsMainControllerCS::isPowerupActive(PowerUps ePUType) const {
  const int i = int(ePUType);
  return i >= 0 && i < iPowerupCount && bPowerupStatus[size_t(i)];
}

// Adds 3 s, so 10 becomes 13. A powerup already running gains the time too, because fixedUpdate
// reads the duration at every step. A later start sets it back to 10.
void PowerupsMainControllerCS::upgradePowerup(int powerupIndex) {
  if (powerupIndex < 0 || powerupIndex >= iPowerupCount) return;
  fPowerupTotalDuration[size_t(powerupIndex)] += 3;
}

}  // namespace gm
