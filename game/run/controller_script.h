// The player controller. Every physics step it advances the character along
// the path of the current track patch, offsets it into its lane, sets its
// height from the ground (or its jump, fall or dive), grows the running
// speed and places the shadow and the two collision sensors. It also carries
// the character's actions (run, duck, strafe, stumble, death) in both
// animation modes, and reads swipes and keys once per rendered frame.
//
// Sections of controller_script.cpp: set-up; motion (physics step); actions
// (run start, idle, duck, strafe, stumble, death); input (frame pass).
#pragma once
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"
#include "game/common/euler_turn_cache.h"
#include "game/common/swipe_direction.h"

namespace gm {

class Animation;
class AnimationState;
class Animator;
class Camera;
class PatchesRandomizerCS;
class CheckPointsMainCS;
class InGameScriptCS;
class PitsMainControllerCS;
class SoundManagerCS;
class CameraControllerCS;
class EnemyControllerCS;
class MenuScriptCS;
class MissionsControllerCS;
class GlobalAchievementControllerCS;
class PlayerFrontColliderScriptCS;
class PlayerSidesColliderScriptCS;
class SwipeControlsCS;

enum class StrafeDirection { Strafe_Left = 0, Strafe_Right = 1 };

class ControllerScriptCS : public Component {
  GM_COMPONENT(ControllerScriptCS)
 public:
  // The ground layer of every walkable patch surface, and its cast mask.
  static constexpr int kGroundLayer = 9;
  static constexpr uint32_t kGroundMask = 1u << kGroundLayer;  // 512

  Transform* tPlayer = nullptr;
  Transform* tPlayerRotation = nullptr;
  Animation* aPlayer = nullptr;
  Animator* aPlayerMecAnim = nullptr;
  bool mecanimEnabled = false;
  Vec3 v3DefaultPlayerAnimPosition{};
  Vec3 v3DefaultPlayerAnimRotation{};
  Transform* tPlayerSidesCollider = nullptr;
  Transform* tFrontCollider = nullptr;
  Vec3 v3BNCDefaultScale{1, 1, 1};
  Vec3 v3BFCDefaultScale{1, 1, 1};
  float fCurrentWalkSpeed = 150;
  float tCurrentAngle = 0;
  float fJumpForwardFactor = 0;
  float fCurrentUpwardVelocity = 0;
  float fCurrentHeight = 0;
  float fContactPointY = 0;
  bool bInAir = false;
  bool bJumpFlag = false;
  bool bInJump = false;
  bool bDiveFlag = false;
  bool bExecuteLand = false;
  bool bInStrafe = false;
  bool bInDuck = false;
  float fForwardAccleration = 0;
  Transform* tBlobShadowPlane = nullptr;
  Vec3 CurrentDirection{};
  PatchesRandomizerCS* hPatchesRandomizerCS = nullptr;
  CheckPointsMainCS* hCheckPointsMainCS = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  PitsMainControllerCS* hPitsMainControllerCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;
  CameraControllerCS* hCameraControllerCS = nullptr;
  EnemyControllerCS* hEnemyControllerCS = nullptr;
  MenuScriptCS* hMenuScriptCS = nullptr;
  MissionsControllerCS* hMissionsControllerCS = nullptr;
  GlobalAchievementControllerCS* hGlobalAchievementControllerCS = nullptr;
  PlayerFrontColliderScriptCS* hPlayerFrontColliderScriptCS = nullptr;
  PlayerSidesColliderScriptCS* hPlayerSidesColliderScriptCS = nullptr;
  RaycastHit hitInfo{};
  float fHorizontalDistance = 0;
  float fCurrentForwardSpeed = 0.5f;
  float fCurrentDistance = 0;
  float fCurrentMileage = 0;
  float fPitFallLerpValue = 0;
  float fPitFallForwardSpeed = 0;
  float fPitPositionX = 0;
  float fDeathAnimStartTime = 0;
  int iDeathAnimEndTime = 3;
  bool JumpAnimationFirstTime = true;
  Camera* HUDCamera = nullptr;
  Transform* tPauseButton = nullptr;
  Transform* tHUDGroup = nullptr;
  SwipeControlsCS* swipeLogic = nullptr;
  int iLanePosition = 0;
  int iLastLanePosition = 0;
  bool bMouseReleased = true;
  bool bControlsEnabled = true;
  SwipeDirection directionQueue = SwipeDirection::Null;
  bool bDirectionQueueFlag = false;
  float fStartingWalkSpeed = 150;
  float fEndingWalkSpeed = 230;
  float fCurrentWalkAccleration = 0.5f;
  float fJumpPush = 185;
  float fCurrentDistanceOnPath = 50;
  bool swipeControlsEnabled = true;
  float fCurrentStrafePosition = 0;
  float fSpeedMultiplier = 5;

  void start() override;
  void fixedUpdate() override;
  void update() override;

  // --- queries (motion) ----------------------------------------------------
  float getCurrentMileage() const { return fCurrentMileage; }
  float getCurrentForwardSpeed() const { return fCurrentForwardSpeed; }
  int getCurrentLane() const { return iLanePosition; }
  float getCurrentWalkSpeed() const { return fCurrentWalkSpeed; }
  float getCurrentPlayerRotation() const { return tCurrentAngle; }
  void setCurrentDistanceOnPath(float iValue) { fCurrentDistanceOnPath = iValue; }
  void setPitFallLerpValue(float iValue) { fPitFallLerpValue = iValue; }
  void setPitFallForwardSpeed(float iValue) { fPitFallForwardSpeed = iValue; }
  bool isMechAnimEnabled() const { return mecanimEnabled; }
  bool isInAir() const { return bInAir || bJumpFlag || bInJump || bDiveFlag; }

  // --- actions ---------------------------------------------------------------
  void launchGame();
  void togglePlayerAnimation(bool bValue);
  void duckPlayer();
  bool isPlayingDuck() const;
  void strafePlayer(StrafeDirection strafeDirection);
  void switchStrafeToSprint();
  void processStumble();
  bool DeathScene();

  // --- input -----------------------------------------------------------------
  void getClicks();
  void SwipeMovementControl();
  float getLeftRightInput() const;
  void toggleSwipeControls(bool state);
  bool isSwipeControlEnabled() const { return swipeControlsEnabled; }

  // Helpers of the motion, public for tests.
  Vec3 calculateHorizontalPosition(int iStrafeDirection);
  static Vec2 rotateAlongZAxis(Vec2 v, float angletoRotate);
  bool reConfirmPitFalling(Vec3 Desired_Horinzontal_Pos, float iStrafeDirection);

 private:
  void forwardSpeedStep(float dt);
  // Moves the strafe position `step` toward `lane`; arriving ends the strafe.
  void moveStrafeToward(float lane, float step);
  void transformStep(float dt);
  void setCurrentJumpHeight(float dt);
  void setCurrentDiveHeight(float dt);
  void setShadow();
  Vec3 shadowTilt();
  void landingAndJumpAnimation();
  void takeOff();
  void idleSequenceStep();
  // End of a duck; returns true when the rest of this frame's input is skipped.
  bool endOfDuckCheck();
  void restoreSensorScale();
  void laneChange(int step);
  void setRunClipSpeed();
  bool isFallingInPit() const;
  void setAnimBool(const char* name, bool value);

  bool idleRunning_ = false;
  float fLastGroundY_ = 0;  // the ground height last found under the runner
  // shadowTilt()'s last answer and what it was worked out from.
  bool shadowTiltValid_ = false, shadowTiltHasParent_ = false;
  Vec3 shadowTiltNormal_{}, shadowTilt_{};
  Quat shadowTiltParent_{};
  EulerTurnCache turns_;  // the runner's heading, shared by the shadow and the sensors
  // The clips asked about every step and frame, found once: a state lives as
  // long as its Animation. A clip not there yet is looked for again.
  AnimationState* clipState(AnimationState*& found, const char* name) const;
  mutable AnimationState* runState_ = nullptr;
  mutable AnimationState* slideState_ = nullptr;
};

}  // namespace gm
