/*
 * Finds the character and its run scripts once, then places the camera in every physics step. The
 * frame update only watches for the energy running out and switches to the death view; fixedUpdate
 * eases distance, heading and pitch, sets the position for the current state, and adds the shake
 * last so the offset lands on the final position.
 */
#include "game/run/camera_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"

namespace gm {

void CameraControllerCS::start() {
  tCamera = &transform();
  if (GameObject* p = world().find("Player")) {
    tPlayer = &p->transform();
    tPlayerMesh = p->transform().find("PlayerRotation/PlayerMesh");
    hInGameScriptCS = p->getComponent<InGameScriptCS>();
    hControllerScriptCS = p->getComponent<ControllerScriptCS>();
  }
  if (!tPlayerMesh || !hInGameScriptCS || !hControllerScriptCS)
    Log::error("CameraControllerCS on \"" + gameObject().path() +
               "\": no \"Player/PlayerRotation/PlayerMesh\" with the run scripts on \"Player\"; the camera stays still");
  Vec3 e = tCamera->localEulerAngles();
  fCameraRotationX = e.x;
  fCameraRotationZ = e.z;
  fCurrentPitch = fCameraRotationX;
  iCameraState = 0;
  fCamShakeImpulse = 0;
}

void CameraControllerCS::update() {
  if (hInGameScriptCS && !hInGameScriptCS->isGamePaused() && hInGameScriptCS->isEnergyZero()) iCameraState = 2;
}

// Turns a vector in the ground plane and drops its height. The camera passes {-1, 0, 0} with
// -theta: theta 0 leaves it as it is, theta 90 gives {0, 0, -1}.
Vec3 CameraControllerCS::rotateAlongY(Vec3 v, float angletoRotate) {
  float a = degToRad(angletoRotate);
  float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, 0, -v.x * s + v.z * c};
}

void CameraControllerCS::setCameraShakeImpulseValue(int iShakeValue) {
  switch (iShakeValue) {
    case 1: fCamShakeImpulse = 1.0f; break;
    case 2: fCamShakeImpulse = 2.0f; break;
    case 3: fCamShakeImpulse = 1.3f; break;
    case 4: fCamShakeImpulse = 1.5f; break;
    case 5: fCamShakeImpulse = 1.3f; break;
    default: break;
  }
}

void CameraControllerCS::fixedUpdate() {
  if (!tPlayerMesh || !hControllerScriptCS) return;
  const float dt = world().time().fixedDeltaTime();
  const float theta = hControllerScriptCS->getCurrentPlayerRotation();

  // The target distance is set further down by the state branches, so a change of state starts to
  // pull the distance one step later.
  fCameraDistance = Lerp(fCameraDistance, fCameraLerpValue, dt * 1.5f);
  fCurrentCamDir = Lerp(fCurrentCamDir, 90 - theta, dt * 4);
  // The death view's tilt is kept from step to step, so it eases all the way
  // down instead of starting again from the scene's pitch every step.
  if (iCameraState == 2) fCurrentPitch = Lerp(fCurrentPitch, 40, dt * 25);
  else fCurrentPitch = fCameraRotationX;
  const Vec3 angles{fCurrentPitch, fCurrentCamDir, fCameraRotationZ};
  tCamera->setLocalEulerAngles(angles, turns_(angles));
  v3CamDirection = rotateAlongY({-1, 0, 0}, -theta);

  const Vec3 m = tPlayerMesh->position();
  if (iCameraState == 1) {
    fCameraLerpValue = 35;
    Vec3 c = tCamera->position();
    c.x = fCameraPositionX + m.x + v3CamDirection.x * fCameraDistance;
    c.y = Lerp(c.y, m.y + fCameraPositionY, dt * 70);
    c.z = Lerp(c.z, m.z + v3CamDirection.z * fCameraDistance, dt * 50);
    tCamera->setPosition(c);
  } else if (iCameraState == 2) {
    fCameraLerpValue = 60;
    Vec3 c = m + v3CamDirection * fCameraDistance;
    c.y += 30;
    tCamera->setPosition(c);
  }

  if (fCamShakeImpulse > 0) {
    Random& r = world().random();
    float r1 = r.range(-fCamShakeImpulse, fCamShakeImpulse);
    float r2 = r.range(-fCamShakeImpulse, fCamShakeImpulse);
    tCamera->setPosition(tCamera->position() + Vec3{0, r1, r2});
    // The amplitude loses 4 * dt of itself per step. With a step of 0.02 that is a factor of 0.92,
    // so an impulse of 1 falls under 0.01 after 56 steps; the cut-off is needed because the decay
    // alone would not reach zero.
    fCamShakeImpulse += dt * fCamShakeImpulse * -4;
    if (fCamShakeImpulse < 0.01f) fCamShakeImpulse = 0;
  }
}

}  // namespace gm
