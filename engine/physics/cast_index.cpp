// Casts that only ask whether anything is hit, such as whether there is
// ground under a point. They look only at the colliders whose x extent meets
// the segment's, found in an index of the mask's colliders sorted by x, so
// far colliders (parked pieces, the rest of the track) cost nothing, and
// they stop at the first collider hit. Each candidate is tested exactly as
// raycast() tests it, or found surely hit by that test first, so the answer
// is always linecast()'s.
#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace gm {

void PhysicsWorld::buildCastIndex(uint32_t layerMask) {
  castIndex_.clear();
  castIndexLong_.clear();
  // Room for every proxy in either list, whichever way they divide as
  // colliders come and go: it grows only when the proxies' own list does.
  castIndex_.reserve(proxies_.capacity());
  castIndexLong_.reserve(proxies_.capacity());
  castIndexMaxLength_ = 0;
  for (const Proxy& p : proxies_) {
    if (!(p.layerBit & layerMask)) continue;
    const float length = p.bounds.max.x - p.bounds.min.x;
    if (length > kLongProxy || !std::isfinite(length)) {
      castIndexLong_.push_back({p.bounds.min.x, p.bounds.max.x, p.collider});
    } else {
      castIndex_.push_back({p.bounds.min.x, p.collider});
      castIndexMaxLength_ = std::max(castIndexMaxLength_, length);
    }
  }
  std::sort(castIndex_.begin(), castIndex_.end(), [](const CastIndexEntry& a, const CastIndexEntry& b) { return a.minX < b.minX; });
  castIndexMask_ = layerMask;
  castIndexValid_ = true;
}

bool PhysicsWorld::linecastAny(Vec3 from, Vec3 to, uint32_t layerMask, SensorHits sensors) {
  CastHint none;
  return linecastAny(from, to, layerMask, sensors, none);
}

bool PhysicsWorld::linecastAny(Vec3 from, Vec3 to, uint32_t layerMask, SensorHits sensors, CastHint& hint) {
  // linecast()'s ray, with the same arithmetic; the ground checks cast
  // the same segment over and over from one place after another.
  const Vec3 d = to - from;
  if (!(lastCastShape_.valid && sameBits(d, lastCastShape_.d))) {
    const float length = d.magnitude();
    if (!(length > 0)) return false;
    const Vec3 direction = d / length;
    const float unit = direction.magnitude();
    if (!(unit > 1e-12f)) return false;
    const RaySegment shape = makeRaySegment({}, direction / unit, length);
    lastCastShape_ = {true, d, shape.direction, shape.inverseDirection, length};
  }
  const Vec3 dir = lastCastShape_.direction;
  const RaySegment ray{from, dir, lastCastShape_.inverseDirection, lastCastShape_.length};

  readLayersIfChanged();
  if (!castIndexValid_ || castIndexMask_ != layerMask) buildCastIndex(layerMask);

  auto hits = [&](Collider& c) {
    Proxy& p = proxies_[c.proxy_];
    if (!(p.layerBit & layerMask)) return false;
    if (sensors == SensorHits::Ignore && c.isTrigger) return false;
    if (c.refresh()) p.bounds = c.bounds_;
    const float ax = (p.bounds.min.x - ray.origin.x) * ray.inverseDirection.x;
    const float bx = (p.bounds.max.x - ray.origin.x) * ray.inverseDirection.x;
    if ((ax > ray.maxT && bx > ray.maxT) || (ax < 0.f && bx < 0.f)) return false;
    float tEnter, distance;
    Vec3 normal;
    if (!rayAabb(ray, p.bounds, tEnter)) return false;
    // Most ground casts go straight down well inside a triangle: answered
    // without the tree walk, and only where the walk surely hits.
    if (c.shape() == Collider::Shape::Mesh && static_cast<const MeshCollider&>(c).surelyHit(from, dir, ray.maxT)) return true;
    return c.raycastWorldShape(from, dir, ray.maxT, distance, normal);
  };

  auto hit = [&](Collider& c) {
    hint = {c.proxy_, &c};
    return true;
  };
  // The list entry says whether the hint's collider is still registered
  // there; another one at its address is as good a first try.
  if (hint.proxy < proxies_.size() && proxies_[hint.proxy].collider == hint.collider && hits(*proxies_[hint.proxy].collider))
    return true;
  // Moved since the step began: not at their place in the index yet.
  for (size_t k = 0; k < changed_.size(); ++k)
    if (hits(*changed_[k])) return hit(*changed_[k]);
  // A margin well beyond rounding: the slab test above has the last word.
  const float x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
  const float margin = 1.f + 1e-4f * std::max(std::fabs(x0), std::fabs(x1));
  // The long ones as the index read them (a moved one is among the changed):
  // those whose x extent is clear of the segment's are passed over.
  for (const LongCastEntry& e : castIndexLong_) {
    if (e.maxX < x0 - margin || e.minX > x1 + margin) continue;
    if (!e.collider->queued_ && hits(*e.collider)) return hit(*e.collider);
  }
  const float first = x0 - margin - castIndexMaxLength_, last = x1 + margin;
  auto it = std::lower_bound(castIndex_.begin(), castIndex_.end(), first,
                             [](const CastIndexEntry& e, float x) { return e.minX < x; });
  for (; it != castIndex_.end() && it->minX <= last; ++it)
    if (!it->collider->queued_ && hits(*it->collider)) return hit(*it->collider);
  return false;
}

}  // namespace gm
