// The shapes colliders are made of (axis-aligned and oriented boxes,
// triangles) and the exact tests between them: ray casts and overlaps by
// separating axes. Pure functions on plain values; no allocation.
#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/math.h"

namespace gm {

struct Aabb {
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  // Default: empty (inverted), so growing it by the first point gives that point.
  Vec3 min{kInf, kInf, kInf};
  Vec3 max{-kInf, -kInf, -kInf};

  bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  void grow(Vec3 p);
  void grow(const Aabb& b);
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extent() const { return max - min; }
  bool overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// An oriented box: unit axes, half extents along them (never negative).
struct Obb {
  Vec3 center;
  Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 half{0.5f, 0.5f, 0.5f};

  Aabb bounds() const { return Aabb{center - halfExtent(), center + halfExtent()}; }
  // Half the bounds' size: the box's axes projected onto each world axis.
  // Inline: moving sensors work it out every step.
  Vec3 halfExtent() const {
    return {half.x * std::fabs(axis[0].x) + half.y * std::fabs(axis[1].x) + half.z * std::fabs(axis[2].x),
            half.x * std::fabs(axis[0].y) + half.y * std::fabs(axis[1].y) + half.z * std::fabs(axis[2].y),
            half.x * std::fabs(axis[0].z) + half.y * std::fabs(axis[1].z) + half.z * std::fabs(axis[2].z)};
  }
  // Corner i (0..7): bit 0 picks +x, bit 1 +y, bit 2 +z.
  Vec3 corner(int i) const;
};

// A ray prepared for slab tests. Zero direction components are replaced by a
// tiny value of the same sign so straight-down rays never multiply 0 by inf.
struct RaySegment {
  Vec3 origin;
  Vec3 direction;
  Vec3 inverseDirection;
  float maxT;
};
RaySegment makeRaySegment(Vec3 origin, Vec3 direction, float maxT);

// Entry parameter of the ray into the box, clamped to [0, maxT]; false when it misses.
// Inline: the tree walks of the ground casts call it a dozen times a cast.
inline bool rayAabb(const RaySegment& r, const Aabb& b, float& tEnter) {
  if (b.empty()) return false;
  const float ax = (b.min.x - r.origin.x) * r.inverseDirection.x, bx = (b.max.x - r.origin.x) * r.inverseDirection.x;
  const float ay = (b.min.y - r.origin.y) * r.inverseDirection.y, by = (b.max.y - r.origin.y) * r.inverseDirection.y;
  const float az = (b.min.z - r.origin.z) * r.inverseDirection.z, bz = (b.max.z - r.origin.z) * r.inverseDirection.z;
  const float t0 = std::max({std::min(ax, bx), std::min(ay, by), std::min(az, bz), 0.f});
  const float t1 = std::min({std::max(ax, bx), std::max(ay, by), std::max(az, bz), r.maxT});
  if (t0 > t1) return false;
  tEnter = t0;
  return true;
}

// A ray starting inside the box does not hit it (the box is solid, not a shell).
bool rayObb(Vec3 origin, Vec3 direction, float maxT, const Obb& box, float& t, Vec3& normal);

// Two-sided; t in [0, maxT]. The direction need not be unit length.
bool rayTriangle(Vec3 origin, Vec3 direction, Vec3 a, Vec3 b, Vec3 c, float maxT, float& t);

// rayTriangle for a triangle kept as a corner and its edges from it
// (e1 = b - a, e2 = c - a), as the mesh trees keep theirs: the same
// arithmetic, so the same answer to the last bit. Inline, for their walks.
inline bool rayTriangleEdges(Vec3 origin, Vec3 direction, Vec3 a, Vec3 e1, Vec3 e2, float maxT, float& t) {
  // Moller-Trumbore; a small tolerance on the barycentrics keeps rays from
  // slipping through the shared edge of two neighbouring triangles.
  constexpr float kEdgeSlack = 1e-6f;
  Vec3 p = cross(direction, e2);
  float det = dot(e1, p);
  if (std::fabs(det) < 1e-30f) return false;
  float inv = 1.f / det;
  Vec3 s = origin - a;
  float u = dot(s, p) * inv;
  if (u < -kEdgeSlack || u > 1.f + kEdgeSlack) return false;
  Vec3 q = cross(s, e1);
  float v = dot(direction, q) * inv;
  if (v < -kEdgeSlack || u + v > 1.f + kEdgeSlack) return false;
  float hit = dot(e2, q) * inv;
  if (hit < 0 || hit > maxT) return false;
  t = hit;
  return true;
}

// Touching counts as overlapping.
bool obbOverlap(const Obb& a, const Obb& b);
bool obbTriangleOverlap(const Obb& box, Vec3 a, Vec3 b, Vec3 c);

}  // namespace gm
