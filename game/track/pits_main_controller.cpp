/*
 * Turns a fall into a steady loss of energy: setPitValues latches the fall and hands its starting
 * time and speed to the player controller, then update takes whole units from the run on each
 * unpaused frame. The latch and the carried fraction are reset in start.
 */
#include "game/track/pits_main_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/track/track_partners.h"

namespace gm {

void PitsMainControllerCS::start() {
  if (GameObject* player = world().find("Player")) tPlayer = &player->transform();
  bPitFallingStart = false;
  fPitEnergyDrainCarry = 0;
  hInGameScriptCS = gameObject().getComponent<InGameScriptCS>();
  hControllerScriptCS = gameObject().getComponent<ControllerScriptCS>();
}

void PitsMainControllerCS::setPitValues() {
  // The player controller asks again while the death scene holds the
  // character on the (missing) ground; the fall began at the first call.
  if (bPitFallingStart) return;
  bPitFallingStart = true;
  if (hControllerScriptCS) {
    hControllerScriptCS->setPitFallLerpValue(world().time().time());
    hControllerScriptCS->setPitFallForwardSpeed(hControllerScriptCS->getCurrentForwardSpeed());
  }
  Log::info("Fell in a Pit");
}

// At 100 per second a frame of 0.016 s gives 1.6, so 1 is taken and 0.6 carried; the next reaches
// 2.2 and gives 2. Zero or negative time adds nothing.
int PitsMainControllerCS::pitEnergyDrain(float deltaTime) {
  fPitEnergyDrainCarry += fPitEnergyDrainPerSecond * (deltaTime > 0 ? deltaTime : 0.f);
  const float whole = std::floor(fPitEnergyDrainCarry);
  fPitEnergyDrainCarry -= whole;
  return int(whole);
}

void PitsMainControllerCS::update() {
  if (!hInGameScriptCS || hInGameScriptCS->isGamePaused() || !bPitFallingStart) return;
  const int drain = pitEnergyDrain(world().time().deltaTime());
  if (drain > 0) hInGameScriptCS->decrementEnergy(drain);
}

}  // namespace gm
