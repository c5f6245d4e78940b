// The low-poly primitives behind shape recipes, from plain numbers (the recipe
// layer in shape_mesh.h checks the values). Every shape is centred on its own
// origin, flat-shaded, and carries uvs and a colour per vertex. Closed shapes
// have outward normals. Forward is +z, up is +y, right is +x.
#pragma once
#include <vector>

#include "engine/core/math.h"
#include "engine/core/mesh.h"

namespace gm {

enum class ShapeAxis { X, Y, Z };
enum class ShapeFacing { Up, Down, Forward, Back, Right, Left };

struct BoxFaceColors {
  Color right, left, top, bottom, front, back;  // +x, -x, +y, -y, +z, -z
  static BoxFaceColors all(Color c) { return {c, c, c, c, c, c}; }
};

// 12 triangles.
Mesh boxMesh(Vec3 size, const BoxFaceColors& colors);
// A cylinder, cone (topRadius 0) or truncated cone along `axis`; caps are fans
// around their centre: segments triangles per cap, segments (cone) or
// 2 * segments (otherwise) on the side.
Mesh frustumMesh(float bottomRadius, float topRadius, float height, int segments, ShapeAxis axis, Color color);
// A box whose top slopes: full height at the back (+z), zero at the front
// (-z), so something moving forward runs up it. 8 triangles.
Mesh wedgeMesh(Vec3 size, Color color);
// Latitude bands from pole to pole: 2 * segments * (rings - 1) triangles.
Mesh sphereMesh(float radius, int rings, int segments, Color color);
// A single-sided rectangle whose normal points along `facing`; size is
// (width, height) as seen from the front. 2 triangles.
Mesh quadMesh(Vec2 size, ShapeFacing facing, Color color);
// A ribbon through the centre points, level across its width, facing up:
// 2 * (points - 1) triangles. u runs 0 (left) to 1 (right); v is the distance
// along the centre line divided by uvLength. Consecutive points must be apart
// horizontally (the recipe layer checks).
Mesh stripMesh(const std::vector<Vec3>& centre, float width, float uvLength, Color color);

}  // namespace gm
