// Colliders: the shapes the physics world casts rays against and checks
// sensors with. A collider is registered with the world's PhysicsWorld while
// it is enabled on an active object, so a disabled collider or one on an
// inactive object is neither hit nor reporting. Its layer is its object's.
//
// Shapes live in the transform's frame (rotation and lossy scale apply). The
// world-space shape and bounds are cached and rebuilt only when the
// transform's version or the shape's own fields changed.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/content/component_registry.h"
#include "engine/core/mesh.h"
#include "engine/core/object.h"
#include "engine/physics/shapes.h"

namespace gm {

class PhysicsWorld;
class MeshBvh;

class Collider : public Component {
 public:
  enum class Shape { Box, Mesh };

  // A sensor: reports overlaps (onTriggerEnter) and is found by ray casts
  // that include sensors.
  bool isTrigger = false;

  ~Collider() override;
  Shape shape() const { return shape_; }
  // Registered with a physics world: enabled, on an active object, and the
  // world had one when the collider was enabled.
  bool isRegistered() const { return physics_ != nullptr; }
  const Aabb& worldBounds() {
    refresh();
    return bounds_;
  }
  // This collider alone; the direction must be unit length.
  bool raycast(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal);

  void onEnable() final;
  void onDisable() final;
  void onDestroy() final;

 protected:
  explicit Collider(Shape shape) : shape_(shape) {}
  // True when fields the world shape depends on differ from the last build.
  virtual bool fieldsChanged() const = 0;
  // Rebuilds the cached world shape; returns its bounds (empty: hits nothing).
  virtual Aabb rebuildWorldShape() = 0;
  virtual bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) = 0;
  // Returns whether the world shape was rebuilt.
  bool refresh();
  PhysicsWorld* physics() const { return physics_; }

 private:
  friend class PhysicsWorld;
  PhysicsWorld* physics_ = nullptr;
  uint32_t proxy_ = 0;   // index in the physics world's proxy list
  uint32_t serial_ = 0;  // new on every registration; orders contact pairs
  uint64_t builtVersion_ = 0;
  Aabb bounds_;
  Shape shape_;
};

// An oriented box: `center` and `size` in the transform's frame.
class BoxCollider final : public Collider {
  GM_COMPONENT(BoxCollider)
 public:
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};

  BoxCollider() : Collider(Shape::Box) {}
  const Obb& worldBox() {
    refresh();
    return box_;
  }

  static void describe(FieldSet<BoxCollider>& f) {
    f.field<bool>("isTrigger", &BoxCollider::isTrigger);
    f.field("center", &BoxCollider::center);
    f.field("size", &BoxCollider::size);
  }

 protected:
  bool fieldsChanged() const override { return center != builtCenter_ || size != builtSize_; }
  Aabb rebuildWorldShape() override;
  bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) override;

 private:
  Obb box_;
  Vec3 builtCenter_, builtSize_;
};

// Triangles of `mesh` in the transform's frame; used for ground patches.
// Ray casts are two-sided and return the normal facing the ray. Its overlap
// with boxes is exact (box-triangle separating axes); mesh-mesh pairs never
// touch.
class MeshCollider final : public Collider {
  GM_COMPONENT(MeshCollider)
 public:
  MeshPtr mesh;

  MeshCollider() : Collider(Shape::Mesh) {}
  // True when some triangle meets the (world-space) box.
  bool overlapsBox(const Obb& box);

  static void describe(FieldSet<MeshCollider>& f) {
    f.field<bool>("isTrigger", &MeshCollider::isTrigger);
    f.field("mesh", &MeshCollider::mesh);
  }

 protected:
  bool fieldsChanged() const override { return mesh != builtMesh_; }
  Aabb rebuildWorldShape() override;
  bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) override;

 private:
  Vec3 toLocal(Vec3 worldPoint) const { return scale(inverseScale_, inverseRotation_ * (worldPoint - position_)); }
  Vec3 toWorld(Vec3 localPoint) const { return position_ + rotation_ * scale(scale_, localPoint); }

  MeshPtr builtMesh_;
  std::shared_ptr<const MeshBvh> bvh_;
  bool usable_ = false;  // has triangles and a scale that can be inverted
  Vec3 position_, scale_{1, 1, 1}, inverseScale_{1, 1, 1};
  Quat rotation_, inverseRotation_;
};

}  // namespace gm
