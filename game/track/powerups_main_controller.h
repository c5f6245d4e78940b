// The timed powerups (Magnetism widens the currency catch, Ghost switches
// the collision sensors off), the run's currency count and the powerup
// meter on the HUD. Timers run in game time and ignore paused time.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/track/pickup_doze_list.h"

namespace gm {

class UISlider;

class InGameScriptCS;
class SoundManagerCS;
class ControllerScriptCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;
class PlayerFrontColliderScriptCS;
class PlayerSidesColliderScriptCS;

class PowerupsMainControllerCS : public Component {
  GM_COMPONENT(PowerupsMainControllerCS)
 public:
  enum class PowerUps { Magnetism = 0, Ghost = 1, Currency = 2 };
  static constexpr int kPowerUpsCount = 3;

  Transform* tPlayer = nullptr;
  int iCurrencyUnits = 0;
  float fMangetismRadius = 200;
  float fMagnetismDefaultRadius = 200;
  int iPowerupCount = kPowerUpsCount - 1;
  std::vector<bool> bPowerupStatus = std::vector<bool>(kPowerUpsCount - 1, false);
  std::vector<float> fPowerupStartTime = std::vector<float>(kPowerUpsCount - 1, 0.f);
  std::vector<float> fPowerupTotalDuration = std::vector<float>(kPowerUpsCount - 1, 10.f);
  InGameScriptCS* hInGameScriptCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  GlobalAchievementControllerCS* hGlobalAchievementControllerCS = nullptr;
  PlayerFrontColliderScriptCS* hPlayerFrontColliderScriptCS = nullptr;
  PlayerSidesColliderScriptCS* hPlayerSidesColliderScriptCS = nullptr;
  Transform* tHUDPUMeter = nullptr;
  Transform* tHUDPUMeterBar = nullptr;
  UISlider* uisHUDPUMeter = nullptr;  // the widget HUD's meter
  float iBarLength = 0;
  PickupDozeList dozingPickups;  // currency items waiting for the player to come near

  void start() override;
  void fixedUpdate() override;

  void collectedPowerup(PowerUps index);
  void activatePowerUp(PowerUps index);
  void deactivatePowerup(PowerUps index);
  void deactivateAllPowerups();
  void PowerupHUDVisual(float fCurrentTime, float fTotalTime);
  bool isPowerupActive() const;
  bool isPowerupActive(PowerUps ePUType) const;
  float getMagnetismRadius() const { return fMangetismRadius; }
  int getCurrencyUnits() const { return iCurrencyUnits; }
  void upgradePowerup(int powerupIndex);
  void upgradePowerup(PowerUps powerupIndex) { upgradePowerup(int(powerupIndex)); }
};

}  // namespace gm
