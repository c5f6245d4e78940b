/*
 * Keeps each collider's world-space shape in step with its transform and fields, and answers ray
 * and box queries against it. Changes only mark the collider and notify the physics world it is
 * registered with; refresh() does the rebuilding, when a query needs it. Boxes are tested directly
 * as oriented boxes, while meshes take the ray into mesh space and walk a triangle tree there. The
 * raycastWorldShape() methods use whatever was built last, so refresh() has to come first.
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/physics/mesh_bvh.h"
#include "engine/physics/physics_world.h"

namespace gm {

// ------------------------------------------------------------------ Collider

Collider::~Collider() {
  // The world's lists hold plain pointers to colliders, which would dangle if this one went while
  // still registered.
  if (physics_) physics_->remove(*this);
}

void Collider::onEnable() {
  if (PhysicsWorld* pw = world().physics()) pw->add(*this);
}

void Collider::onDisable() {
  if (physics_) physics_->remove(*this);
}

void Collider::onDestroy() {
  if (physics_) physics_->remove(*this);
}

// Returns true when the shape was rebuilt, which tells the caller that its own copy of bounds_ is
// out of date.
bool Collider::refresh() {
  const uint64_t version = transform().version();
  // The version covers the pose and the flag covers the collider's own fields; neither alone would
  // notice both kinds of change.
  if (version == builtVersion_ && !fieldsChanged_) return false;
  bounds_ = rebuildWorldShape();
  builtVersion_ = version;
  fieldsChanged_ = false;
  return true;
}

// Nothing is rebuilt here, so several moves between two queries cost one rebuild.
void Collider::transformChanged() {
  if (physics_) physics_->colliderChanged(*this);
}

void Collider::fieldChanged() {
  // Set even without a physics world, so that a later refresh() still picks the change up.
  fieldsChanged_ = true;
  if (physics_) physics_->colliderChanged(*this);
}

bool Collider::raycast(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) {
  refresh();
  return raycastWorldShape(origin, direction, maxDistance, distance, normal);
}

// --------------------------------------------------------------- BoxCollider

namespace {
template <class T>
void readShapeField(ShapeField<T>& field, const nlohmann::json& v, FieldContext& ctx) {
  // The value starts from T{}, so whatever the read leaves untouched is the default and not the
  // field's old content. Assigning it whole sends the write through ShapeField's own assignment.
  T value{};
  fieldio::read(v, value, ctx);
  field = std::move(value);
}
}  // namespace

void BoxCollider::describe(FieldSet<BoxCollider>& f) {
  f.custom("isTrigger", [](BoxCollider& c, const nlohmann::json& v, FieldContext& ctx) {
    readShapeField(c.isTrigger, v, ctx);
  });
  f.custom("center", [](BoxCollider& c, const nlohmann::json& v, FieldContext& ctx) {
    readShapeField(c.center, v, ctx);
  });
  f.custom("size", [](BoxCollider& c, const nlohmann::json& v, FieldContext& ctx) {
    readShapeField(c.size, v, ctx);
  });
}

namespace {
// The runner's sensors turn together, step by step: boxes built one after
// another with one rotation work its axes out once.
void axesOf(Quat r, Vec3 (&axis)[3]) {
  // The valid flag matters on the first call: a rotation equal to the initial lastRotation would
  // otherwise be answered with axes never worked out.
  thread_local Quat lastRotation{};
  thread_local Vec3 lastAxes[3];
  thread_local bool valid = false;
  if (!valid || !sameBits(r, lastRotation)) {
    lastAxes[0] = r * Vec3{1, 0, 0};
    lastAxes[1] = r * Vec3{0, 1, 0};
    lastAxes[2] = r * Vec3{0, 0, 1};
    lastRotation = r;
    valid = true;
  }
  axis[0] = lastAxes[0];
  axis[1] = lastAxes[1];
  axis[2] = lastAxes[2];
}
}  // namespace

Aabb BoxCollider::rebuildWorldShape() {
  const Vec3 center = this->center, size = this->size;
  const Transform& t = transform();
  const Quat r = t.rotation();
  const Vec3 s = t.lossyScale();
  // Outside the check below because a plain move changes the centre and nothing else.
  box_.center = t.transformPoint(center);
  // Sensors carried along the track mostly move without turning.
  if (!shapeKnown_ || !sameBits(r, builtRotation_) || !sameBits(s, builtScale_) || !sameBits(size, builtSize_)) {
    axesOf(r, box_.axis);
    // A mirrored axis has a negative scale, and half sizes must not be: scale -2 with size 3 gives
    // 3.
    box_.half = {std::fabs(s.x * size.x) * 0.5f, std::fabs(s.y * size.y) * 0.5f, std::fabs(s.z * size.z) * 0.5f};
    extent_ = box_.halfExtent();
    builtRotation_ = r;
    builtScale_ = s;
    builtSize_ = size;
    shapeKnown_ = true;
  }
  return Aabb{box_.center - extent_, box_.center + extent_};
}

bool BoxCollider::raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) {
  return rayObb(origin, direction, maxDistance, box_, distance, normal);
}

// -------------------------------------------------------------- MeshCollider

void MeshCollider::describe(FieldSet<MeshCollider>& f) {
  f.custom("isTrigger", [](MeshCollider& c, const nlohmann::json& v, FieldContext& ctx) {
    readShapeField(c.isTrigger, v, ctx);
  });
  f.custom("mesh", [](MeshCollider& c, const nlohmann::json& v, FieldContext& ctx) {
    readShapeField(c.mesh, v, ctx);
  });
}

Aabb MeshCollider::rebuildWorldShape() {
  const MeshPtr& mesh = this->mesh.get();
  // The tree is in mesh space, so moving, turning or scaling the collider keeps it; only a
  // different mesh pointer replaces it.
  if (mesh != builtMesh_) {
    builtMesh_ = mesh;
    if (!mesh)
      bvh_.reset();
    else if (physics())
      bvh_ = physics()->meshBvh(mesh);
    else
      bvh_ = std::make_shared<MeshBvh>(*mesh);
  }
  const Transform& t = transform();
  normalTriangle_ = kNoTriangle;  // the pose or the mesh may be another
  localDirectionValid_ = false;
  position_ = t.position();
  rotation_ = t.rotation();
  inverseRotation_ = rotation_.inverse();
  scale_ = t.lossyScale();
  plainPose_ = rotation_.w == 1 && rotation_.x == 0 && rotation_.y == 0 && rotation_.z == 0 && scale_.x == 1 &&
               scale_.y == 1 && scale_.z == 1;
  // A flattened axis cannot be mapped back into the mesh's space.
  constexpr float kMinScale = 1e-12f;
  usable_ = bvh_ && bvh_->triangleCount() > 0 && std::fabs(scale_.x) > kMinScale &&
            std::fabs(scale_.y) > kMinScale && std::fabs(scale_.z) > kMinScale;
  // The inverse scale keeps its earlier value on this path, so every query has to test usable_
  // before mapping anything.
  if (!usable_) return Aabb{};
  inverseScale_ = {1.f / scale_.x, 1.f / scale_.y, 1.f / scale_.z};
  const Aabb& local = bvh_->bounds();
  Aabb world;
  // After a turn any corner may be the outermost, so all eight are mapped. The bits of i pick the
  // sides: 5 is binary 101, meaning max x, min y, max z.
  for (int i = 0; i < 8; ++i)
    world.grow(toWorld({i & 1 ? local.max.x : local.min.x, i & 2 ? local.max.y : local.min.y,
                        i & 4 ? local.max.z : local.min.z}));
  return world;
}

bool MeshCollider::raycastWorldShape(Vec3 origin, Vec3 direction, float maxDistance, float& distance, Vec3& normal) {
  if (!usable_) return false;
  // The map to mesh space is affine, so the ray parameter (world distance
  // for a unit direction) carries over unchanged.
  Vec3 localOrigin = toLocal(origin);
  // Not normalized again: under scale 2 the local direction has length 0.5, which is what keeps
  // the parameter equal to world distance.
  Vec3 localDirection = toLocalDirection(direction);
  float t;
  uint32_t triangle;
  if (!bvh_->raycast(localOrigin, localDirection, maxDistance, t, triangle, &walkHint_)) return false;
  // A runner's casts meet one triangle for several steps running.
  if (triangle != normalTriangle_) {
    Vec3 a, b, c;
    // With scale (2, 1, 1) a mesh normal along (1, 1, 0) becomes (0.5, 1, 0) before normalizing,
    // still square to the stretched edge (2, -1, 0).
    bvh_->triangle(triangle, a, b, c);
    // Normals take the inverse scale (the inverse transpose of the mapping).
    normalOfTriangle_ = (rotation_ * scale(cross(b - a, c - a), inverseScale_)).normalized();
    normalTriangle_ = triangle;
  }
  Vec3 n = normalOfTriangle_;
  // The normal faces back along the ray whichever side of the triangle is hit: an upward ray
  // meeting a (0, 1, 0) face reports (0, -1, 0). The flip is made on a copy, so the cached normal
  // serves rays from either side.
  if (dot(n, direction) > 0) n = -n;
  distance = t;
  normal = n;
  return true;
}

// Being const it cannot refresh, so the caller must have done so. False means only that no hit is
// certain; linecastAny() then asks raycastWorldShape().
bool MeshCollider::surelyHit(Vec3 origin, Vec3 direction, float maxDistance) const {
  // The local ray raycastWorldShape gives the tree, with the same arithmetic.
  return usable_ && bvh_->cover().surelyHit(toLocal(origin), toLocalDirection(direction), maxDistance);
}

bool MeshCollider::overlapsBox(const Obb& box) {
  refresh();
  if (!usable_) return false;
  Aabb local;
  // Under a turn or an uneven scale the box is no longer an upright box in mesh space, so its
  // corners' bounds serve as a wider first sieve. The exact test runs in world space, where the
  // box keeps its true shape.
  for (int i = 0; i < 8; ++i) local.grow(toLocal(box.corner(i)));
  return bvh_->anyTriangle(local, [&](Vec3 a, Vec3 b, Vec3 c) {
    return obbTriangleOverlap(box, toWorld(a), toWorld(b), toWorld(c));
  });
}

}  // namespace gm
