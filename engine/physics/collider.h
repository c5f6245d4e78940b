// Colliders: the shapes the physics world casts rays against and checks
// sensors with. A collider is registered with the world's PhysicsWorld while
// it is enabled on an active object, so a disabled collider or one on an
// inactive object is neither hit nor reporting. Its layer is its object's.
//
// Shapes live in the transform's frame (rotation and lossy scale apply). The
// world-space shape and bounds are cached and rebuilt only when the
// transform's version or the shape's own fields changed. A registered
// collider tells its physics world when either happens, so a step looks at
// the colliders that changed and not at all of them.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/content/component_registry.h"
#include "engine/core/mesh.h"
#include "engine/core/object.h"
#include "engine/physics/mesh_bvh.h"
#include "engine/physics/shapes.h"

namespace gm {

class PhysicsWorld;
class Collider;

// A field the collider's shape depends on: reads like the value, and
// setting it tells the collider, which rebuilds its shape on next use.
template <class T>
class ShapeField {
 public:
  ShapeField(Collider& owner, T value) : owner_(&owner), value_(std::move(value)) {}
  ShapeField(const ShapeField&) = delete;
  ShapeField& operator=(const ShapeField& o) { return *this = o.value_; }
  inline ShapeField& operator=(T value);
  operator const T&() const { return value_; }
  const T& get() const { return value_; }
  const T* operator->() const { return &value_; }

 private:
  Collider* owner_;
  T value_;
};

class Collider : public Component, private TransformWatcher {
 public:
  enum class Shape { Box, Mesh };

  // A sensor: reports overlaps (onTriggerEnter) and is found by ray casts
  // that include sensors.
  ShapeField<bool> isTrigger{*this, false};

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
  // Rebuilds the cached world shape; returns its bounds (empty: hits nothing).
  virtual Aabb rebuildWorldShape() = 0;
  virtual bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) = 0;
  // Returns whether the world shape was rebuilt.
  bool refresh();
  PhysicsWorld* physics() const { return physics_; }

 private:
  friend class PhysicsWorld;
  template <class T>
  friend class ShapeField;
  void transformChanged() override;
  void fieldChanged();

  PhysicsWorld* physics_ = nullptr;
  uint32_t proxy_ = 0;   // index in the physics world's proxy list
  uint32_t serial_ = 0;  // new on every registration; orders contact pairs
  uint64_t builtVersion_ = 0;
  bool fieldsChanged_ = true;  // a shape field was set since the last build
  bool queued_ = false;        // in the physics world's list of changed colliders
  Aabb bounds_;
  Shape shape_;
};

// An oriented box: `center` and `size` in the transform's frame.
class BoxCollider final : public Collider {
  GM_COMPONENT(BoxCollider)
 public:
  ShapeField<Vec3> center{*this, Vec3{0, 0, 0}};
  ShapeField<Vec3> size{*this, Vec3{1, 1, 1}};

  BoxCollider() : Collider(Shape::Box) {}
  const Obb& worldBox() {
    refresh();
    return box_;
  }

  static void describe(FieldSet<BoxCollider>& f);

 protected:
  Aabb rebuildWorldShape() override;
  bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) override;

 private:
  Obb box_;
  // What the box's axes, half sizes and world extent were worked out from:
  // a box that only moved keeps them and takes a new center.
  bool shapeKnown_ = false;
  Quat builtRotation_;
  Vec3 builtScale_, builtSize_, extent_;
};

// Whether turning `v` by an identity rotation (either sign of its zeros)
// gives `v` again, bit for bit: true for every finite vector without a
// negative zero, which the turn's arithmetic would make positive.
inline bool identityTurnKeepsBits(Vec3 v) {
  auto keeps = [](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits != 0x80000000u && (bits & 0x7f800000u) != 0x7f800000u;
  };
  return keeps(v.x) && keeps(v.y) && keeps(v.z);
}

// Triangles of `mesh` in the transform's frame; used for ground patches.
// Ray casts are two-sided and return the normal facing the ray. Its overlap
// with boxes is exact (box-triangle separating axes); mesh-mesh pairs never
// touch.
class MeshCollider final : public Collider {
  GM_COMPONENT(MeshCollider)
 public:
  ShapeField<MeshPtr> mesh{*this, nullptr};

  MeshCollider() : Collider(Shape::Mesh) {}
  // True when some triangle meets the (world-space) box.
  bool overlapsBox(const Obb& box);
  // True only when a ray cast of this collider alone, refreshed, surely hits
  // (see VerticalCover: casts straight down); false says nothing.
  bool surelyHit(Vec3 origin, Vec3 direction, float maxDistance) const;

  static void describe(FieldSet<MeshCollider>& f);

 protected:
  Aabb rebuildWorldShape() override;
  bool raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) override;

 private:
  Vec3 toLocal(Vec3 worldPoint) const {
    const Vec3 offset = worldPoint - position_;
    // Ground pieces lie unturned and unscaled: the offset is the answer.
    if (plainPose_ && identityTurnKeepsBits(offset)) return offset;
    return scale(inverseScale_, inverseRotation_ * offset);
  }
  Vec3 toWorld(Vec3 localPoint) const { return position_ + rotation_ * scale(scale_, localPoint); }
  // A world direction in the mesh's space. Casts come mostly in one
  // direction (straight down), so the last answer is kept until the pose is
  // read again.
  Vec3 toLocalDirection(Vec3 worldDirection) const {
    if (!localDirectionValid_ || !sameBits(worldDirection, worldDirection_)) {
      worldDirection_ = worldDirection;
      localDirection_ = scale(inverseScale_, inverseRotation_ * worldDirection);
      localDirectionValid_ = true;
    }
    return localDirection_;
  }

  MeshPtr builtMesh_;
  std::shared_ptr<const MeshBvh> bvh_;
  // Casts under a runner come from one place after another (see MeshBvh).
  MeshBvh::WalkHint walkHint_;
  bool usable_ = false;  // has triangles and a scale that can be inverted
  // The world normal of the triangle last hit, until the pose is read again.
  static constexpr uint32_t kNoTriangle = ~uint32_t(0);
  uint32_t normalTriangle_ = kNoTriangle;
  Vec3 normalOfTriangle_;
  Vec3 position_, scale_{1, 1, 1}, inverseScale_{1, 1, 1};
  Quat rotation_, inverseRotation_;
  bool plainPose_ = false;  // no turn and a scale of one
  mutable Vec3 worldDirection_, localDirection_;
  mutable bool localDirectionValid_ = false;
};

template <class T>
ShapeField<T>& ShapeField<T>::operator=(T value) {
  value_ = std::move(value);
  owner_->fieldChanged();
  return *this;
}

}  // namespace gm
