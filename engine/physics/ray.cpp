#include "engine/physics/ray.h"

namespace gm {

Ray screenPointToRay(const CameraView& cam, Vec2 pixel, int screenW, int screenH) {
  // A zero-sized screen (a minimised window) still gets a sane ray.
  const float w = screenW > 0 ? float(screenW) : 1.f;
  const float h = screenH > 0 ? float(screenH) : 1.f;
  const float aspect = w / h;
  // -1..1 across the screen, 0 at the centre.
  const float nx = pixel.x / w * 2.f - 1.f;
  const float ny = pixel.y / h * 2.f - 1.f;
  const Vec3 forward = cam.rotation * Vec3{0, 0, 1};
  if (cam.orthographic) {
    Vec3 offset{nx * cam.orthographicSize * aspect, ny * cam.orthographicSize, cam.nearClip};
    return {cam.position + cam.rotation * offset, forward};
  }
  // A projection is geometry, like the quaternion maths, so it takes the true
  // degree factor and not the 57.3 game helper.
  constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.f;
  const float tanHalf = std::tan(cam.fieldOfViewDeg * 0.5f * kRadiansPerDegree);
  Vec3 local{nx * tanHalf * aspect, ny * tanHalf, 1.f};
  return {cam.position, (cam.rotation * local).normalized()};
}

}  // namespace gm
