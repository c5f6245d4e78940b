// Matrices for drawing: column-major 4x4 (as GL wants them), object-to-world
// from a transform, and a camera's view and projection.
//
// The engine's cameras look along their local +z with local +x to the screen's
// right and +y up (see engine/ui/camera.h), so the view maps a world point to
// the camera's local frame unchanged and the projection divides by +z. Front
// faces therefore run clockwise on screen (engine/shapes/flat_mesh_builder.h).
#pragma once
#include <array>

#include "engine/core/math.h"

namespace gm {

class Camera;
class Transform;

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[col * 4 + row]

  float& at(int row, int col) { return m[size_t(col * 4 + row)]; }
  float at(int row, int col) const { return m[size_t(col * 4 + row)]; }
  const float* data() const { return m.data(); }

  Mat4 operator*(const Mat4& o) const;
  // (x, y, z, 1) transformed; w is returned separately for projections.
  Vec3 transformPoint(Vec3 p, float* w = nullptr) const;
  // The determinant of the upper 3x3: negative when the matrix mirrors.
  float det3() const;
};

// The 3x3 that carries normals: rotation times inverse scale (transposed
// inverse of rotation * scale), column-major.
using Mat3 = std::array<float, 9>;

// translation * rotation * scale, the engine's own composition (Transform::transformPoint).
Mat4 modelMatrix(Vec3 position, Quat rotation, Vec3 scale);
Mat4 modelMatrix(const Transform& t);
Mat3 normalMatrix(Quat rotation, Vec3 scale);

// World to the camera's local frame (x right, y up, z forward).
Mat4 viewMatrix(Vec3 cameraPosition, Quat cameraRotation);
// Camera frame to clip space; depth -1 at nearClip, +1 at farClip.
Mat4 perspectiveMatrix(float fieldOfViewDeg, float aspect, float nearClip, float farClip);
Mat4 orthographicMatrix(float halfHeight, float aspect, float nearClip, float farClip);

struct CameraMatrices {
  Mat4 view, projection, viewProjection;
};
// For the camera's current transform, settings and viewport aspect.
CameraMatrices cameraMatrices(const Camera& camera);

}  // namespace gm
