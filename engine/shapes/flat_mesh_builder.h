// Collects flat-shaded triangles for the low-poly look: every triangle gets its
// own three vertices carrying its face normal, so edges stay hard. Winding and
// normal always agree: normal = normalised cross(b - a, c - a). On screen (x
// right, y up, looking along +z) a triangle facing the viewer therefore runs
// clockwise, which is the front-face winding the renderer must use.
#pragma once
#include "engine/core/math.h"
#include "engine/core/mesh.h"

namespace gm {

struct ShapeVertex {
  Vec3 position;
  Vec2 uv;
};

class FlatMeshBuilder {
 public:
  // Adds the triangle wound so that its normal points along `facing` (any
  // length); generators pass the outward direction and never fuss over order.
  void triangle(ShapeVertex a, ShapeVertex b, ShapeVertex c, Vec3 facing, Color color);
  // A planar quad a-b-c-d (in order around its edge) as two triangles.
  void quad(ShapeVertex a, ShapeVertex b, ShapeVertex c, ShapeVertex d, Vec3 facing, Color color);
  // Appends another mesh, rotated then moved.
  void append(const Mesh& part, Quat rotation, Vec3 offset);

  Mesh take() { return std::move(mesh_); }

 private:
  void vertex(ShapeVertex v, Vec3 normal, Color color);
  Mesh mesh_;
};

// Rotates then moves every position and normal of the mesh in place.
void transformMesh(Mesh& mesh, Quat rotation, Vec3 offset);

}  // namespace gm
