// The player controller: set-up, the motion of every physics step, the
// actions in both animation modes, and the per-frame input.
#include "game/run/controller_script.h"

#include <cmath>
#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/camera.h"
#include "game/common/component_error.h"
#include "game/run/camera_controller.h"
#include "game/run/enemy_controller.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/run/sound_manager.h"
#include "game/run/swipe_controls.h"
#include "game/track/check_points_main.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/track/patches_randomizer.h"
#include "game/track/pits_main_controller.h"
#include "game/ui/menu_script.h"

namespace gm {

namespace {

constexpr const char* kClipMesh = "PlayerRotation/PlayerMesh/Prisoner";
constexpr const char* kAnimatorMesh = "PlayerRotation/PlayerMesh/Prisoner(MecAnim)";
constexpr const char* kDuckEndTransition = "Base.Slide -> Base.Run";

// The rotation that turns the up axis onto `normal` (identity for a zero normal).
Quat upTo(Vec3 normal) {
  Vec3 n = normal.normalized();
  // A unit normal has squared length 1 and a zero one has 0, so 0.5 tells them apart without
  // depending on rounding.
  if (n.sqrMagnitude() < 0.5f) return Quat{};
  Vec3 up{0, 1, 0};
  float d = dot(up, n);
  // Near-parallel vectors have a cross product close to zero, which gives no usable axis. Pointing
  // the same way needs no turn; pointing the opposite way is a half turn about x, since a
  // horizontal axis serves. Otherwise the normal (1, 0, 0) gives 90 degrees about (0, 0, -1).
  if (d > 0.99999f) return Quat{};
  if (d < -0.99999f) return Quat::axisAngle({1, 0, 0}, 180);
  return Quat::axisAngle(cross(up, n).normalized(), radToDeg(std::acos(d)));
}

}  // namespace

// --- set-up -------------------------------------------------------------------

void ControllerScriptCS::start() {
  // Partners on the player are fetched directly, the others by object name. A missing one stays
  // null; without InGameScriptCS both fixedUpdate and update return before any motion or input.
  World& w = world();
  hPatchesRandomizerCS = gameObject().getComponent<PatchesRandomizerCS>();
  hMissionsControllerCS = gameObject().getComponent<MissionsControllerCS>();
  hGlobalAchievementControllerCS = gameObject().getComponent<GlobalAchievementControllerCS>();
  hPlayerSidesColliderScriptCS = w.findComponent<PlayerSidesColliderScriptCS>("PlayerSidesCollider");
  hPlayerFrontColliderScriptCS = w.findComponent<PlayerFrontColliderScriptCS>("PlayerFrontCollider");
  hSoundManagerCS = w.findComponent<SoundManagerCS>("SoundManager");
  hInGameScriptCS = gameObject().getComponent<InGameScriptCS>();
  hPitsMainControllerCS = gameObject().getComponent<PitsMainControllerCS>();
  hCheckPointsMainCS = gameObject().getComponent<CheckPointsMainCS>();
  hEnemyControllerCS = w.findComponent<EnemyControllerCS>("Enemy");
  hCameraControllerCS = w.findComponent<CameraControllerCS>("Main Camera");
  swipeLogic = gameObject().getComponent<SwipeControlsCS>();
  if (!hInGameScriptCS) logComponentError(*this, "no InGameScriptCS on the same object; the run cannot start");
  if (!swipeLogic) logComponentError(*this, "no SwipeControlsCS on the same object; swipes are ignored");
  if (!hCheckPointsMainCS) logComponentError(*this, "no CheckPointsMainCS on the same object; the player cannot move");

  // The menu and HUD are looked up only for the custom menu, the same condition under which update
  // calls getClicks.
  if (hInGameScriptCS && hInGameScriptCS->isCustomMenuEnabled()) {
    hMenuScriptCS = w.findComponent<MenuScriptCS>("MenuGroup");
    GameObject* hudCamera = w.find("HUDMainGroup/HUDCamera");
    if (!hudCamera) hudCamera = w.find("HUDCamera");
    HUDCamera = hudCamera ? hudCamera->getComponent<Camera>() : nullptr;
    if (GameObject* g = w.find("HUDMainGroup/HUDGroup")) tHUDGroup = &g->transform();
    if (GameObject* p = w.find("HUDMainGroup/HUDGroup/HUDPause")) tPauseButton = &p->transform();
  }

  tPlayer = &transform();
  tPlayerRotation = transform().find("PlayerRotation");
  if (!tPlayerRotation) logComponentError(*this, "no child \"PlayerRotation\"");

  // The mesh that exists decides the animation mode for the whole run, and the clip mesh wins if
  // both are present. Only clip mode plays the idle sequence from here.
  if (Transform* clipMesh = transform().find(kClipMesh)) {
    mecanimEnabled = false;
    aPlayer = clipMesh->gameObject().getComponent<Animation>();
    if (!aPlayer) logComponentError(*this, std::string("\"") + kClipMesh + "\" has no Animation component");
    idleRunning_ = true;
  } else if (Transform* animMesh = transform().find(kAnimatorMesh)) {
    mecanimEnabled = true;
    aPlayerMecAnim = animMesh->gameObject().getComponent<Animator>();
    if (!aPlayerMecAnim) logComponentError(*this, std::string("\"") + kAnimatorMesh + "\" has no Animator component");
    // The rest pose of the mesh, which fixedUpdate writes back in every step.
    v3DefaultPlayerAnimPosition = animMesh->localPosition();
    v3DefaultPlayerAnimRotation = animMesh->localEulerAngles();
  } else {
    logComponentError(*this, std::string("neither \"") + kClipMesh + "\" nor \"" + kAnimatorMesh + "\" exists; the character is not animated");
  }

  tBlobShadowPlane = transform().find("BlobShadowPlane");
  // Falls back to the bare object, so the sensor still follows the player when its script
  // component is absent.
  if (hPlayerSidesColliderScriptCS) tPlayerSidesCollider = &hPlayerSidesColliderScriptCS->transform();
  else if (GameObject* o = w.find("PlayerSidesCollider")) tPlayerSidesCollider = &o->transform();
  if (hPlayerFrontColliderScriptCS) tFrontCollider = &hPlayerFrontColliderScriptCS->transform();
  else if (GameObject* o = w.find("PlayerFrontCollider")) tFrontCollider = &o->transform();
  // v3BNCDefaultScale belongs to the front sensor and v3BFCDefaultScale to the sides sensor.
  // duckPlayer halves these stored sizes and restoreSensorScale puts them back, so they must be
  // read before the first duck.
  if (tFrontCollider) v3BNCDefaultScale = tFrontCollider->localScale();
  if (tPlayerSidesCollider) v3BFCDefaultScale = tPlayerSidesCollider->localScale();

  bInAir = bJumpFlag = bInJump = bDirectionQueueFlag = false;
  fCurrentUpwardVelocity = fCurrentHeight = 0;
  directionQueue = SwipeDirection::Null;
  iLanePosition = 0;
  fPitFallLerpValue = fPitFallForwardSpeed = fPitPositionX = fDeathAnimStartTime = 0;
  fCurrentDistance = fCurrentMileage = 0;
  fCurrentDistanceOnPath = 50;
  // Must be above zero: forwardSpeedStep divides by the walk speed and setRunClipSpeed by the
  // starting one.
  fCurrentWalkSpeed = fStartingWalkSpeed;
  tCurrentAngle = 0;

  if (KeyValueStore* store = w.store()) {
    // A stored choice overrides the default, with 1 meaning swipes and other values meaning tilt.
    // On first use the default is written instead.
    if (store->hasKey("ControlsType")) swipeControlsEnabled = store->getInt("ControlsType") == 1;
    else store->setInt("ControlsType", swipeControlsEnabled ? 1 : 0);
  }

  if (hSoundManagerCS) hSoundManagerCS->stopSound(CharacterSounds::Footsteps);
}

// --- motion (physics step) ------------------------------------------------------

bool ControllerScriptCS::isFallingInPit() const {
  if (hPitsMainControllerCS) return hPitsMainControllerCS->isFallingInPit();
  return false;
}

void ControllerScriptCS::fixedUpdate() {
  if (mecanimEnabled && aPlayerMecAnim) {
    // Cancels any displacement the animations gave the mesh.
    Transform& mesh = aPlayerMecAnim->transform();
    mesh.setLocalPosition(v3DefaultPlayerAnimPosition);
    mesh.setLocalEulerAngles(v3DefaultPlayerAnimRotation);
  }
  // Runs ahead of the pause check, so the character idles even while the run is paused.
  if (idleRunning_) idleSequenceStep();
  if (!hInGameScriptCS || hInGameScriptCS->isGamePaused()) return;

  const float dt = world().time().fixedDeltaTime();
  // The order matters. The speed feeds the move along the track, the move finds the ground and
  // sets bInAir, and the shadow and landing logic read both. takeOff comes last, so a jump starts
  // to rise, and its clip starts, in the following step.
  forwardSpeedStep(dt);
  transformStep(dt);
  setShadow();
  landingAndJumpAnimation();
  takeOff();
  if (fCurrentWalkSpeed < fEndingWalkSpeed) fCurrentWalkSpeed += fCurrentWalkAccleration * dt;
  if (!mecanimEnabled) setRunClipSpeed();
}

void ControllerScriptCS::forwardSpeedStep(float dt) {
  if (isFallingInPit()) {
    // In a pit the runner stops dead once past fPitPositionX. Before that the speed eases from
    // fPitFallForwardSpeed toward 0.01, with the blend factor reaching 1 about 0.29 seconds after
    // the time held in fPitFallLerpValue.
    if (tPlayer->position().x > fPitPositionX) fCurrentForwardSpeed = 0;
    else fCurrentForwardSpeed = Lerp(fPitFallForwardSpeed, 0.01f, (world().time().time() - fPitFallLerpValue) * 3.5f);
    return;
  }
  if (hInGameScriptCS->isEnergyZero()) {
    fCurrentForwardSpeed = 0;
    return;
  }
  fForwardAccleration = bInAir ? 1.f : 2.f;
  // Makes the jump's target speed the walk speed plus 50, whatever the walk speed is: at 100 the
  // factor is 1.5, at 200 it is 1.25.
  fJumpForwardFactor = 1 + 50 / fCurrentWalkSpeed;
  float target = fCurrentWalkSpeed * dt;
  if (bInJump) target *= fJumpForwardFactor;
  fCurrentForwardSpeed = Lerp(fCurrentForwardSpeed, target, dt * fForwardAccleration);
}

void ControllerScriptCS::transformStep(float dt) {
  const float lateral = getLeftRightInput();
  // In swipe mode this is the lane number unchanged. In tilt mode truncation makes a dead zone: an
  // input of 0.9 becomes 0 and 2.25 becomes 2.
  const int s = int(lateral);  // toward zero

  if (hCheckPointsMainCS) {
    // Has to come first: it advances the path, and the angle, direction and midpoint used below
    // are read from the same object afterwards.
    fCurrentDistanceOnPath = hCheckPointsMainCS->SetNextMidPointandRotation(fCurrentDistanceOnPath, fCurrentForwardSpeed);
  }
  float covered = 0;
  if (hPatchesRandomizerCS) covered = hPatchesRandomizerCS->getCoveredDistance();
  fCurrentDistance = fCurrentDistanceOnPath + covered;
  fCurrentMileage = fCurrentDistance / 12;

  if (hCheckPointsMainCS) {
    tCurrentAngle = hCheckPointsMainCS->CurrentAngle;
    CurrentDirection = hCheckPointsMainCS->CurrentDir;
  }
  if (tPlayerRotation) {
    Vec3 e = tPlayerRotation->localEulerAngles();
    const Vec3 angles{e.x, -tCurrentAngle, e.z};
    tPlayerRotation->setLocalEulerAngles(angles, turns_(angles));
  }

  Vec3 p = calculateHorizontalPosition(s);
  PhysicsWorld* physics = world().physics();
  // Probes from 20 above the runner to 100 below. On a miss hitInfo is reset, so the shadow does
  // not keep the tilt of ground that is no longer there.
  bool hit = physics && physics->linecast(p + Vec3{0, 20, 0}, p + Vec3{0, -100, 0}, kGroundMask, hitInfo, SensorHits::Ignore);
  if (!hit) hitInfo = RaycastHit{};
  if (hit && !isFallingInPit()) {
    fContactPointY = hitInfo.point.y;
    fLastGroundY_ = fContactPointY;
  } else {
    // Stands for no ground: far below any height the jump or dive code compares with, so neither
    // can land. fLastGroundY_ keeps the height of the lip for the check further down.
    fContactPointY = -10000;
    if (!bInAir) {
      // Reached when the runner leaves the ground without having jumped. He starts to fall from
      // his present height with no upward speed, and it counts as a pit only if the second probe
      // finds no ground either.
      if (!bInJump && reConfirmPitFalling(p, float(s))) {
        if (hPitsMainControllerCS) hPitsMainControllerCS->setPitValues();
      }
      bInAir = true;
      fCurrentUpwardVelocity = 0;
      fCurrentHeight = tPlayer->position().y;
    } else if (fCurrentUpwardVelocity <= 0 && fCurrentHeight < fLastGroundY_ + 0.6f && !isFallingInPit() &&
               reConfirmPitFalling(p, float(s))) {
      // A jump (or dive) coming down below the lip with no ground under it
      // has come down in the pit.
      if (hPitsMainControllerCS) hPitsMainControllerCS->setPitValues();
    }
  }

  float y;
  if (bInAir) {
    if (bDiveFlag) setCurrentDiveHeight(dt);
    else setCurrentJumpHeight(dt);
    y = fCurrentHeight;
  } else {
    // The runner's origin rides 0.6 above the contact point; the pit check above uses the same 0.6
    // to tell when he has sunk below standing height.
    y = fContactPointY + 0.6f;
  }
  tPlayer->setPosition({p.x, y, p.z});
}

Vec2 ControllerScriptCS::rotateAlongZAxis(Vec2 v, float angletoRotate) {
  float a = degToRad(angletoRotate);
  float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Vec3 ControllerScriptCS::calculateHorizontalPosition(int iStrafeDirection) {
  const float dt = world().time().fixedDeltaTime();
  // The heading turned by 90 degrees in the x-z plane gives the sideways direction: heading (1, 0)
  // gives (0, 1). A zero heading gives a zero vector instead of a division by zero.
  Vec2 n = rotateAlongZAxis({CurrentDirection.x, CurrentDirection.z}, 90);
  float len = n.magnitude();
  n = len > 1e-12f ? n / len : Vec2{};

  if (swipeControlsEnabled) {
    // Lanes -1, 0 and 1; any other value leaves the strafe where it is.
    if (iStrafeDirection >= -1 && iStrafeDirection <= 1) moveStrafeToward(float(iStrafeDirection), fSpeedMultiplier * dt);
    // The lanes lie 16 apart and the sign is flipped. Heading along x from midpoint (100, 0), lane
    // 1 ends at z -16 and lane -1 at z 16.
    fHorizontalDistance = fCurrentStrafePosition * -16;
  } else {
    // The blend grows with the forward speed, so a runner who has stopped does not slide sideways.
    // The target of 40 per unit lies beyond the limit of 20 applied below, so a tilt pushes
    // briskly to the edge.
    fHorizontalDistance = Lerp(fHorizontalDistance, float(-iStrafeDirection) * 40, fCurrentForwardSpeed * 0.05f);
  }
  if (fHorizontalDistance < -20) fHorizontalDistance = -20;
  if (fHorizontalDistance > 20) fHorizontalDistance = 20;

  Vec2 mid{};
  if (hCheckPointsMainCS) mid = hCheckPointsMainCS->Current_MidPoint;
  Vec2 xz = mid + n * fHorizontalDistance;
  float y = tPlayerRotation ? tPlayerRotation->position().y : tPlayer->position().y;
  return {xz.x, y, xz.y};
}

// Moves by at most one step and snaps on arrival, so the lane is not overshot: from 0 to 1 in
// steps of 0.3 the values are 0.3, 0.6, 0.9 and then 1. The return to the run clip happens once,
// on arrival, because a later call finds the lane equal and returns.
void ControllerScriptCS::moveStrafeToward(float lane, float step) {
  if (fCurrentStrafePosition < lane) {
    fCurrentStrafePosition += step;
    if (fCurrentStrafePosition < lane) return;
  } else if (fCurrentStrafePosition > lane) {
    fCurrentStrafePosition -= step;
    if (fCurrentStrafePosition > lane) return;
  } else {
    return;
  }
  fCurrentStrafePosition = lane;
  switchStrafeToSprint();
}

// A second probe, 5 to the side along z, so that a narrow gap under the centre is not taken for a
// pit. Direction 0 counts as positive. True means no ground here either. It overwrites hitInfo, so
// the shadow's tilt in this step comes from this probe.
bool ControllerScriptCS::reConfirmPitFalling(Vec3 p, float iStrafeDirection) {
  const float d = iStrafeDirection >= 0 ? 5.f : -5.f;
  PhysicsWorld* physics = world().physics();
  bool hit = physics && physics->linecast(p + Vec3{1, 20, d}, p + Vec3{0, -100, d}, kGroundMask, hitInfo, SensorHits::Ignore);
  if (!hit) hitInfo = RaycastHit{};
  return !hit;
}

void ControllerScriptCS::setCurrentJumpHeight(float dt) {
  // Gravity is applied to the velocity first, which is then limited to fJumpPush both ways, so a
  // fall is no faster than the take-off. The height moves by velocity * dt / 1.4: with a step of
  // 0.02 the velocity loses 10, and a velocity of 140 then lifts the runner by 2.
  fCurrentUpwardVelocity += -500 * dt;
  if (fCurrentUpwardVelocity < -fJumpPush) fCurrentUpwardVelocity = -fJumpPush;
  if (fCurrentUpwardVelocity > fJumpPush) fCurrentUpwardVelocity = fJumpPush;
  fCurrentHeight += fCurrentUpwardVelocity * (dt / 1.4f);
  if (fCurrentHeight < fContactPointY) {
    fCurrentHeight = fContactPointY;
    bInAir = false;
    bInJump = false;
    if (!bDiveFlag && !hInGameScriptCS->isEnergyZero()) {
      if (mecanimEnabled) {
        setAnimBool("JumpAnim", false);
        setAnimBool("RunAnim", true);
      } else if (aPlayer) {
        aPlayer->crossFade("run", 0.1f);
      }
    }
  }
}

void ControllerScriptCS::setCurrentDiveHeight(float dt) {
  // Four times the gravity of a jump and no 1.4 stretch, so a dive comes down much sooner. In a
  // pit the height ignores the velocity and sinks at a steady 40 per second. Touching the ground
  // turns the dive into a duck.
  fCurrentUpwardVelocity += -2000 * dt;
  if (fCurrentUpwardVelocity < -fJumpPush) fCurrentUpwardVelocity = -fJumpPush;
  if (fCurrentUpwardVelocity > fJumpPush) fCurrentUpwardVelocity = fJumpPush;
  if (isFallingInPit()) {
    fCurrentHeight += -40 * dt;
    if (hInGameScriptCS->isCustomMenuEnabled()) {
      if (hMenuScriptCS) hMenuScriptCS->hideHUDElements();
    }
  } else {
    fCurrentHeight += fCurrentUpwardVelocity * dt;
  }
  if (fCurrentHeight <= fContactPointY) {
    fCurrentHeight = fContactPointY;
    bInAir = false;
    bInJump = false;
    if (mecanimEnabled) setAnimBool("JumpAnim", false);
    duckPlayer();
    bDiveFlag = false;
  }
}

// The shadow lies on the ground: tilted to the ground's normal (its local
// angles as they read once its world rotation is set to face the normal),
// and turned with the runner.
void ControllerScriptCS::setShadow() {
  if (!tBlobShadowPlane) return;
  Vec3 sp = tBlobShadowPlane->position();
  tBlobShadowPlane->setPosition({sp.x, fContactPointY + 0.7f, sp.z});
  const Vec3 se = shadowTilt();
  float yaw = tPlayerRotation ? tPlayerRotation->localEulerAngles().y : 0.f;
  const Vec3 shadowAngles{se.x, yaw, se.z};
  // One rotation for the shadow and both sensors, mostly the runner's own.
  const Quat turn = turns_(shadowAngles);
  tBlobShadowPlane->setLocalEulerAngles(shadowAngles, turn);

  Vec3 pos = tPlayer->position();
  if (tPlayerSidesCollider) {
    tPlayerSidesCollider->setPosition(pos + Vec3{0, 5, 0});
    tPlayerSidesCollider->setLocalEulerAngles(shadowAngles, turn);
  }
  if (tFrontCollider) {
    tFrontCollider->setPosition(pos + Vec3{7, 5, 0});
    tFrontCollider->setLocalEulerAngles(shadowAngles, turn);
  }
}

// What the shadow's local angles read after setRotation(upTo(normal)),
// worked out the same way; the ground's normal and the parent's rotation
// mostly stay the same from step to step, and so does the answer.
Vec3 ControllerScriptCS::shadowTilt() {
  const Transform* parent = tBlobShadowPlane->parent();
  const Quat parentRotation = parent ? parent->rotation() : Quat{};
  const Vec3 normal = hitInfo.normal;
  if (shadowTiltValid_ && sameBits(normal, shadowTiltNormal_) && sameBits(parentRotation, shadowTiltParent_) &&
      shadowTiltHasParent_ == (parent != nullptr))
    return shadowTilt_;
  const Quat world = upTo(normal);
  // Removes the parent's rotation, because the result is applied as local angles while the normal
  // is in world space.
  const Quat local = parent ? parentRotation.inverse() * world : world;
  shadowTilt_ = local.normalized().eulerAngles();
  shadowTiltNormal_ = normal;
  shadowTiltParent_ = parentRotation;
  shadowTiltHasParent_ = parent != nullptr;
  shadowTiltValid_ = true;
  return shadowTilt_;
}

void ControllerScriptCS::landingAndJumpAnimation() {
  // bExecuteLand is raised by takeOff, so the landing sound follows a jump and not a mere run off
  // an edge. Landing also re-arms JumpAnimationFirstTime, which keeps the jump clip from being
  // restarted in every airborne step.
  if (!bInAir && bExecuteLand) {
    if (hSoundManagerCS) hSoundManagerCS->playSound(CharacterSounds::JumpLand);
    bExecuteLand = false;
    JumpAnimationFirstTime = true;
  } else if (bInAir && JumpAnimationFirstTime && bInJump) {
    if (mecanimEnabled) {
      setAnimBool("JumpAnim", true);
    } else if (aPlayer) {
      aPlayer->rewind("jump");
      aPlayer->crossFade("jump", 0.1f);
    }
    JumpAnimationFirstTime = false;
    // A jump out of a duck ends the duck: the sensors take their running size
    // again, or the runner would pass under what it should hit until a later
    // duck ends.
    if (bInDuck) restoreSensorScale();
    bInDuck = false;
  }
}

void ControllerScriptCS::restoreSensorScale() {
  if (tFrontCollider) tFrontCollider->setLocalScale(v3BNCDefaultScale);
  if (tPlayerSidesCollider) tPlayerSidesCollider->setLocalScale(v3BFCDefaultScale);
}

void ControllerScriptCS::takeOff() {
  // Input raises the flag in a rendered frame and this step consumes it, so a press between two
  // physics steps is not lost. The climb starts from the runner's present height.
  if (!bJumpFlag) return;
  bExecuteLand = bInJump = bInAir = true;
  bJumpFlag = false;
  if (mecanimEnabled) {
    setAnimBool("RunAnim", false);
    setAnimBool("DuckAnim", false);
  }
  fCurrentUpwardVelocity = fJumpPush;
  fCurrentHeight = tPlayer->position().y;
  if (hMissionsControllerCS) hMissionsControllerCS->incrementMissionCount(MissionsControllerCS::MissionTypes::Jump);
  if (hGlobalAchievementControllerCS)
    hGlobalAchievementControllerCS->incrementAchievementCount(GlobalAchievementControllerCS::GlobalAchievementTypes::Jump);
}

AnimationState* ControllerScriptCS::clipState(AnimationState*& found, const char* name) const {
  // Looks the clip up once and keeps it in the caller's pointer. A failed search leaves the
  // pointer null and is tried again on the next call.
  if (!found && aPlayer) found = aPlayer->findState(name);
  return found;
}

void ControllerScriptCS::setRunClipSpeed() {
  if (AnimationState* run = clipState(runState_, "run")) {
    // At the starting speed the clip plays at about 0.91. At double that speed the ratio would be
    // 1.82 and is held at 1.2; the lower limit is 0.8.
    float s = (fCurrentWalkSpeed / fStartingWalkSpeed) / 1.1f;
    run->speed = s < 0.8f ? 0.8f : (s > 1.2f ? 1.2f : s);
  }
}

void ControllerScriptCS::setAnimBool(const char* name, bool value) {
  if (aPlayerMecAnim) aPlayerMecAnim->setBool(name, value);
}

// --- actions --------------------------------------------------------------------

void ControllerScriptCS::idleSequenceStep() {
  if (!aPlayer) return;
  // Once neither clip is playing, the pair is started again, which loops the two.
  if (!aPlayer->isPlaying("Idle_1") && !aPlayer->isPlaying("Idle_2")) {
    aPlayer->play("Idle_1");
    aPlayer->playQueued("Idle_2");
  }
}

void ControllerScriptCS::launchGame() {
  // Has to be cleared, or the next physics step would find no idle clip playing and start one over
  // the run.
  idleRunning_ = false;
  if (hEnemyControllerCS) hEnemyControllerCS->launchEnemy();
  if (!mecanimEnabled) {
    togglePlayerAnimation(true);
    setRunClipSpeed();
    if (aPlayer) aPlayer->play("run");
  } else {
    setAnimBool("RunAnim", true);
  }
  if (hSoundManagerCS) hSoundManagerCS->playSound(CharacterSounds::Footsteps);
}

void ControllerScriptCS::togglePlayerAnimation(bool bValue) {
  if (aPlayer) aPlayer->setEnabled(bValue);
}

// Serves both a duck from input and the landing of a dive. The sensors are set to half the stored
// size, not half the current one, so a repeated duck does not shrink them further. endOfDuckCheck,
// or a jump, gives the size back.
void ControllerScriptCS::duckPlayer() {
  bInDuck = true;
  if (hSoundManagerCS) hSoundManagerCS->stopSound(CharacterSounds::Footsteps);
  if (mecanimEnabled) {
    setAnimBool("DuckAnim", true);
  } else if (aPlayer) {
    if (AnimationState* slide = clipState(slideState_, "slide")) slide->speed = 1.4f;
    aPlayer->crossFade("slide", 0.1f);
  }
  if (tFrontCollider) tFrontCollider->setLocalScale(v3BNCDefaultScale / 2);
  if (tPlayerSidesCollider) tPlayerSidesCollider->setLocalScale(v3BFCDefaultScale / 2);
  if (hMissionsControllerCS) hMissionsControllerCS->incrementMissionCount(MissionsControllerCS::MissionTypes::Duck);
  if (hGlobalAchievementControllerCS)
    hGlobalAchievementControllerCS->incrementAchievementCount(GlobalAchievementControllerCS::GlobalAchievementTypes::Duck);
}

bool ControllerScriptCS::isPlayingDuck() const {
  if (hInGameScriptCS && hInGameScriptCS->isEnergyZero()) return false;
  if (mecanimEnabled) return aPlayerMecAnim && aPlayerMecAnim->getBool("DuckAnim");
  const AnimationState* slide = clipState(slideState_, "slide");
  return slide && aPlayer->isPlaying(*slide);
}

bool ControllerScriptCS::endOfDuckCheck() {
  // Clip mode has no transition to ask about, so the duck is over when bInDuck is still set but
  // the slide clip has stopped. The Animator reports the change from slide to run itself.
  bool ended = mecanimEnabled ? (aPlayerMecAnim && aPlayerMecAnim->isTransition(kDuckEndTransition))
                              : (!isPlayingDuck() && bInDuck);
  if (!ended) return false;
  if (hSoundManagerCS) hSoundManagerCS->playSound(CharacterSounds::Footsteps);
  if (tPlayerRotation) {
    Vec3 e = tPlayerRotation->localEulerAngles();
    tPlayerRotation->setLocalEulerAngles({e.x, e.y, 0});
  }
  if (tBlobShadowPlane) {
    Vec3 p = tBlobShadowPlane->localPosition();
    tBlobShadowPlane->setLocalPosition({0, p.y, p.z});
  }
  bInDuck = false;
  restoreSensorScale();
  // With a dive pending the run clip is not started, and the true result makes
  // SwipeMovementControl skip the rest of the frame's input.
  if (bDiveFlag) return true;
  if (mecanimEnabled) {
    setAnimBool("DuckAnim", false);
    setAnimBool("RunAnim", true);
  } else if (aPlayer) {
    aPlayer->crossFadeQueued("run", 0.5f);
  }
  return false;
}

void ControllerScriptCS::strafePlayer(StrafeDirection strafeDirection) {
  const bool right = strafeDirection == StrafeDirection::Strafe_Right;
  // In the air the clip just plays and bInStrafe stays unset, since switchStrafeToSprint does
  // nothing for an airborne runner.
  const bool airborne = isInAir();
  if (mecanimEnabled) {
    setAnimBool(right ? "StrafeRightAnim" : "StrafeLeftAnim", true);
    if (!airborne) bInStrafe = true;
    return;
  }
  const char* clip = right ? "right" : "left";
  if (airborne) {
    if (aPlayer) {
      if (AnimationState* st = aPlayer->findState(clip)) st->speed = 2.0f;
      aPlayer->play(clip);
    }
  } else {
    if (aPlayer) {
      if (aPlayer->isPlaying(clip)) aPlayer->stop(clip);
      if (AnimationState* st = aPlayer->findState(clip)) st->speed = 1.75f;
      aPlayer->crossFade(clip, 0.01f);
    }
    bInStrafe = true;
  }
}

void ControllerScriptCS::switchStrafeToSprint() {
  if ((hInGameScriptCS && hInGameScriptCS->isEnergyZero()) || isInAir()) return;
  if (mecanimEnabled) setAnimBool("RunAnim", true);
  else if (aPlayer) aPlayer->crossFade("run", 0.1f);
  bInStrafe = false;
}

void ControllerScriptCS::processStumble() {
  if (hCameraControllerCS) hCameraControllerCS->setCameraShakeImpulseValue(1);
  // Sends the runner back to the lane he came from: after a bump while moving from 0 to 1 the
  // target is 0 again, and the following physics steps carry him there.
  iLanePosition = iLastLanePosition;
  bool alreadyChasing = hEnemyControllerCS && hEnemyControllerCS->processStumble();
  // The first stumble sets the enemy chasing and re-arms the sensors. One during a chase counts as
  // a full collision. Without an enemy a stumble is handled as a first one.
  if (!alreadyChasing) {
    if (!mecanimEnabled && aPlayer) aPlayer->playQueued("run");
    if (hPlayerFrontColliderScriptCS) hPlayerFrontColliderScriptCS->activateCollider();
    if (hPlayerSidesColliderScriptCS) hPlayerSidesColliderScriptCS->activateCollider();
  } else if (hInGameScriptCS) {
    hInGameScriptCS->collidedWithObstacle();
  }
}

bool ControllerScriptCS::DeathScene() {
  // Clears the airborne state on each call, so the next physics step puts the runner on the ground
  // if there is any.
  bInAir = false;
  if (tPlayerRotation) tPlayerRotation->setLocalEulerAngles({0, 0, 0});
  const float now = world().time().time();
  // Zero marks the first call, which does the one-time work: sound, controls, clips and HUD. Later
  // calls just wait until iDeathAnimEndTime seconds have passed, then open the death menu and
  // return true, which ends that frame's update.
  if (fDeathAnimStartTime == 0) {
    if (hSoundManagerCS) hSoundManagerCS->stopSound(CharacterSounds::Footsteps);
    bControlsEnabled = false;
    if (mecanimEnabled) {
      setAnimBool("DeathAnim", true);
      setAnimBool("RunAnim", false);
    } else if (aPlayer) {
      aPlayer->crossFade("death", 0.1f);
    }
    if (hEnemyControllerCS) hEnemyControllerCS->playDeathAnimation();
    if (hInGameScriptCS->isCustomMenuEnabled()) {
      if (hMenuScriptCS) hMenuScriptCS->hideHUDElements();
    }
    fDeathAnimStartTime = now;
    return false;
  }
  if (now - fDeathAnimStartTime >= float(iDeathAnimEndTime)) {
    hInGameScriptCS->setupDeathMenu();
    return true;
  }
  return false;
}

// --- input (every rendered frame) -------------------------------------------------

void ControllerScriptCS::update() {
  if (!hInGameScriptCS || hInGameScriptCS->isGamePaused()) return;
  if (hInGameScriptCS->isEnergyZero() && DeathScene()) return;
  if (hInGameScriptCS->isCustomMenuEnabled()) getClicks();
  if (mecanimEnabled) {
    // Lowered before the input is read, so a strafe raised in this frame stays up until the next
    // update and then ends.
    setAnimBool("StrafeLeftAnim", false);
    setAnimBool("StrafeRightAnim", false);
  }
  if (bControlsEnabled) SwipeMovementControl();
}

void ControllerScriptCS::laneChange(int step) {
  // Keeps the old lane for processStumble. The limits are the callers' job: they check for lane 1
  // or -1 before calling, which keeps the lane within -1 to 1.
  iLastLanePosition = iLanePosition;
  iLanePosition += step;
  strafePlayer(step > 0 ? StrafeDirection::Strafe_Right : StrafeDirection::Strafe_Left);
}

void ControllerScriptCS::SwipeMovementControl() {
  const Input& in = world().input();

  // Holds a single action that could not start yet: a jump waits for the landing, a duck for the
  // end of the current one. A newer request replaces the waiting one.
  if (bDirectionQueueFlag) {
    if (!bInAir && directionQueue == SwipeDirection::Jump) {
      bJumpFlag = true;
      bDirectionQueueFlag = false;
    } else if (directionQueue == SwipeDirection::Duck && !bInDuck) {
      duckPlayer();
      bDirectionQueueFlag = false;
    }
  }

  if (endOfDuckCheck()) return;

  SwipeDirection d = swipeLogic ? swipeLogic->getSwipeDirection() : SwipeDirection::Null;
  if (d != SwipeDirection::Null) {
    bMouseReleased = false;
    switch (d) {
      case SwipeDirection::Duck:
        if (bInDuck) {
          directionQueue = SwipeDirection::Duck;
          bDirectionQueueFlag = true;
        } else if (bInAir) {
          // A duck in the air becomes a dive: transformStep switches to the faster fall, and the
          // duck itself comes on landing.
          bDiveFlag = true;
        } else {
          duckPlayer();
        }
        break;
      case SwipeDirection::Jump:
        if (!bInAir) {
          bJumpFlag = true;
        } else {
          directionQueue = SwipeDirection::Jump;
          bDirectionQueueFlag = true;
        }
        break;
      case SwipeDirection::Right:
        if (swipeControlsEnabled && iLanePosition != 1) laneChange(+1);
        break;
      case SwipeDirection::Left:
        if (swipeControlsEnabled && iLanePosition != -1) laneChange(-1);
        break;
      case SwipeDirection::Null:
        break;
    }
  }

  if (in.pointerWentUp()) bMouseReleased = true;

  if (in.keyWentDown("w") || in.keyWentDown("up")) {
    if (bInAir) {
      directionQueue = SwipeDirection::Jump;
      bDirectionQueueFlag = true;
    } else {
      bJumpFlag = true;
    }
  } else if (in.keyWentDown("d") || in.keyWentDown("right")) {
    if (iLanePosition != 1) laneChange(+1);
  } else if (in.keyWentDown("a") || in.keyWentDown("left")) {
    if (iLanePosition != -1) laneChange(-1);
  } else if (in.keyWentDown("s") || in.keyWentDown("down")) {
    if (bInDuck) {
      directionQueue = SwipeDirection::Duck;
      bDirectionQueueFlag = true;
    } else if (!bInAir) {
      duckPlayer();
    } else {
      bDiveFlag = true;
    }
  }
}

void ControllerScriptCS::getClicks() {
  const Input& in = world().input();
  // bMouseReleased is cleared by a swipe and set again on release in SwipeMovementControl, which
  // runs after this. The release that ends a swipe therefore still finds it false and is not taken
  // as a click.
  if (!in.pointerWentUp() || !bMouseReleased) return;
  // The swipe detector runs first in the frame: a flick released on the
  // button has already been taken as a swipe.
  if (swipeLogic && swipeLogic->pressMadeSwipe()) return;
  // The pause button reacts only while the HUD group sits at local z 0.
  if (!tHUDGroup || tHUDGroup->localPosition().z != 0) return;
  if (!HUDCamera || !tPauseButton) return;
  // The touch area is a square a sixth of the screen width, centred on the button: on a 480 wide
  // screen a tap up to 40 pixels away on either axis pauses the game.
  const float side = float(in.screenWidth() / 6);
  Vec3 c = HUDCamera->worldToScreenPoint(tPauseButton->position());
  Vec2 p = in.pointerPosition();
  if (std::fabs(p.x - c.x) <= side / 2 && std::fabs(p.y - c.y) <= side / 2) hInGameScriptCS->pauseGame();
}

float ControllerScriptCS::getLeftRightInput() const {
  if (swipeControlsEnabled) return float(iLanePosition);
  const Input& in = world().input();
  // Tilt replaces the lane number. The factor 4.5 works with the truncation in transformStep: a
  // reading of 0.2 gives 0.9 and no move, 0.3 gives 1.35 and counts as 1. Outside plain portrait
  // the sign is reversed.
  float x = in.acceleration().x;
  if (in.orientation() != ScreenOrientation::Portrait) x = -x;
  return x * 4.5f;
}

void ControllerScriptCS::toggleSwipeControls(bool state) {
  swipeControlsEnabled = state;
  if (KeyValueStore* store = world().store()) {
    // Uses the same key and values that start reads, and saves at once so the choice holds for the
    // next launch.
    store->setInt("ControlsType", state ? 1 : 0);
    store->save();
  }
}

}  // namespace gm
