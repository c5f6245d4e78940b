// The physics world: the registered colliders, ray and line casts against
// them, and sensor contacts after every fixed step.
//
// Contacts: after each step's FixedUpdate, every pair with at least one
// sensor whose layers interact is tested; a pair overlapping now that was not
// overlapping after the previous step has just begun, and each enabled
// component on the sensor's object gets onTriggerEnter(other) once (both
// objects' components when both are sensors). A collider that unregisters
// (disabled, object deactivated, destroyed) comes back with a new identity,
// so one enabled again while still overlapping begins again. Two colliders on the same
// object never touch.
//
// Steady state allocates nothing: proxies and pair lists are members that
// keep their capacity, bounds are cached per collider, the broad phase is a
// sweep along x (the track runs along +x) from the few sensors, and meshes
// carry a shared BVH. A step touches only what changed: colliders report
// their own movement and field edits, and only those are re-read and moved
// to their place in the sorted list; standing ones are never looked at.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/mesh.h"
#include "engine/core/world.h"
#include "engine/physics/layer_matrix.h"
#include "engine/physics/ray.h"
#include "engine/physics/shapes.h"

namespace gm {

class Collider;
class MeshBvh;

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  Transform* transform = nullptr;
};

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// Whether casts see sensors. They do by default.
enum class SensorHits { Include, Ignore };

class PhysicsWorld final : public FixedStepSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // --- layers ---------------------------------------------------------------
  void setLayersInteract(int a, int b, bool interact) {
    layers_.setInteract(a, b, interact);
    layersStale_ = true;
  }
  bool layersInteract(int a, int b) const { return layers_.interact(a, b); }
  // Replaces the matrix and names (see layer_matrix.h for the format).
  void loadLayerMatrix(const nlohmann::json& file, std::string_view source = "physics.json") {
    layers_.load(file, source);
    layersStale_ = true;
  }
  const LayerMatrix& layers() const { return layers_; }

  // --- queries --------------------------------------------------------------
  // Nearest hit within maxDistance (may be infinite) on a collider whose
  // layer bit is in layerMask. The direction need not be unit length; a zero
  // direction hits nothing. A ray starting inside a box does not hit it.
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
               SensorHits sensors = SensorHits::Include);
  bool raycast(const Ray& ray, float maxDistance, uint32_t layerMask, RaycastHit& hit,
               SensorHits sensors = SensorHits::Include) {
    return raycast(ray.origin, ray.direction, maxDistance, layerMask, hit, sensors);
  }
  // The segment from `from` to `to`; nothing beyond the end point is hit.
  bool linecast(Vec3 from, Vec3 to, uint32_t layerMask, RaycastHit& hit, SensorHits sensors = SensorHits::Include);
  // Whether linecast() would hit anything, asked of the colliders near the
  // segment only and without looking for the nearest (cast_index.cpp): the
  // cheap question "is there ground under this point".
  bool linecastAny(Vec3 from, Vec3 to, uint32_t layerMask, SensorHits sensors = SensorHits::Include);
  // The collider a caller's casts hit last. Casts in a row mostly meet the
  // same ground, so it is tried before the index is searched. The answer is
  // only whether anything is hit, so any registered collider will do, and a
  // hint whose collider has gone or moved in the list is passed over.
  struct CastHint {
    uint32_t proxy = ~uint32_t(0);
    const Collider* collider = nullptr;
  };
  // linecastAny(), trying the hint's collider first and keeping in it the
  // collider hit.
  bool linecastAny(Vec3 from, Vec3 to, uint32_t layerMask, SensorHits sensors, CastHint& hint);

  // --- contacts -------------------------------------------------------------
  void afterFixedStep(World& world) override;

  // --- used by colliders ----------------------------------------------------
  void add(Collider& c);
  void remove(Collider& c);
  // The collider moved or a shape field was set: re-read it after the step.
  void colliderChanged(Collider& c);
  size_t colliderCount() const { return proxies_.size(); }
  // The mesh's BVH, built on first use and shared while the mesh lives.
  std::shared_ptr<const MeshBvh> meshBvh(const MeshPtr& mesh);

 private:
  // Per collider, what the sweep reads without touching the component.
  struct Proxy {
    Aabb bounds;
    Collider* collider;
    uint32_t interactsWith;  // row of the layer matrix for this layer
    uint32_t layerBit;
    bool sensor;
    bool isLong;  // longer along x than kLongProxy when the lists were last checked
  };
  struct Pair {
    uint64_t key;  // lower serial << 32 | higher serial
    Collider* first;
    Collider* second;
  };
  struct CachedBvh {
    std::weak_ptr<const Mesh> mesh;
    std::shared_ptr<const MeshBvh> bvh;
  };

  void readLayers(Proxy& p);
  void readLayersIfChanged();
  void readChanged();
  void reposition(uint32_t i);
  void place(uint32_t i);
  void rebuildLists();
  void findOverlaps();
  // Their layers meet and their bounds touch: worth the exact test. The
  // sweep has a sensor on one side already.
  static bool mayTouch(const Proxy& a, const Proxy& b) {
    return (a.interactsWith & b.layerBit) && a.bounds.overlaps(b.bounds);
  }
  void testPair(const Proxy& a, const Proxy& b);
  void buildCastIndex(uint32_t layerMask);
  void deliver(Collider& sensor, Collider& other);

  LayerMatrix layers_;
  std::vector<Proxy> proxies_;  // sorted by bounds.min.x once each step's changes are read
  std::vector<Collider*> changed_;  // moved or edited since they were last read
  // The sensors, and the proxies longer along x than kLongProxy on layers a
  // sensor meets; maxShortLength_ bounds the short ones (it may stay above
  // them: the sweep only looks further).
  static constexpr float kLongProxy = 64.f;
  std::vector<Collider*> sensors_;
  struct LongProxy {
    Aabb bounds;  // as when the lists were rebuilt: a long one that moves rebuilds them
    Collider* collider;
  };
  std::vector<LongProxy> longProxies_;
  float maxShortLength_ = 0;
  bool listsStale_ = true;  // a proxy came, went, or changed its sensor flag or its kind
  bool layersStale_ = true;
  uint64_t layerChangesSeen_ = ~uint64_t(0);  // GameObject::layerChanges() when layer bits were last read
  // The proxies on rayCandidatesMask_'s layers, in list order, for casts.
  std::vector<Collider*> rayCandidates_;
  uint32_t rayCandidatesMask_ = 0;
  bool rayCandidatesValid_ = false;
  bool rayCandidatesOrdered_ = true;  // false once a candidate moved in the list
  // The last cast's direction made ready for slab tests: casts mostly repeat one
  // (straight down), so the divisions are kept while its bits stay the same.
  RaySegment lastRay_ = makeRaySegment({}, {}, 0);
  // linecastAny()'s colliders on castIndexMask_'s layers: the short ones by
  // bounds.min.x as last read, the long ones apart with their x extent.
  struct CastIndexEntry {
    float minX;
    Collider* collider;
  };
  struct LongCastEntry {
    float minX, maxX;
    Collider* collider;
  };
  // linecastAny()'s last segment, from its start: its direction and length.
  struct CastShape {
    bool valid = false;
    Vec3 d, direction, inverseDirection;
    float length = 0;
  };
  CastShape lastCastShape_;
  std::vector<CastIndexEntry> castIndex_;
  std::vector<LongCastEntry> castIndexLong_;
  float castIndexMaxLength_ = 0;
  uint32_t castIndexMask_ = 0;
  bool castIndexValid_ = false;
  std::vector<uint64_t> overlapping_;  // pair keys after the last step, sorted
  std::vector<Pair> found_;            // this step's overlaps
  std::vector<Pair> began_;            // to deliver; dead entries have null colliders
  uint32_t nextSerial_ = 0;
  std::unordered_map<const Mesh*, CachedBvh> bvhs_;
};

}  // namespace gm
