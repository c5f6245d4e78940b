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
  refreshProxy(proxies_.back());
}

void PhysicsWorld::remove(Collider& c) {
  if (c.physics_ != this) return;
  const uint32_t i = c.proxy_;
  proxies_[i] = proxies_.back();
  proxies_[i].collider->proxy_ = i;
  proxies_.pop_back();  // the sweep re-sorts before it next runs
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
  if (c.refresh()) p.bounds = c.bounds_;
  // Layer and sensor flag may change without the transform moving.
  const int layer = c.gameObject().layer();
  p.layerBit = 1u << layer;
  p.interactsWith = layers_.row(layer);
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
  for (Proxy& p : proxies_) {
    Collider& c = *p.collider;
    if (!((1u << c.gameObject().layer()) & layerMask)) continue;
    if (sensors == SensorHits::Ignore && c.isTrigger) continue;
    if (c.refresh()) p.bounds = c.bounds_;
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
  // close to one pass, and it allocates nothing.
  for (size_t i = 1; i < proxies_.size(); ++i) {
    if (!(proxies_[i].bounds.min.x < proxies_[i - 1].bounds.min.x)) continue;
    Proxy moving = proxies_[i];
    size_t j = i;
    for (; j > 0 && moving.bounds.min.x < proxies_[j - 1].bounds.min.x; --j) proxies_[j] = proxies_[j - 1];
    proxies_[j] = moving;
  }
  for (size_t i = 0; i < proxies_.size(); ++i) proxies_[i].collider->proxy_ = uint32_t(i);
}

void PhysicsWorld::findOverlaps() {
  found_.clear();
  const size_t n = proxies_.size();
  for (size_t i = 0; i < n; ++i) {
    const Proxy& a = proxies_[i];
    // Sorted by min.x: the candidates are the following proxies that start
    // before this one ends.
    for (size_t j = i + 1; j < n && proxies_[j].bounds.min.x <= a.bounds.max.x; ++j) {
      const Proxy& b = proxies_[j];
      if (!(a.sensor || b.sensor) || !(a.interactsWith & b.layerBit) || !a.bounds.overlaps(b.bounds)) continue;
      if (&a.collider->gameObject() == &b.collider->gameObject()) continue;
      if (!shapesOverlap(*a.collider, *b.collider)) continue;
      const uint32_t sa = a.collider->serial_, sb = b.collider->serial_;
      found_.push_back(sa < sb ? Pair{pairKey(sa, sb), a.collider, b.collider}
                               : Pair{pairKey(sb, sa), b.collider, a.collider});
    }
  }
  std::sort(found_.begin(), found_.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
}

void PhysicsWorld::afterFixedStep(World& /*world*/) {
  for (Proxy& p : proxies_) refreshProxy(p);
  sortProxies();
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
