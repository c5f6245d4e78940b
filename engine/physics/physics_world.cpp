#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/physics/mesh_bvh.h"

namespace gm {

namespace {

uint64_t pairKey(uint32_t lower, uint32_t higher) { return uint64_t(lower) << 32 | higher; }

bool shapesOverlap(Collider& a, Collider& b) {
  using Shape = Collider::Shape;
  if (a.shape() == Shape::Box && b.shape() == Shape::Box)
    return obbOverlap(static_cast<BoxCollider&>(a).worldBox(), static_cast<BoxCollider&>(b).worldBox());
  if (a.shape() == Shape::Box && b.shape() == Shape::Mesh)
    return static_cast<MeshCollider&>(b).overlapsBox(static_cast<BoxCollider&>(a).worldBox());
  if (a.shape() == Shape::Mesh && b.shape() == Shape::Box)
    return static_cast<MeshCollider&>(a).overlapsBox(static_cast<BoxCollider&>(b).worldBox());
  return false;  // mesh against mesh: ground patches never need it
}

}  // namespace

PhysicsWorld::~PhysicsWorld() {
  // Colliders may outlive us (the world tears its objects down later).
  for (Proxy& p : proxies_) p.collider->physics_ = nullptr;
}

// ---------------------------------------------------------------- registry

void PhysicsWorld::add(Collider& c) {
  if (c.physics_ == this) return;
  if (c.physics_) c.physics_->remove(c);
  c.physics_ = this;
  c.serial_ = ++nextSerial_;  // a fresh identity: no pair from before matches
  c.proxy_ = uint32_t(proxies_.size());
  c.builtVersion_ = 0;  // rebuild once, now that the shape may use our BVH cache
  proxies_.push_back(Proxy{Aabb{}, &c, 0, 0, false});
  rayCandidatesValid_ = false;
  sweepStale_ = true;
  refreshProxy(proxies_.back());
}

void PhysicsWorld::remove(Collider& c) {
  if (c.physics_ != this) return;
  const uint32_t i = c.proxy_;
  proxies_[i] = proxies_.back();
  proxies_[i].collider->proxy_ = i;
  proxies_.pop_back();  // the sweep re-sorts before it next runs
  rayCandidatesValid_ = false;
  sweepStale_ = true;
  // Its old pairs die with its serial: back while still overlapping, it
  // begins again. Contacts not yet delivered are dropped.
  for (Pair& p : began_)
    if (p.first == &c || p.second == &c) p.first = p.second = nullptr;
  c.physics_ = nullptr;
}

std::shared_ptr<const MeshBvh> PhysicsWorld::meshBvh(const MeshPtr& mesh) {
  if (!mesh) return nullptr;
  auto it = bvhs_.find(mesh.get());
  if (it != bvhs_.end() && it->second.mesh.lock() == mesh) return it->second.bvh;
  // A freed mesh's address can come back as a different mesh; drop stale entries.
  for (auto e = bvhs_.begin(); e != bvhs_.end();) e = e->second.mesh.expired() ? bvhs_.erase(e) : std::next(e);
  auto bvh = std::make_shared<const MeshBvh>(*mesh);
  bvhs_[mesh.get()] = CachedBvh{mesh, bvh};
  return bvh;
}

void PhysicsWorld::refreshProxy(Proxy& p) {
  Collider& c = *p.collider;
  if (c.refresh()) {
    p.bounds = c.bounds_;
    sweepStale_ = true;
  }
  // Layer and sensor flag may change without the transform moving.
  const int layer = c.gameObject().layer();
  if (p.layerBit != 1u << layer) rayCandidatesValid_ = false;
  p.layerBit = 1u << layer;
  p.interactsWith = layers_.row(layer);
  if (p.sensor != c.isTrigger) sweepStale_ = true;
  p.sensor = c.isTrigger;
}

// ----------------------------------------------------------------- queries

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                           SensorHits sensors) {
  hit = RaycastHit{};
  const float length = direction.magnitude();
  if (!(length > 1e-12f) || !(maxDistance > 0)) return false;
  const Vec3 dir = direction / length;
  RaySegment ray = makeRaySegment(origin, dir, maxDistance);  // maxT shrinks to the nearest hit so far
  Collider* nearest = nullptr;
  Vec3 nearestNormal;
  // The proxies' layer bits hold until some object's layer is set again.
  if (const uint64_t changes = GameObject::layerChanges(); changes != layerChangesSeen_) {
    for (Proxy& p : proxies_) p.layerBit = 1u << p.collider->gameObject().layer();
    layerChangesSeen_ = changes;
    rayCandidatesValid_ = false;
  }
  // The proxies on the mask's layers, in list order, kept while the list and
  // the layers stand still (casts mostly use one mask: the ground's).
  if (!rayCandidatesValid_ || rayCandidatesMask_ != layerMask) {
    rayCandidates_.clear();
    for (size_t i = 0; i < proxies_.size(); ++i)
      if (proxies_[i].layerBit & layerMask) rayCandidates_.push_back(uint32_t(i));
    rayCandidatesMask_ = layerMask;
    rayCandidatesValid_ = true;
  }
  for (uint32_t i : rayCandidates_) {
    Proxy& p = proxies_[i];
    Collider& c = *p.collider;
    if (sensors == SensorHits::Ignore && c.isTrigger) continue;
    if (c.refresh()) {
      p.bounds = c.bounds_;
      sweepStale_ = true;
    }
    float tEnter, distance;
    Vec3 normal;
    if (!rayAabb(ray, p.bounds, tEnter)) continue;
    if (!c.raycastWorldShape(origin, dir, ray.maxT, distance, normal)) continue;
    ray.maxT = distance;
    nearest = &c;
    nearestNormal = normal;
  }
  if (!nearest) return false;
  hit = RaycastHit{origin + dir * ray.maxT, nearestNormal, ray.maxT, nearest, &nearest->transform()};
  return true;
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, uint32_t layerMask, RaycastHit& hit, SensorHits sensors) {
  const Vec3 d = to - from;
  const float length = d.magnitude();
  if (!(length > 0)) {
    hit = RaycastHit{};
    return false;
  }
  return raycast(from, d / length, length, layerMask, hit, sensors);
}

// ---------------------------------------------------------------- contacts

void PhysicsWorld::sortProxies() {
  // Insertion sort: between steps the order barely changes, so this is
  // close to one pass, and it allocates nothing. Only the colliders that
  // move in the list are told their new index.
  for (size_t i = 1; i < proxies_.size(); ++i) {
    if (!(proxies_[i].bounds.min.x < proxies_[i - 1].bounds.min.x)) continue;
    Proxy moving = proxies_[i];
    size_t j = i;
    for (; j > 0 && moving.bounds.min.x < proxies_[j - 1].bounds.min.x; --j) {
      proxies_[j] = proxies_[j - 1];
      proxies_[j].collider->proxy_ = uint32_t(j);
    }
    proxies_[j] = moving;
    moving.collider->proxy_ = uint32_t(j);
    rayCandidatesValid_ = false;
  }
  // The sweep starts from the sensors only; long proxies (ground patches)
  // are kept apart so the look-back window stays as short as the rest.
  sensors_.clear();
  longProxies_.clear();
  maxShortLength_ = 0;
  for (size_t i = 0; i < proxies_.size(); ++i) {
    const Proxy& p = proxies_[i];
    if (p.sensor) sensors_.push_back(uint32_t(i));
    const float length = p.bounds.max.x - p.bounds.min.x;
    if (length > kLongProxy)
      longProxies_.push_back(uint32_t(i));
    else
      maxShortLength_ = std::max(maxShortLength_, length);
  }
}

// The pair test of the sweep; `a` comes before `b` in the sorted list.
void PhysicsWorld::testPair(const Proxy& a, const Proxy& b) {
  if (!(a.sensor || b.sensor) || !(a.interactsWith & b.layerBit) || !a.bounds.overlaps(b.bounds)) return;
  if (&a.collider->gameObject() == &b.collider->gameObject()) return;
  if (!shapesOverlap(*a.collider, *b.collider)) return;
  const uint32_t sa = a.collider->serial_, sb = b.collider->serial_;
  found_.push_back(sa < sb ? Pair{pairKey(sa, sb), a.collider, b.collider} : Pair{pairKey(sb, sa), b.collider, a.collider});
}

void PhysicsWorld::findOverlaps() {
  found_.clear();
  const size_t n = proxies_.size();
  // Only pairs with a sensor count. Sorted by min.x, a proxy's candidates
  // are the following proxies that start before it ends; for each sensor
  // that is its own forward run, plus the earlier proxies reaching it: the
  // short ones start at most maxShortLength_ before it, the long ones are
  // few. A pair of sensors is taken from the earlier one's forward run.
  const float reach = maxShortLength_ + 1.f;  // slack for rounding in the lengths
  for (uint32_t i : sensors_) {
    const Proxy& s = proxies_[i];
    for (size_t j = i + 1; j < n && proxies_[j].bounds.min.x <= s.bounds.max.x; ++j) testPair(s, proxies_[j]);
    for (size_t j = i; j-- > 0 && proxies_[j].bounds.min.x >= s.bounds.min.x - reach;) {
      const Proxy& p = proxies_[j];
      if (p.sensor || p.bounds.max.x - p.bounds.min.x > kLongProxy || !(s.bounds.min.x <= p.bounds.max.x)) continue;
      testPair(p, s);
    }
    for (uint32_t j : longProxies_) {
      if (j >= i) break;  // sorted: the rest come after the sensor
      const Proxy& p = proxies_[j];
      if (p.sensor || !(s.bounds.min.x <= p.bounds.max.x)) continue;
      testPair(p, s);
    }
  }
  std::sort(found_.begin(), found_.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
}

void PhysicsWorld::afterFixedStep(World& /*world*/) {
  for (Proxy& p : proxies_) refreshProxy(p);
  // Most colliders stand still: with nothing moved, added or removed, the
  // order and the sweep's lists are still right.
  if (sweepStale_) sortProxies();
  sweepStale_ = false;
  findOverlaps();

  // Begun = overlapping now but not after the previous step (both sorted).
  began_.clear();
  size_t k = 0;
  for (const Pair& f : found_) {
    while (k < overlapping_.size() && overlapping_[k] < f.key) ++k;
    if (k < overlapping_.size() && overlapping_[k] == f.key) continue;
    began_.push_back(f);
  }
  overlapping_.clear();
  for (const Pair& f : found_) overlapping_.push_back(f.key);

  // Handlers may disable colliders; remove() then kills their pending entries.
  for (size_t e = 0; e < began_.size(); ++e) {
    Collider* a = began_[e].first;
    Collider* b = began_[e].second;
    if (!a) continue;
    if (a->isTrigger) deliver(*a, *b);
    if (began_[e].first && b->isTrigger) deliver(*b, *a);
  }
  began_.clear();
}

void PhysicsWorld::deliver(Collider& sensor, Collider& other) {
  GameObject& object = sensor.gameObject();
  World& world = object.world();
  // By index: a handler may add components to the object.
  const auto& components = object.components();
  for (size_t i = 0; i < components.size(); ++i) {
    Component& c = *components[i];
    if (!c.isActiveAndEnabled()) continue;
    world.guarded(c, "OnTriggerEnter", [&] { c.onTriggerEnter(other); });
  }
}

}  // namespace gm
