#include "game/run/player_sensors.h"

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "game/common/component_error.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"

namespace gm {

bool isObstacleContact(const Collider& other, int contactLayerMask) {
  if (other.isTrigger) return false;  // pickups and other sensors
  const int layer = other.gameObject().layer();
  return ((uint32_t(contactLayerMask) >> layer) & 1u) != 0;
}

// --- front sensor -----------------------------------------------------------------

void PlayerFrontColliderScriptCS::describe(FieldSet<PlayerFrontColliderScriptCS>& f) {
  f.field("iContactLayerMask", &PlayerFrontColliderScriptCS::iContactLayerMask);
}

void PlayerFrontColliderScriptCS::start() {
  hPlayerSidesColliderScriptCS = world().findComponent<PlayerSidesColliderScriptCS>("PlayerSidesCollider");
  hInGameScriptCS = world().findComponent<InGameScriptCS>("Player");
  if (!collider()) logComponentError(*this, "no collider on the same object; crashes are not detected");
  if (!hInGameScriptCS) logComponentError(*this, "no InGameScriptCS on \"Player\"");
}

Collider* PlayerFrontColliderScriptCS::collider() const { return gameObject().getComponent<Collider>(); }

void PlayerFrontColliderScriptCS::fixedUpdate() {
  if (iMuteSteps > 0) --iMuteSteps;
}

void PlayerFrontColliderScriptCS::onTriggerEnter(Collider& other) {
  if (!isObstacleContact(other, iContactLayerMask)) return;
  if (iMuteSteps > 0) return;  // a ghost that ended inside an obstacle
  if (hPlayerSidesColliderScriptCS) hPlayerSidesColliderScriptCS->deactivateCollider();
  if (hInGameScriptCS) hInGameScriptCS->collidedWithObstacle();
}

void PlayerFrontColliderScriptCS::activateCollider() {
  Collider* c = collider();
  if (!c || c->enabled()) return;
  c->setEnabled(true);
  // What it overlaps now is reported after the next step as new, though the
  // runner met it while passing through.
  iMuteSteps = 2;
}
void PlayerFrontColliderScriptCS::deactivateCollider() {
  if (Collider* c = collider()) c->setEnabled(false);
  iMuteSteps = 0;
}
bool PlayerFrontColliderScriptCS::isColliderActive() const {
  Collider* c = collider();
  return c && c->enabled();
}

// --- sides sensor -----------------------------------------------------------------

void PlayerSidesColliderScriptCS::describe(FieldSet<PlayerSidesColliderScriptCS>& f) {
  f.field("iContactLayerMask", &PlayerSidesColliderScriptCS::iContactLayerMask);
}

void PlayerSidesColliderScriptCS::start() {
  hInGameScriptCS = world().findComponent<InGameScriptCS>("Player");
  hControllerScriptCS = world().findComponent<ControllerScriptCS>("Player");
  hPlayerFrontColliderScriptCS = world().findComponent<PlayerFrontColliderScriptCS>("PlayerFrontCollider");
  if (!collider()) logComponentError(*this, "no BoxCollider on the same object; stumbles are not detected");
  if (!hInGameScriptCS || !hControllerScriptCS) logComponentError(*this, "no InGameScriptCS or ControllerScriptCS on \"Player\"");
}

BoxCollider* PlayerSidesColliderScriptCS::collider() const { return gameObject().getComponent<BoxCollider>(); }

void PlayerSidesColliderScriptCS::fixedUpdate() {
  if (iMuteSteps > 0) --iMuteSteps;
}

void PlayerSidesColliderScriptCS::onTriggerEnter(Collider& other) {
  if (!isObstacleContact(other, iContactLayerMask)) return;
  if (iMuteSteps > 0) return;  // already touching when switched on
  if (!hInGameScriptCS || hInGameScriptCS->isEnergyZero()) return;
  // Two pieces of one obstacle met in the same step are one stumble, not two.
  const float step = world().time().fixedTime();
  if (step == fLastStumbleStep) return;
  fLastStumbleStep = step;
  if (hPlayerFrontColliderScriptCS) hPlayerFrontColliderScriptCS->deactivateCollider();
  if (hControllerScriptCS) hControllerScriptCS->processStumble();
}

void PlayerSidesColliderScriptCS::activateCollider() {
  BoxCollider* c = collider();
  if (!c || c->enabled()) return;
  c->setEnabled(true);
  // Switched on again, the collider reports everything it overlaps after the
  // next step as new; those contacts began before it came back.
  iMuteSteps = 2;
}

void PlayerSidesColliderScriptCS::deactivateCollider() {
  if (BoxCollider* c = collider()) c->setEnabled(false);
  iMuteSteps = 0;
}

bool PlayerSidesColliderScriptCS::isColliderActive() const {
  BoxCollider* c = collider();
  return c && c->enabled();
}

}  // namespace gm
