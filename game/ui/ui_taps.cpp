/*
 * Turns pointer and key state into taps the 3D-text menus can act on. A caller keeps an int of
 * state and polls advanceReleaseTap() or advanceBackKey() on each pass. When a tap is reported,
 * castTapRay() finds the object under the pointer and buttonIndex() matches it against a table
 * made by buttonArray().
 */
#include "game/ui/ui_taps.h"

#include <limits>

#include "engine/input/input.h"
#include "engine/ui/camera.h"
#include "engine/ui/widget_draw_list.h"

namespace gm {

bool advanceReleaseTap(int& state, const Input& input) {
  if (state == 0) {
    if (input.pointerWentDown()) state = 1;
  } else if (state == 1) {
    // Released: the up event, or a pointer no longer held (a press and
    // release within one frame).
    if (input.pointerWentUp() || !input.pointerHeld()) state = 2;
  } else {
    // Reported on the call after the release was seen, so a tap takes at least three calls.
    state = 0;
    return true;
  }
  return false;
}

bool advanceBackKey(int& state, const Input& input) {
  if (state == 0) {
    if (input.keyWentDown(kBackKeyName)) state = 1;
  } else if (state == 1) {
    if (input.keyWentUp(kBackKeyName) || !input.key(kBackKeyName)) state = 2;
  } else {
    state = 0;
    return true;
  }
  return false;
}

bool castTapRay(const Camera* camera, const Input& input, PhysicsWorld* physics, RaycastHit& hit) {
  if (!camera || !physics) return false;
  // A widget drawn over the 3D menus (an ad prompt) has the tap.
  if (widgetShownAt(camera->world(), input.pointerPosition())) return false;
  Ray ray = camera->screenPointToRay(input.pointerPosition());
  return physics->raycast(ray, std::numeric_limits<float>::infinity(), kAllLayers, hit);
}

std::vector<Transform*> buttonArray(Transform* menu, int count, std::span<const char* const> paths) {
  // A negative count gives an empty table; cast to size_t unchecked it would become huge.
  std::vector<Transform*> out(size_t(count > 0 ? count : 0), nullptr);
  for (size_t i = 0; i < out.size() && i < paths.size(); ++i) out[i] = menu ? menu->find(paths[i]) : nullptr;
  return out;
}

// Empty slots are skipped, so a null `t` gives -1.
int buttonIndex(const std::vector<Transform*>& buttons, const Transform* t) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] && buttons[i] == t) return int(i);
  return -1;
}

void setHeight(Transform* t, float height) {
  if (!t) return;
  Vec3 p = t->position();
  p.y = height;
  t->setPosition(p);
}

}  // namespace gm
