// The two invisible sensors that travel with the character: a contact in
// front is a crash, a contact on the flanks is a stumble.
//
// The sides sensor's activateCollider switches it on without reporting what
// it already touches, so after a first stumble (or the end of a ghost) the
// next obstacle it meets counts, and a second stumble while the enemy
// chases can end the run.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class Collider;
class BoxCollider;
class InGameScriptCS;
class ControllerScriptCS;
class PlayerSidesColliderScriptCS;

// Whether a contact with `other` is a contact with an obstacle.
bool isObstacleContact(const Collider& other, int contactLayerMask);

class PlayerFrontColliderScriptCS : public Component {
  GM_COMPONENT(PlayerFrontColliderScriptCS)
 public:
  PlayerSidesColliderScriptCS* hPlayerSidesColliderScriptCS = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;

  // Which colliders count as obstacles: solid ones on these layers (every
  // layer but the ground by default); sensors such as pickups never count.
  int iContactLayerMask = ~(1 << 9);

  static void describe(FieldSet<PlayerFrontColliderScriptCS>& f);

  void start() override;
  void fixedUpdate() override;
  void onTriggerEnter(Collider& other) override;

  void activateCollider();
  void deactivateCollider();
  bool isColliderActive() const;

 private:
  Collider* collider() const;
  // Steps after coming back in which contacts are ignored, as on the sides.
  int iMuteSteps = 0;
};

class PlayerSidesColliderScriptCS : public Component {
  GM_COMPONENT(PlayerSidesColliderScriptCS)
 public:
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  PlayerFrontColliderScriptCS* hPlayerFrontColliderScriptCS = nullptr;

  // As on the front sensor.
  int iContactLayerMask = ~(1 << 9);

  static void describe(FieldSet<PlayerSidesColliderScriptCS>& f);

  void start() override;
  void fixedUpdate() override;
  void onTriggerEnter(Collider& other) override;

  // Switches the collider on. Whatever it already overlaps at that moment
  // (the obstacle of the stumble that called it, or one passed through as a
  // ghost) is not reported; anything it meets afterwards is.
  void activateCollider();
  void deactivateCollider();
  bool isColliderActive() const;
  // Steps left in which contacts that began with the activation are ignored.
  int muteStepsLeft() const { return iMuteSteps; }

 private:
  BoxCollider* collider() const;
  int iMuteSteps = 0;
  float fLastStumbleStep = -1;
};

}  // namespace gm
