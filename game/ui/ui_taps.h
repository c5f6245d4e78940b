// The small state machines the 3D-text interface shares: a tap acted on
// after release, the back key (Escape on our platforms, key 27 on Android)
// and the camera ray that finds the tapped object.
#pragma once
#include "engine/physics/physics_world.h"

namespace gm {

class Camera;
class Input;

// 0 -> 1 when the pointer goes down, 1 -> 2 when it is released; returns true
// in state 2 (the caller acts and the machine is back at 0).
bool advanceReleaseTap(int& state, const Input& input);
// The same three states on the back key: true when it was pressed and released.
bool advanceBackKey(int& state, const Input& input);
// Casts the ray of `camera` through the pointer; true and `hit` filled on a hit.
bool castTapRay(const Camera* camera, const Input& input, PhysicsWorld* physics, RaycastHit& hit);

inline constexpr const char* kBackKeyName = "escape";

}  // namespace gm
