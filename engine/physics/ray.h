// Rays and the camera's screen-to-world ray. Pure functions: the Camera
// component fills a CameraView and asks here.
#pragma once
#include "engine/core/math.h"

namespace gm {

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 point(float distance) const { return origin + direction * distance; }
};

// What the ray needs of a camera. It looks along its local +z with y up and
// local +x to the screen's right.
struct CameraView {
  Vec3 position;
  Quat rotation;
  bool orthographic = false;
  float fieldOfViewDeg = 60.f;   // vertical, perspective only
  float orthographicSize = 5.f;  // half the view height, orthographic only
  float nearClip = 0.3f;
};

// `pixel` counts from the bottom-left corner of a screenW x screenH screen.
// Perspective rays start at the camera; orthographic rays start on the near
// plane at the pixel's spot and point forward.
Ray screenPointToRay(const CameraView& cam, Vec2 pixel, int screenW, int screenH);

}  // namespace gm
