#include "render/camera_matrices.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/ui/camera.h"

namespace gm {

namespace {

// A projection is geometry, not a game angle: the true factor, as the camera's ray uses.
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.f;

void setColumn(Mat4& a, int col, Vec3 v) {
  a.at(0, col) = v.x;
  a.at(1, col) = v.y;
  a.at(2, col) = v.z;
}

}  // namespace

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
      r.at(row, col) = s;
    }
  return r;
}

Vec3 Mat4::transformPoint(Vec3 p, float* w) const {
  Vec3 r{at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
         at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
         at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
  if (w) *w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  return r;
}

float Mat4::det3() const {
  return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

Mat4 modelMatrix(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 a;
  // Columns of rotation * scale are the rotated, scaled basis vectors.
  setColumn(a, 0, rotation * Vec3{scale.x, 0, 0});
  setColumn(a, 1, rotation * Vec3{0, scale.y, 0});
  setColumn(a, 2, rotation * Vec3{0, 0, scale.z});
  setColumn(a, 3, position);
  return a;
}

Mat4 modelMatrix(const Transform& t) { return modelMatrix(t.position(), t.rotation(), t.lossyScale()); }

Mat3 normalMatrix(Quat rotation, Vec3 scale) {
  // A flattened axis (scale 0) would make the inverse infinite; keep normals finite.
  auto inv = [](float s) { return std::fabs(s) > 1e-8f ? 1.f / s : 0.f; };
  Vec3 c0 = rotation * Vec3{inv(scale.x), 0, 0};
  Vec3 c1 = rotation * Vec3{0, inv(scale.y), 0};
  Vec3 c2 = rotation * Vec3{0, 0, inv(scale.z)};
  return {c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z};
}

Mat4 viewMatrix(Vec3 position, Quat rotation) {
  // The inverse of a rigid motion: rotate back, then move back.
  Quat inv = rotation.inverse();
  Mat4 a;
  setColumn(a, 0, inv * Vec3{1, 0, 0});
  setColumn(a, 1, inv * Vec3{0, 1, 0});
  setColumn(a, 2, inv * Vec3{0, 0, 1});
  setColumn(a, 3, -(inv * position));
  return a;
}

Mat4 perspectiveMatrix(float fieldOfViewDeg, float aspect, float n, float f) {
  float t = 1.f / std::tan(fieldOfViewDeg * 0.5f * kRadiansPerDegree);
  Mat4 a;
  a.m.fill(0);
  a.at(0, 0) = t / aspect;
  a.at(1, 1) = t;
  a.at(2, 2) = (f + n) / (f - n);
  a.at(2, 3) = -2.f * f * n / (f - n);
  a.at(3, 2) = 1.f;  // w = distance in front of the camera
  return a;
}

Mat4 orthographicMatrix(float halfHeight, float aspect, float n, float f) {
  Mat4 a;
  a.at(0, 0) = 1.f / (halfHeight * aspect);
  a.at(1, 1) = 1.f / halfHeight;
  a.at(2, 2) = 2.f / (f - n);
  a.at(2, 3) = -(f + n) / (f - n);
  return a;
}

CameraMatrices cameraMatrices(const Camera& camera) {
  CameraMatrices c;
  const Transform& t = camera.transform();
  c.view = viewMatrix(t.position(), t.rotation());
  float nearClip = camera.nearClip;
  // A far plane at or before the near one would divide by zero or flip depth.
  float farClip = camera.farClip > nearClip * 1.001f ? camera.farClip : nearClip * 1.001f + 0.01f;
  c.projection = camera.orthographic ? orthographicMatrix(camera.orthographicSize, camera.aspect(), nearClip, farClip)
                                     : perspectiveMatrix(camera.fieldOfView, camera.aspect(), nearClip, farClip);
  c.viewProjection = c.projection * c.view;
  return c;
}

}  // namespace gm
