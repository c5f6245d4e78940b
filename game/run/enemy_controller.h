// The chasing enemy: a pursuit car with a siren that follows the character
// along world x and z at a variable gap. It closes in when a run starts and
// after a first stumble, waits, falls back and hides; at the end of a run it
// squeals its tyres and turns across the track.
#pragma once
#include "engine/core/object.h"
#include "game/common/euler_turn_cache.h"

namespace gm {

class InGameScriptCS;
class ControllerScriptCS;
class SoundManagerCS;

class EnemyControllerCS : public Component {
  GM_COMPONENT(EnemyControllerCS)
 public:
  Transform* tEnemy = nullptr;
  Transform* tPlayer = nullptr;
  // 0 hidden, 1 falling back, 2 closing in, 3 chasing, 4 run ended,
  // 5 turning across the track, 6 stopped.
  int iEnemyState = 0;
  float fCosLerp = 0;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;
  float fEnemyPosition = 0;
  float fEnemyPositionX = -5;
  float fEnemyPositionY = 0;
  float fStumbleStartTime = 0;
  float fChaseTime = 5;

  void start() override;
  void fixedUpdate() override;

  void launchEnemy() { iEnemyState = 2; }
  // True when the enemy was already chasing (the stumble is then fatal).
  bool processStumble();
  void playDeathAnimation() { iEnemyState = 4; }
  bool isEnemyActive() const { return iEnemyState == 2 || iEnemyState == 3; }
  void hideEnemy() { iEnemyState = 1; }

 private:
  EulerTurnCache turns_;  // its heading changes only on bends
};

}  // namespace gm
