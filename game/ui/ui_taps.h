// The small pieces the 3D-text interface shares: a tap acted on after
// release, the back key (Escape on our platforms, key 27 on Android), the
// camera ray that finds the tapped object, the button tables a tap is matched
// against and the height a menu is shown or hidden at.
#pragma once
#include <span>
#include <vector>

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
// A pointer over a widget (drawn over the 3D scene) casts nothing.
bool castTapRay(const Camera* camera, const Input& input, PhysicsWorld* physics, RaycastHit& hit);

// `count` slots (the scene's count field), filled from `paths` under `menu`;
// slots past the known paths, or under a missing menu, stay empty.
std::vector<Transform*> buttonArray(Transform* menu, int count, std::span<const char* const> paths);
// Index of `t` in `buttons` (by identity), or -1.
int buttonIndex(const std::vector<Transform*>& buttons, const Transform* t);
// Moves `t` (if any) to world height `height`, keeping x and z.
void setHeight(Transform* t, float height);

inline constexpr const char* kBackKeyName = "escape";

}  // namespace gm
