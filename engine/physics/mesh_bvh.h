// A bounding volume hierarchy over a mesh's triangles, in the mesh's own
// space. Built once per mesh and shared by every collider using that mesh;
// queries walk it with a fixed stack and allocate nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/mesh.h"
#include "engine/physics/shapes.h"
#include "engine/physics/vertical_cover.h"

namespace gm {

class MeshBvh {
 public:
  static constexpr int kMaxDepth = 64;

  // Where the walk for a ray near the last one may start. From the root, a
  // walk goes down through nodes where the ray enters one child only; the
  // hint keeps the node below such a stretch and the children passed by on
  // the way. When a new ray enters none of those either, the walk from that
  // node is the walk from the root, test for test: every node it leaves out
  // is one the root's walk rejects, or one it passes through with nothing
  // else pending (a box the ray misses holds no box the ray enters, and the
  // slab test never yields NaN for a finite ray, so that holds in floats).
  // One per caller that casts from place to place, such as a ground collider
  // under the runner; a hint met with another tree starts over (trees are
  // told apart by a number no other tree has had, not by their address).
  struct WalkHint {
    uint64_t tree = 0;
    uint32_t start = 0;
    int passed = 0;
    uint32_t passedBy[kMaxDepth];
  };

  // Triangles with an index outside the vertex list are left out (logged).
  explicit MeshBvh(const Mesh& mesh);

  const Aabb& bounds() const { return nodes_.empty() ? kEmpty : nodes_[0].bounds; }
  size_t triangleCount() const { return corners_.size() / 3; }
  // Triangle i in BVH order (not the mesh's index order).
  void triangle(size_t i, Vec3& a, Vec3& b, Vec3& c) const {
    a = corners_[3 * i];
    b = corners_[3 * i + 1];
    c = corners_[3 * i + 2];
  }

  // Nearest triangle along origin + t * direction with t in [0, maxT]; the
  // direction need not be unit length (t is in its units). Two-sided.
  // With a hint, the same answer, usually sooner for a ray near the hint's
  // last. A cast straight along y that the grid (cover()) settles skips the
  // walk and leaves the hint as it was: the answer is the walk's, to the bit.
  bool raycast(Vec3 origin, Vec3 direction, float maxT, float& t, uint32_t& triangle, WalkHint* hint = nullptr) const;
  // The tree walk alone, whatever the direction.
  bool walk(Vec3 origin, Vec3 direction, float maxT, float& t, uint32_t& triangle, WalkHint* hint = nullptr) const;

  // The triangles by where they lie seen from above, for casts straight down.
  const VerticalCover& cover() const { return cover_; }

  // Calls test(a, b, c) for triangles whose bounds meet the box until one
  // returns true; returns whether one did.
  template <class Test>
  bool anyTriangle(const Aabb& box, Test&& test) const;

 private:
  struct Node {
    Aabb bounds;
    uint32_t first = 0;  // leaf: first triangle; inner: left child (right is first + 1)
    uint32_t count = 0;  // triangles in a leaf; 0 for an inner node
  };
  static const Aabb kEmpty;

  void buildNode(uint32_t node, std::vector<uint32_t>& order, const std::vector<Aabb>& triBounds,
                 const std::vector<Vec3>& centroids, uint32_t begin, uint32_t end, int depth);

  std::vector<Node> nodes_;
  std::vector<Vec3> corners_;  // three per triangle, in leaf order
  // The same triangles as a corner and two edges, for the ray casts.
  struct RayTriangle {
    Vec3 a, e1, e2;
  };
  std::vector<RayTriangle> rayTriangles_;
  bool finiteBounds_ = true;   // no NaN or infinite corner: hints may be used
  uint64_t serial_;
  VerticalCover cover_;
};

template <class Test>
bool MeshBvh::anyTriangle(const Aabb& box, Test&& test) const {
  if (nodes_.empty()) return false;
  uint32_t stack[kMaxDepth];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[stack[--top]];
    if (!n.bounds.overlaps(box)) continue;
    if (n.count == 0) {
      stack[top++] = n.first;
      stack[top++] = n.first + 1;
      continue;
    }
    for (uint32_t i = n.first; i < n.first + n.count; ++i)
      if (test(corners_[3 * i], corners_[3 * i + 1], corners_[3 * i + 2])) return true;
  }
  return false;
}

}  // namespace gm
