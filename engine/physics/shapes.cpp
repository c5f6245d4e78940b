/*
 * Rays are clipped against a box's three slabs, and overlaps are decided by hunting for a
 * separating axis: both shapes are projected onto each candidate axis, and the first gap found
 * ends the test with false. boxRadius() supplies the box's side of every such projection, and
 * usableAxis() drops cross products too short to trust before they are projected. The ray tests
 * write their out parameters only on a hit.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace gm {

void Aabb::grow(Vec3 p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// Growing by an empty box changes nothing: its inverted infinities lose every comparison.
void Aabb::grow(const Aabb& b) {
  min = {std::min(min.x, b.min.x), std::min(min.y, b.min.y), std::min(min.z, b.min.z)};
  max = {std::max(max.x, b.max.x), std::max(max.y, b.max.y), std::max(max.z, b.max.z)};
}

Vec3 Obb::corner(int i) const {
  return center + axis[0] * (i & 1 ? half.x : -half.x) + axis[1] * (i & 2 ? half.y : -half.y) +
         axis[2] * (i & 4 ? half.z : -half.z);
}

namespace {

float safeInverse(float d) {
  constexpr float kTiny = 1e-20f;
  // signbit() tells -0 from +0, which d < 0 would not; the inverse then stays near 1e20 at most,
  // well inside float's range.
  if (std::fabs(d) < kTiny) d = std::signbit(d) ? -kTiny : kTiny;
  return 1.f / d;
}

float component(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Box radius along an (unnormalised) axis: the half extents projected onto it.
float boxRadius(const Obb& b, Vec3 axis) {
  return b.half.x * std::fabs(dot(b.axis[0], axis)) + b.half.y * std::fabs(dot(b.axis[1], axis)) +
         b.half.z * std::fabs(dot(b.axis[2], axis));
}

// Both sides scale with the axis length, so the axis needs no normalising. The strict comparison
// makes touching an overlap: half extents of 0.5 with centres 1 apart give 1 > 1, not separated.
bool separatedBoxes(const Obb& a, const Obb& b, Vec3 between, Vec3 axis) {
  return std::fabs(dot(between, axis)) > boxRadius(a, axis) + boxRadius(b, axis);
}

// Triangle vertices are relative to the box centre.
bool separatedBoxTriangle(const Obb& box, Vec3 v0, Vec3 v1, Vec3 v2, Vec3 axis) {
  float p0 = dot(v0, axis), p1 = dot(v1, axis), p2 = dot(v2, axis);
  float r = boxRadius(box, axis);
  return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

// Cross axes of nearly parallel directions carry no information and only
// amplify rounding; the face axes already cover those cases.
bool usableAxis(Vec3 axis, float scaleSq) { return axis.sqrMagnitude() > 1e-12f * scaleSq; }

}  // namespace

RaySegment makeRaySegment(Vec3 origin, Vec3 direction, float maxT) {
  return {origin, direction, {safeInverse(direction.x), safeInverse(direction.y), safeInverse(direction.z)}, maxT};
}

// t counts in multiples of direction, so it is a distance only when direction is unit length.
bool rayObb(Vec3 origin, Vec3 direction, float maxT, const Obb& box, float& t, Vec3& normal) {
  Vec3 rel = origin - box.center;
  float tNear = -Aabb::kInf, tFar = maxT;
  int enterAxis = -1;
  float enterSign = 0;
  for (int k = 0; k < 3; ++k) {
    float e = dot(box.axis[k], rel), f = dot(box.axis[k], direction), h = component(box.half, k);
    // Parallel to this slab the ray is within it for its whole length or misses the box; dividing
    // by f would give infinities or NaN.
    if (std::fabs(f) < 1e-12f) {
      if (e < -h || e > h) return false;
      continue;
    }
    // Moving towards +axis the ray enters through the -h face, and the other way round.
    float t0 = (f > 0 ? -h - e : h - e) / f;
    float t1 = (f > 0 ? h - e : -h - e) / f;
    // The box is entered where the last slab is. With h = 1, e = -3 and f = 1, t0 is 2, t1 is 4
    // and the normal points along -axis. On a tie the earlier axis keeps the normal.
    if (t0 > tNear) {
      tNear = t0;
      enterAxis = k;
      enterSign = f > 0 ? -1.f : 1.f;
    }
    // tFar began at maxT, so a box beyond the ray's end fails the same comparison.
    tFar = std::min(tFar, t1);
    if (tNear > tFar) return false;
  }
  // Starting inside (or the box behind the origin) is not a hit.
  if (enterAxis < 0 || tNear < 0) return false;
  t = tNear;
  normal = box.axis[enterAxis] * enterSign;
  return true;
}

bool rayTriangle(Vec3 origin, Vec3 direction, Vec3 a, Vec3 b, Vec3 c, float maxT, float& t) {
  return rayTriangleEdges(origin, direction, a, b - a, c - a, maxT, t);
}

bool obbOverlap(const Obb& a, const Obb& b) {
  Vec3 between = b.center - a.center;
  for (int i = 0; i < 3; ++i) {
    if (separatedBoxes(a, b, between, a.axis[i])) return false;
    if (separatedBoxes(a, b, between, b.axis[i])) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Vec3 axis = cross(a.axis[i], b.axis[j]);
      // The box axes are unit length, hence the scale of 1.
      if (usableAxis(axis, 1.f) && separatedBoxes(a, b, between, axis)) return false;
    }
  return true;
}

bool obbTriangleOverlap(const Obb& box, Vec3 a, Vec3 b, Vec3 c) {
  Vec3 v0 = a - box.center, v1 = b - box.center, v2 = c - box.center;
  Vec3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
  for (const Vec3& axis : box.axis)
    if (separatedBoxTriangle(box, v0, v1, v2, axis)) return false;
  Vec3 n = cross(edges[0], edges[1]);
  // The squared length of n is the edges' squared lengths times the squared sine between them, so
  // the cutoff is relative to the triangle's size. A triangle collapsed to a line skips this axis
  // and is still tested on the others.
  if (usableAxis(n, edges[0].sqrMagnitude() * edges[1].sqrMagnitude()) &&
      separatedBoxTriangle(box, v0, v1, v2, n))
    return false;
  for (const Vec3& boxAxis : box.axis)
    for (const Vec3& e : edges) {
      Vec3 axis = cross(boxAxis, e);
      if (usableAxis(axis, e.sqrMagnitude()) && separatedBoxTriangle(box, v0, v1, v2, axis)) return false;
    }
  return true;
}

}  // namespace gm
