/*
 * Compares a pointer release with the button's rectangle in screen pixels. pressed and
 * screenCentre both look up the canvas camera afresh, so a button that was moved or scaled is hit
 * where it stands now.
 */
#include "game/ads/prompt_button.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/camera.h"

namespace gm {

void PromptButton::describe(FieldSet<PromptButton>& f) { f.field("size", &PromptButton::size); }

Camera* PromptButton::canvasCamera() const {
  for (Transform* t = transform().parent(); t; t = t->parent()) {
    // An ancestor's direct children come before the ancestor itself, so a camera beside the
    // button's parent is found, but not one nested deeper.
    for (Transform* c : t->children())
      if (auto* cam = c->gameObject().getComponent<Camera>(); cam && cam->orthographic) return cam;
    if (auto* cam = t->gameObject().getComponent<Camera>(); cam && cam->orthographic) return cam;
  }
  return nullptr;
}

Vec2 PromptButton::screenCentre() const {
  Camera* cam = canvasCamera();
  if (!cam) return {};
  Vec3 p = cam->worldToScreenPoint(transform().position());
  return {p.x, p.y};
}

bool PromptButton::pressed() const {
  if (!gameObject().activeInHierarchy()) return false;
  const Input& in = world().input();
  if (!in.pointerWentUp()) return false;
  Camera* cam = canvasCamera();
  if (!cam) return false;
  // Canvas units per pixel: the camera's view height over the screen's.
  const float unitsPerPixel = 2.f * cam->orthographicSize / std::max(1.f, cam->pixelHeight());
  Vec2 centre = screenCentre();
  Vec2 p = in.pointerPosition();
  Vec3 scale = transform().lossyScale();
  // With orthographicSize 400 on 1600 pixels a pixel is 0.5 units, so a 200 by 80 button reaches
  // 200 pixels sideways and 80 up and down. Without abs a mirrored, negative scale could never be
  // hit.
  float halfW = size.x * std::abs(scale.x) / 2 / unitsPerPixel, halfH = size.y * std::abs(scale.y) / 2 / unitsPerPixel;
  return std::abs(p.x - centre.x) <= halfW && std::abs(p.y - centre.y) <= halfH;
}

}  // namespace gm
