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

// Room for the contacts and casts of a busy scene from the start, so the
// first crowded step of a run does not grow these lists mid-game.
PhysicsWorld::PhysicsWorld() {
  constexpr size_t kContacts = 64, kColliders = 256;
  found_.reserve(kContacts);
  began_.reserve(kContacts);
  overlapping_.reserve(kContacts);
  changed_.reserve(kColliders);
  rayCandidates_.reserve(kColliders);
}

PhysicsWorld::~PhysicsWorld() {
  // Colliders may outlive us (the world tears its objects down later).
  for (Proxy& p : proxies_) {
    Collider& c = *p.collider;
    c.transform().removeWatcher(c);
    c.physics_ = nullptr;
    c.queued_ = false;
  }
}

// ---------------------------------------------------------------- registry

void PhysicsWorld::add(Collider& c) {
  if (c.physics_ == this) return;
  if (c.physics_) c.physics_->remove(c);
  c.physics_ = this;
  c.serial_ = ++nextSerial_;  // a fresh identity: no pair from before matches
  c.builtVersion_ = 0;        // rebuild once, now that the shape may use our BVH cache
  c.queued_ = false;
  c.transform().addWatcher(c);
  const uint32_t i = uint32_t(proxies_.size());
  c.proxy_ = i;
  proxies_.push_back(Proxy{Aabb{}, &c, 0, 0, c.isTrigger, false});
  Proxy& p = proxies_.back();
  c.refresh();
  p.bounds = c.bounds_;
  readLayers(p);
  place(i);
  listsStale_ = true;
  rayCandidatesValid_ = false;
  castIndexValid_ = false;
}

void PhysicsWorld::remove(Collider& c) {
  if (c.physics_ != this) return;
  // Keeps the order of the rest, so the list stays sorted.
  proxies_.erase(proxies_.begin() + c.proxy_);
  for (size_t j = c.proxy_; j < proxies_.size(); ++j) proxies_[j].collider->proxy_ = uint32_t(j);
  c.transform().removeWatcher(c);
  if (c.queued_) std::erase(changed_, &c);
  c.queued_ = false;
  listsStale_ = true;
  rayCandidatesValid_ = false;
  castIndexValid_ = false;
  // Its old pairs die with its serial: back while still overlapping, it
  // begins again. Contacts not yet delivered are dropped.
  for (Pair& p : began_)
    if (p.first == &c || p.second == &c) p.first = p.second = nullptr;
  c.physics_ = nullptr;
}

void PhysicsWorld::colliderChanged(Collider& c) {
  if (c.queued_) return;
  c.queued_ = true;
  changed_.push_back(&c);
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

void PhysicsWorld::readLayers(Proxy& p) {
  const int layer = p.collider->gameObject().layer();
  p.layerBit = 1u << layer;
  p.interactsWith = layers_.row(layer);
}

void PhysicsWorld::readLayersIfChanged() {
  const uint64_t changes = GameObject::layerChanges();
  if (!layersStale_ && changes == layerChangesSeen_) return;
  for (Proxy& p : proxies_) readLayers(p);
  layerChangesSeen_ = changes;
  layersStale_ = false;
  listsStale_ = true;  // the long proxies the sensors can meet may be others now
  rayCandidatesValid_ = false;
  castIndexValid_ = false;
}

// ----------------------------------------------------------------- queries

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                           SensorHits sensors) {
  hit = RaycastHit{};
  const float length = direction.magnitude();
  if (!(length > 1e-12f) || !(maxDistance > 0)) return false;
  const Vec3 dir = direction / length;
  if (!sameBits(dir, lastRay_.direction)) lastRay_ = makeRaySegment({}, dir, 0);
  RaySegment ray = lastRay_;
  ray.origin = origin;
  ray.maxT = maxDistance;  // shrinks to the nearest hit so far
  Collider* nearest = nullptr;
  Vec3 nearestNormal;
  // The proxies' layer bits hold until some object's layer is set again.
  readLayersIfChanged();
  // The proxies on the mask's layers, in list order, kept while the list and
  // the layers stand still (casts mostly use one mask: the ground's).
  if (!rayCandidatesValid_ || rayCandidatesMask_ != layerMask) {
    rayCandidates_.clear();
    for (const Proxy& p : proxies_)
      if (p.layerBit & layerMask) rayCandidates_.push_back(p.collider);
    rayCandidatesMask_ = layerMask;
    rayCandidatesValid_ = true;
    rayCandidatesOrdered_ = true;
  } else if (!rayCandidatesOrdered_) {
    std::sort(rayCandidates_.begin(), rayCandidates_.end(),
              [](const Collider* a, const Collider* b) { return a->proxy_ < b->proxy_; });
    rayCandidatesOrdered_ = true;
  }
  for (Collider* candidate : rayCandidates_) {
    Collider& c = *candidate;
    Proxy& p = proxies_[c.proxy_];
    if (sensors == SensorHits::Ignore && c.isTrigger) continue;
    // Only a collider in the changed list can have moved since its bounds
    // were read; it stays there, and the step puts it in its place.
    if (c.queued_ && c.refresh()) p.bounds = c.bounds_;
    // The box's x slab alone, as the full test works it out, rejects most
    // candidates (ground pieces along the track) without a call.
    const float ax = (p.bounds.min.x - ray.origin.x) * ray.inverseDirection.x;
    const float bx = (p.bounds.max.x - ray.origin.x) * ray.inverseDirection.x;
    if ((ax > ray.maxT && bx > ray.maxT) || (ax < 0.f && bx < 0.f)) continue;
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

// Moves proxy i to its place in the list; all others are in order. Only
// the colliders that move in the list are told their new index.
void PhysicsWorld::place(uint32_t i) {
  const Proxy moving = proxies_[i];
  const float x = moving.bounds.min.x;
  size_t j = i;
  for (; j > 0 && x < proxies_[j - 1].bounds.min.x; --j) {
    proxies_[j] = proxies_[j - 1];
    proxies_[j].collider->proxy_ = uint32_t(j);
  }
  if (j == i)
    for (; j + 1 < proxies_.size() && proxies_[j + 1].bounds.min.x < x; ++j) {
      proxies_[j] = proxies_[j + 1];
      proxies_[j].collider->proxy_ = uint32_t(j);
    }
  if (j == i) return;
  proxies_[j] = moving;
  moving.collider->proxy_ = uint32_t(j);
  if (moving.layerBit & rayCandidatesMask_) rayCandidatesOrdered_ = false;
}

void PhysicsWorld::readChanged() {
  // By index: nothing here moves a transform, but stay safe if it grows.
  for (size_t k = 0; k < changed_.size(); ++k) {
    Collider& c = *changed_[k];
    c.queued_ = false;
    Proxy& p = proxies_[c.proxy_];
    c.refresh();
    p.bounds = c.bounds_;
    if (p.layerBit & castIndexMask_) castIndexValid_ = false;
    if (p.sensor != c.isTrigger) {
      p.sensor = c.isTrigger;
      listsStale_ = true;
    }
    const float length = p.bounds.max.x - p.bounds.min.x;
    if ((length > kLongProxy) != p.isLong || p.isLong)
      listsStale_ = true;  // a kind changed, or a long proxy's copied bounds
    else
      maxShortLength_ = std::max(maxShortLength_, length);
    place(c.proxy_);
  }
  changed_.clear();
}

void PhysicsWorld::rebuildLists() {
  // The sweep starts from the sensors only; long proxies (ground patches)
  // are kept apart so the look-back window stays as short as the rest, and
  // only those on a layer some sensor meets are kept at all (the ground
  // meets none of the player's sensors).
  sensors_.clear();
  longProxies_.clear();
  maxShortLength_ = 0;
  uint32_t sensorsMeet = 0;
  for (const Proxy& p : proxies_)
    if (p.sensor) {
      sensors_.push_back(p.collider);
      sensorsMeet |= p.interactsWith;
    }
  for (Proxy& p : proxies_) {
    const float length = p.bounds.max.x - p.bounds.min.x;
    p.isLong = length > kLongProxy;
    if (!p.isLong)
      maxShortLength_ = std::max(maxShortLength_, length);
    else if (p.layerBit & sensorsMeet)
      longProxies_.push_back({p.bounds, p.collider});
  }
  listsStale_ = false;
}

// The exact test of a pair the sweep found near (mayTouch); `a` comes
// before `b` in the sorted list.
void PhysicsWorld::testPair(const Proxy& a, const Proxy& b) {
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
  for (const Collider* sensor : sensors_) {
    const uint32_t i = sensor->proxy_;
    const Proxy& s = proxies_[i];
    for (size_t j = i + 1; j < n && proxies_[j].bounds.min.x <= s.bounds.max.x; ++j)
      if (mayTouch(s, proxies_[j])) testPair(s, proxies_[j]);
    for (size_t j = i; j-- > 0 && proxies_[j].bounds.min.x >= s.bounds.min.x - reach;) {
      const Proxy& p = proxies_[j];
      if (p.sensor || p.isLong || !(s.bounds.min.x <= p.bounds.max.x)) continue;
      if (mayTouch(p, s)) testPair(p, s);
    }
    for (const LongProxy& l : longProxies_) {
      if (!l.bounds.overlaps(s.bounds)) continue;
      const uint32_t j = l.collider->proxy_;
      if (j >= i) continue;  // after the sensor: its forward run has it
      const Proxy& p = proxies_[j];
      if (!p.sensor && mayTouch(p, s)) testPair(p, s);
    }
  }
  std::sort(found_.begin(), found_.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
}

void PhysicsWorld::afterFixedStep(World& /*world*/) {
  // Most colliders stand still: only the changed ones are read again and
  // moved to their place, so the order and the sweep's lists stay right.
  readLayersIfChanged();
  readChanged();
  if (listsStale_) rebuildLists();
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
