#include "engine/physics/mesh_bvh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace gm {

namespace {
constexpr uint32_t kLeafSize = 4;

float axisValue(Vec3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
}  // namespace

const Aabb MeshBvh::kEmpty{};

MeshBvh::MeshBvh(const Mesh& mesh) {
  static std::atomic<uint64_t> trees{0};  // a runtime may load on another thread
  serial_ = ++trees;
  const size_t triangles = mesh.triangleCount();
  const size_t vertices = mesh.positions.size();
  std::vector<uint32_t> order;
  std::vector<Aabb> triBounds(triangles);
  std::vector<Vec3> centroids(triangles);
  order.reserve(triangles);
  size_t skipped = 0;
  for (size_t t = 0; t < triangles; ++t) {
    uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) {
      ++skipped;
      continue;
    }
    Aabb b;
    b.grow(mesh.positions[i0]);
    b.grow(mesh.positions[i1]);
    b.grow(mesh.positions[i2]);
    triBounds[t] = b;
    centroids[t] = b.center();
    order.push_back(uint32_t(t));
  }
  if (skipped)
    Log::error("mesh \"" + mesh.name + "\": " + std::to_string(skipped) +
               " triangles refer to vertices that do not exist and were left out of its collider");
  if (order.empty()) return;

  nodes_.reserve(2 * (order.size() / kLeafSize + 1));
  nodes_.emplace_back();
  buildNode(0, order, triBounds, centroids, 0, uint32_t(order.size()), 0);

  // Leaves refer to ranges of `order`; store the corners in that order so a
  // leaf's triangles sit next to each other in memory.
  corners_.reserve(order.size() * 3);
  for (uint32_t t : order)
    for (int k = 0; k < 3; ++k) corners_.push_back(mesh.positions[mesh.indices[3 * t + k]]);
  rayTriangles_.reserve(order.size());
  for (size_t i = 0; i < corners_.size(); i += 3)
    rayTriangles_.push_back({corners_[i], corners_[i + 1] - corners_[i], corners_[i + 2] - corners_[i]});
  for (const Vec3& c : corners_)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) finiteBounds_ = false;
  cover_ = VerticalCover(corners_);
}

// Fills node `node` (already allocated) for order[begin, end), splitting at
// the median centroid along the widest axis. Children are allocated as a pair
// so the right one is always left + 1.
void MeshBvh::buildNode(uint32_t node, std::vector<uint32_t>& order, const std::vector<Aabb>& triBounds,
                        const std::vector<Vec3>& centroids, uint32_t begin, uint32_t end, int depth) {
  Aabb bounds, centres;
  for (uint32_t k = begin; k < end; ++k) {
    bounds.grow(triBounds[order[k]]);
    centres.grow(centroids[order[k]]);
  }
  nodes_[node].bounds = bounds;
  const uint32_t count = end - begin;
  // Traversal keeps at most one pending sibling per level, so the depth
  // limit keeps the fixed query stacks sufficient.
  if (count <= kLeafSize || depth >= kMaxDepth - 2) {
    nodes_[node].first = begin;
    nodes_[node].count = count;
    return;
  }
  Vec3 e = centres.extent();
  int axis = e.x >= e.y && e.x >= e.z ? 0 : (e.y >= e.z ? 1 : 2);
  uint32_t mid = begin + count / 2;
  std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end, [&](uint32_t a, uint32_t b) {
    return axisValue(centroids[a], axis) < axisValue(centroids[b], axis);
  });
  uint32_t left = uint32_t(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  nodes_[node].first = left;
  nodes_[node].count = 0;
  buildNode(left, order, triBounds, centroids, begin, mid, depth + 1);
  buildNode(left + 1, order, triBounds, centroids, mid, end, depth + 1);
}

namespace {
// A ray's slab test against the tree's boxes, with each axis's entering and
// leaving face picked once per ray by the direction's sign. That is the same
// arithmetic as rayAabb (the product with the nearer face is the smaller of
// the two), without the per-box min/max pairs and the empty check: a node's
// box always holds at least one triangle.
struct SlabRay {
  Vec3 origin, inverse;
  bool negative[3];
  explicit SlabRay(const RaySegment& r) : origin(r.origin), inverse(r.inverseDirection) {
    negative[0] = inverse.x < 0;
    negative[1] = inverse.y < 0;
    negative[2] = inverse.z < 0;
  }
  bool enters(const Aabb& b, float maxT, float& tEnter) const {
    const float nx = ((negative[0] ? b.max.x : b.min.x) - origin.x) * inverse.x;
    const float fx = ((negative[0] ? b.min.x : b.max.x) - origin.x) * inverse.x;
    const float ny = ((negative[1] ? b.max.y : b.min.y) - origin.y) * inverse.y;
    const float fy = ((negative[1] ? b.min.y : b.max.y) - origin.y) * inverse.y;
    const float nz = ((negative[2] ? b.max.z : b.min.z) - origin.z) * inverse.z;
    const float fz = ((negative[2] ? b.min.z : b.max.z) - origin.z) * inverse.z;
    const float t0 = std::max(std::max(nx, ny), std::max(nz, 0.f));
    const float t1 = std::min(std::min(fx, fy), std::min(fz, maxT));
    if (t0 > t1) return false;
    tEnter = t0;
    return true;
  }
};

bool finiteRay(Vec3 origin, Vec3 direction) {
  return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z) && std::isfinite(direction.x) &&
         std::isfinite(direction.y) && std::isfinite(direction.z);
}

float largestPart(Vec3 v) { return std::max(std::max(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z)); }

// The segment's box, widened by far more than the slab test's rounding can
// reach (a hundred thousandth of its coordinates): a node box clear of it on
// some axis is one the slab test rejects, so passed-by children are mostly
// checked with a few comparisons instead of the test itself. For an endless
// segment or an extreme direction the box is everywhere, so the test decides
// alone.
Aabb clearanceBox(Vec3 origin, Vec3 direction, float maxT) {
  const float longest = largestPart(direction);
  if (!std::isfinite(maxT) || !(maxT >= 0) || !(longest <= 1e6f)) {
    Aabb everywhere;
    std::swap(everywhere.min, everywhere.max);
    return everywhere;
  }
  const Vec3 end = origin + direction * maxT;
  const float reach = 1e-5f * (1 + largestPart(origin) + longest * maxT);
  Aabb box;
  box.min = Vec3{std::min(origin.x, end.x), std::min(origin.y, end.y), std::min(origin.z, end.z)} - Vec3{reach, reach, reach};
  box.max = Vec3{std::max(origin.x, end.x), std::max(origin.y, end.y), std::max(origin.z, end.z)} + Vec3{reach, reach, reach};
  return box;
}

bool clearOf(const Aabb& node, const Aabb& clearance) {
  return node.max.x < clearance.min.x || node.min.x > clearance.max.x || node.max.y < clearance.min.y ||
         node.min.y > clearance.max.y || node.max.z < clearance.min.z || node.min.z > clearance.max.z;
}
}  // namespace

bool MeshBvh::raycast(Vec3 origin, Vec3 direction, float maxT, float& t, uint32_t& triangle, WalkHint* hint) const {
  // Most casts straight down are settled by the grid without a walk.
  uint32_t nearest;
  switch (cover_.nearest(origin, direction, maxT, nearest)) {
    case VerticalCover::Nearest::None:
      return false;
    case VerticalCover::Nearest::Hit: {
      const RayTriangle& tri = rayTriangles_[nearest];
      float th;
      if (!rayTriangleEdges(origin, direction, tri.a, tri.e1, tri.e2, maxT, th)) break;  // never, but the walk decides
      t = th;
      triangle = nearest;
      return true;
    }
    case VerticalCover::Nearest::Unknown:
      break;
  }
  return walk(origin, direction, maxT, t, triangle, hint);
}

bool MeshBvh::walk(Vec3 origin, Vec3 direction, float maxT, float& t, uint32_t& triangle, WalkHint* hint) const {
  if (nodes_.empty()) return false;
  RaySegment ray = makeRaySegment(origin, direction, maxT);
  const SlabRay slabs(ray);
  uint32_t first = 0;
  if (hint && finiteBounds_ && finiteRay(origin, direction)) {
    float unused;
    const Aabb clearance = clearanceBox(origin, direction, ray.maxT);
    bool valid = hint->tree == serial_;
    for (int i = 0; valid && i < hint->passed; ++i) {
      const Aabb& passedBy = nodes_[hint->passedBy[i]].bounds;
      valid = clearOf(passedBy, clearance) || !slabs.enters(passedBy, ray.maxT, unused);
    }
    if (!valid) {
      hint->tree = serial_;
      hint->start = 0;
      hint->passed = 0;
    }
    // Further down while the ray enters one child only.
    first = hint->start;
    while (nodes_[first].count == 0 && hint->passed < kMaxDepth) {
      const uint32_t left = nodes_[first].first;
      const bool enteredLeft = slabs.enters(nodes_[left].bounds, ray.maxT, unused);
      if (enteredLeft == slabs.enters(nodes_[left + 1].bounds, ray.maxT, unused)) break;
      hint->passedBy[hint->passed++] = enteredLeft ? left + 1 : left;
      first = enteredLeft ? left : left + 1;
    }
    hint->start = first;
  }
  struct Pending {
    uint32_t node;
    float tEnter;
  };
  Pending stack[kMaxDepth];
  int top = 0;
  float tEnter;
  if (!slabs.enters(nodes_[first].bounds, ray.maxT, tEnter)) return false;
  stack[top++] = {first, tEnter};
  bool hit = false;
  while (top > 0) {
    Pending p = stack[--top];
    if (p.tEnter > ray.maxT) continue;  // a nearer hit was found since it was pushed
    const Node& n = nodes_[p.node];
    if (n.count > 0) {
      for (uint32_t i = n.first; i < n.first + n.count; ++i) {
        float th;
        const RayTriangle& tri = rayTriangles_[i];
        if (rayTriangleEdges(origin, direction, tri.a, tri.e1, tri.e2, ray.maxT, th)) {
          ray.maxT = th;
          triangle = i;
          hit = true;
        }
      }
      continue;
    }
    float tl, tr;
    bool hl = slabs.enters(nodes_[n.first].bounds, ray.maxT, tl);
    bool hr = slabs.enters(nodes_[n.first + 1].bounds, ray.maxT, tr);
    // Nearer child on top, so it is searched first and prunes the other.
    if (hl && hr) {
      if (tl <= tr) {
        stack[top++] = {n.first + 1, tr};
        stack[top++] = {n.first, tl};
      } else {
        stack[top++] = {n.first, tl};
        stack[top++] = {n.first + 1, tr};
      }
    } else if (hl) {
      stack[top++] = {n.first, tl};
    } else if (hr) {
      stack[top++] = {n.first + 1, tr};
    }
  }
  if (hit) t = ray.maxT;
  return hit;
}

}  // namespace gm
