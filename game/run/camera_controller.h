// The follow camera on "Main Camera": behind and above the character mesh,
// turning with the track's heading; still in the main menu, following from
// launchGame on, rising into its death view when the energy runs out, and
// shaking after a hit.
#pragma once
#include "engine/core/object.h"
#include "game/common/euler_turn_cache.h"

namespace gm {

class InGameScriptCS;
class ControllerScriptCS;

class CameraControllerCS : public Component {
  GM_COMPONENT(CameraControllerCS)
 public:
  Transform* tPlayer = nullptr;
  Transform* tCamera = nullptr;
  Transform* tPlayerMesh = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  float fCameraLerpValue = 0;
  float fCameraDistance = 30;
  Vec3 v3CamDirection{};
  float fCurrentCamDir = 90;
  float fCameraRotationX = 0;
  float fCameraRotationZ = 0;
  float fCameraPositionY = 35;
  float fCameraPositionX = -10;
  int iCameraState = 0;  // 0 still (menu), 1 following, 2 death view
  float fCamShakeImpulse = 0;
  // The pitch the camera is given each step: the scene's while following,
  // easing down toward the death view's once the run is over.
  float fCurrentPitch = 0;

  void start() override;
  void update() override;
  void fixedUpdate() override;

  void launchGame() { iCameraState = 1; }
  // 1..5 pick an amplitude; other values leave it as it is.
  void setCameraShakeImpulseValue(int iShakeValue);
  static Vec3 rotateAlongY(Vec3 inputVector, float angletoRotate);

 private:
  EulerTurnCache turns_;  // its angles settle on straights
};

}  // namespace gm
