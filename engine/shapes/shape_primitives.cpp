// The primitive generators; see shape_primitives.h for shapes, sizes and triangle counts.
#include "engine/shapes/shape_primitives.h"

#include <cmath>

#include "engine/shapes/flat_mesh_builder.h"

namespace gm {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// Shapes are generated along +y; other axes are exact quarter turns, so the
// numbers stay clean (y -> x turns about z by -90 degrees, y -> z about x by +90).
Vec3 alongAxis(Vec3 p, ShapeAxis axis) {
  switch (axis) {
    case ShapeAxis::X: return {p.y, -p.x, p.z};
    case ShapeAxis::Z: return {p.x, -p.z, p.y};
    case ShapeAxis::Y: break;
  }
  return p;
}

// Convex solids: a face points away from an interior point, so generators
// pass that direction and never depend on vertex order.
Vec3 awayFrom(Vec3 inside, Vec3 a, Vec3 b, Vec3 c) { return (a + b + c) / 3.f - inside; }

}  // namespace

Mesh boxMesh(Vec3 size, const BoxFaceColors& colors) {
  FlatMeshBuilder b;
  Vec3 h = size * 0.5f;
  // Each face: its outward axis and the directions of right (u) and up (v)
  // for someone looking at it from outside.
  struct Face {
    Vec3 normal, u, v;
    Color color;
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, colors.right},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, colors.left},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, colors.top},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, colors.bottom},
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, colors.front}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, colors.back},
  };
  for (const auto& f : faces) {
    Vec3 centre = scale(f.normal, h), du = scale(f.u, h), dv = scale(f.v, h);
    b.quad({centre - du - dv, {0, 0}}, {centre + du - dv, {1, 0}}, {centre + du + dv, {1, 1}},
           {centre - du + dv, {0, 1}}, f.normal, f.color);
  }
  return b.take();
}

Mesh frustumMesh(float bottomRadius, float topRadius, float height, int segments, ShapeAxis axis, Color color) {
  FlatMeshBuilder b;
  float y0 = -height * 0.5f, y1 = height * 0.5f;
  const Vec3 inside{0, 0, 0};
  auto ring = [&](float r, float y, int i) {
    float a = kTwoPi * float(i % segments) / float(segments);
    return Vec3{r * std::cos(a), y, r * std::sin(a)};
  };
  auto capUv = [&](int i) {
    float a = kTwoPi * float(i % segments) / float(segments);
    return Vec2{0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)};
  };
  auto A = [&](Vec3 p) { return alongAxis(p, axis); };
  for (int i = 0; i < segments; ++i) {
    float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
    Vec3 b0 = A(ring(bottomRadius, y0, i)), b1 = A(ring(bottomRadius, y0, i + 1));
    Vec3 t0 = A(ring(topRadius, y1, i)), t1 = A(ring(topRadius, y1, i + 1));
    if (topRadius > 0) {
      b.quad({b0, {u0, 0}}, {b1, {u1, 0}}, {t1, {u1, 1}}, {t0, {u0, 1}}, awayFrom(inside, b0, b1, t1), color);
      Vec3 top = A({0, y1, 0});
      b.triangle({top, {0.5f, 0.5f}}, {t0, capUv(i)}, {t1, capUv(i + 1)}, A({0, 1, 0}), color);
    } else {
      // A cone: the side triangles meet at the apex.
      b.triangle({b0, {u0, 0}}, {b1, {u1, 0}}, {t0, {(u0 + u1) * 0.5f, 1}}, awayFrom(inside, b0, b1, t0), color);
    }
    if (bottomRadius > 0) {
      Vec3 bottom = A({0, y0, 0});
      b.triangle({bottom, {0.5f, 0.5f}}, {b0, capUv(i)}, {b1, capUv(i + 1)}, A({0, -1, 0}), color);
    }
  }
  return b.take();
}

Mesh wedgeMesh(Vec3 size, Color color) {
  FlatMeshBuilder b;
  Vec3 h = size * 0.5f;
  // Bottom corners: left/right (x), front/back (z); the top edge runs along the back.
  Vec3 lf{-h.x, -h.y, -h.z}, rf{h.x, -h.y, -h.z}, lb{-h.x, -h.y, h.z}, rb{h.x, -h.y, h.z};
  Vec3 lt{-h.x, h.y, h.z}, rt{h.x, h.y, h.z};
  Vec3 inside{0, -h.y / 3.f, h.z / 3.f};  // the centroid of the prism
  b.quad({lf, {0, 0}}, {rf, {1, 0}}, {rb, {1, 1}}, {lb, {0, 1}}, {0, -1, 0}, color);
  b.quad({lb, {0, 0}}, {rb, {1, 0}}, {rt, {1, 1}}, {lt, {0, 1}}, {0, 0, 1}, color);
  b.quad({lf, {0, 0}}, {rf, {1, 0}}, {rt, {1, 1}}, {lt, {0, 1}}, awayFrom(inside, lf, rf, rt), color);
  b.triangle({lf, {0, 0}}, {lb, {1, 0}}, {lt, {1, 1}}, {-1, 0, 0}, color);
  b.triangle({rf, {0, 0}}, {rb, {1, 0}}, {rt, {1, 1}}, {1, 0, 0}, color);
  return b.take();
}

Mesh sphereMesh(float radius, int rings, int segments, Color color) {
  FlatMeshBuilder b;
  const Vec3 inside{0, 0, 0};
  auto point = [&](int ring, int seg) {
    float lat = kPi * float(ring) / float(rings);  // 0 at the top pole
    float lon = kTwoPi * float(seg % segments) / float(segments);
    float r = radius * std::sin(lat);
    return ShapeVertex{{r * std::cos(lon), radius * std::cos(lat), r * std::sin(lon)},
                       {float(seg) / float(segments), 1.f - float(ring) / float(rings)}};
  };
  for (int ring = 0; ring < rings; ++ring) {
    for (int seg = 0; seg < segments; ++seg) {
      ShapeVertex a = point(ring, seg), c = point(ring + 1, seg), d = point(ring + 1, seg + 1);
      if (ring == 0) {
        b.triangle(a, c, d, awayFrom(inside, a.position, c.position, d.position), color);
      } else if (ring == rings - 1) {
        ShapeVertex a1 = point(ring, seg + 1);
        b.triangle(a, a1, c, awayFrom(inside, a.position, a1.position, c.position), color);
      } else {
        ShapeVertex a1 = point(ring, seg + 1);
        b.quad(a, a1, d, c, awayFrom(inside, a.position, a1.position, d.position), color);
      }
    }
  }
  return b.take();
}

Mesh quadMesh(Vec2 size, ShapeFacing facing, Color color) {
  // The normal and the directions of "right" and "up" seen from the front.
  Vec3 n, u, v;
  switch (facing) {
    case ShapeFacing::Up: n = {0, 1, 0}, u = {1, 0, 0}, v = {0, 0, 1}; break;
    case ShapeFacing::Down: n = {0, -1, 0}, u = {1, 0, 0}, v = {0, 0, -1}; break;
    case ShapeFacing::Forward: n = {0, 0, 1}, u = {-1, 0, 0}, v = {0, 1, 0}; break;
    case ShapeFacing::Back: n = {0, 0, -1}, u = {1, 0, 0}, v = {0, 1, 0}; break;
    case ShapeFacing::Right: n = {1, 0, 0}, u = {0, 0, 1}, v = {0, 1, 0}; break;
    case ShapeFacing::Left: n = {-1, 0, 0}, u = {0, 0, -1}, v = {0, 1, 0}; break;
  }
  Vec3 du = u * (size.x * 0.5f), dv = v * (size.y * 0.5f);
  FlatMeshBuilder b;
  b.quad({-du - dv, {0, 0}}, {du - dv, {1, 0}}, {du + dv, {1, 1}}, {-du + dv, {0, 1}}, n, color);
  return b.take();
}

Mesh stripMesh(const std::vector<Vec3>& centre, float width, float uvLength, Color color) {
  FlatMeshBuilder b;
  if (centre.size() < 2) return b.take();
  auto level = [](Vec3 d) { return Vec3{d.x, 0, d.z}; };
  // The sideways direction at each point: across the mean of the segments
  // meeting there, kept level so the ground never tilts sideways.
  std::vector<Vec3> side(centre.size());
  for (size_t i = 0; i < centre.size(); ++i) {
    Vec3 in = i > 0 ? level(centre[i] - centre[i - 1]).normalized() : Vec3{};
    Vec3 out = i + 1 < centre.size() ? level(centre[i + 1] - centre[i]).normalized() : Vec3{};
    Vec3 along = (in + out).normalized();
    if (along.sqrMagnitude() == 0) along = in.sqrMagnitude() > 0 ? in : out;  // a U-turn on the spot
    side[i] = cross(Vec3::up(), along).normalized() * (width * 0.5f);
  }
  float travelled = 0;
  for (size_t i = 0; i + 1 < centre.size(); ++i) {
    float v0 = travelled / uvLength;
    travelled += distance(centre[i], centre[i + 1]);
    float v1 = travelled / uvLength;
    ShapeVertex l0{centre[i] - side[i], {0, v0}}, r0{centre[i] + side[i], {1, v0}};
    ShapeVertex l1{centre[i + 1] - side[i + 1], {0, v1}}, r1{centre[i + 1] + side[i + 1], {1, v1}};
    b.quad(l0, r0, r1, l1, Vec3::up(), color);
  }
  return b.take();
}

}  // namespace gm
