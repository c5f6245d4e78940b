/*
 * Runs the enemy as a small state machine on the physics step. Each step eases x toward the
 * character's x less fEnemyPosition, then the current state may change that gap, which shows in
 * the next step's position. Up to state 3 the character's z and heading are followed too; from
 * state 4 on they are left to the final turn.
 */
#include "game/run/enemy_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/sound_manager.h"

namespace gm {

void EnemyControllerCS::start() {
  if (GameObject* p = world().find("Player")) {
    tPlayer = &p->transform();
    hInGameScriptCS = p->getComponent<InGameScriptCS>();
    hControllerScriptCS = p->getComponent<ControllerScriptCS>();
  }
  tEnemy = &transform();
  hSoundManagerCS = world().findComponent<SoundManagerCS>("SoundManager");
  if (!tPlayer || !hInGameScriptCS || !hControllerScriptCS)
    Log::error("EnemyControllerCS on \"" + gameObject().path() + "\": no \"Player\" with InGameScriptCS and ControllerScriptCS; the enemy stays still");
}

// A stumble while closing in or chasing returns true and drops to state 0; in other states, even
// falling back, it restarts the chase timer and closes in.
bool EnemyControllerCS::processStumble() {
  if (iEnemyState == 2 || iEnemyState == 3) {
    iEnemyState = 0;
    return true;
  }
  fStumbleStartTime = world().time().time();
  iEnemyState = 2;
  return false;
}

void EnemyControllerCS::fixedUpdate() {
  if (!tPlayer || !hInGameScriptCS || !hControllerScriptCS) return;
  if (hInGameScriptCS->isGamePaused()) return;
  const float dt = world().time().fixedDeltaTime();
  const Vec3 player = tPlayer->position();

  Vec3 p = tEnemy->position();
  p.x = Lerp(p.x, player.x - fEnemyPosition, dt * 10);
  // Height is held while the character is airborne, so the enemy does not rise with a jump.
  if (!hControllerScriptCS->isInAir()) p.y = Lerp(p.y, player.y + fEnemyPositionY, dt * 8);
  if (iEnemyState <= 3) p.z = Lerp(p.z, player.z, dt * 10);
  tEnemy->setPosition(p);
  if (iEnemyState <= 3) {
    Vec3 e = tEnemy->localEulerAngles();
    const Vec3 angles{e.x, -hControllerScriptCS->getCurrentPlayerRotation(), e.z};
    tEnemy->setLocalEulerAngles(angles, turns_(angles));
  }

  switch (iEnemyState) {
    case 1:
      fCosLerp += dt / 10;
      fEnemyPosition = Lerp(fEnemyPosition, fEnemyPositionX + 45, std::cos(fCosLerp) / 1000);
      if (fCosLerp >= 0.7f) {
        fCosLerp = 0;
        iEnemyState = 0;
        if (hSoundManagerCS) hSoundManagerCS->stopSound(EnemySounds::Siren);
      }
      break;
    case 2:
      if (hSoundManagerCS) hSoundManagerCS->playSound(EnemySounds::Siren);
      // From fCosLerp 0 the cosine is near 1, so the first step closes almost the whole gap; 1.5
      // at 0.25 per second then takes 6 seconds.
      fCosLerp += dt * 0.25f;
      fEnemyPosition = Lerp(fEnemyPosition, fEnemyPositionX, std::cos(fCosLerp));
      if (fCosLerp >= 1.5f) {
        fCosLerp = 0;
        iEnemyState = 3;
      }
      break;
    case 3:
      if (std::fmod(world().time().time() - fStumbleStartTime, 60.f) >= fChaseTime) iEnemyState = 1;
      break;
    case 4: {
      Vec3 e = tEnemy->localEulerAngles();
      // Starting at 350 lets the plain numeric blend of state 5 fall 90 degrees to 260; from near
      // 0 it would climb the long way round.
      tEnemy->setLocalEulerAngles({e.x, 350, e.z});
      if (hSoundManagerCS) hSoundManagerCS->playSound(EnemySounds::TiresSqueal);
      iEnemyState = 5;
      break;
    }
    case 5: {
      fEnemyPosition = Lerp(fEnemyPosition, fEnemyPositionX + 20, dt * 50);
      Vec3 q = tEnemy->position();
      q.z = Lerp(q.z, player.z + 20, dt * 10);
      tEnemy->setPosition(q);
      Vec3 e = Lerp(tEnemy->localEulerAngles(), Vec3{0, 260, 0}, dt * 10);
      tEnemy->setLocalEulerAngles(e);
      // The blend only approaches 260, so the turn ends within one degree of it.
      if (tEnemy->localEulerAngles().y <= 261) iEnemyState = 6;
      break;
    }
    case 6:
      if (hSoundManagerCS) hSoundManagerCS->stopSound(EnemySounds::Siren);
      break;
    default:
      break;
  }
}

}  // namespace gm
