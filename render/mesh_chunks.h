// A mesh's triangles as the GPU gets them, and split into runs of neighbouring
// triangles with bounds of their own, so that a long mesh (a road strip, a row
// of posts along a patch) draws only the runs that reach into the view instead
// of every triangle behind the camera or past its far plane.
//
// Runs follow the index order: shape recipes lay strips out along their path
// and compounds part by part, so consecutive triangles lie close together.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/mesh.h"

namespace gm {

// A bounding sphere.
struct Sphere {
  Vec3 center;
  float radius = 0;
};

// An axis-aligned box.
struct Box {
  Vec3 lo, hi;
};

// The box that holds the points (none: a point at the origin), and the sphere round it.
Box boundingBox(const std::vector<Vec3>& points);
Sphere boundingSphere(const Box& box);

// The mesh's triangles without those with a corner past its vertices and
// without a trailing incomplete one: what is uploaded and drawn.
std::vector<uint32_t> drawableIndices(const Mesh& mesh);

struct MeshChunk {
  uint32_t firstIndex = 0, indexCount = 0;  // into drawableIndices
  Sphere bounds;                             // in the mesh's own frame
};

// At most kMaxMeshChunks runs (a visibility mask fits in 64 bits), none under
// kMinChunkTriangles triangles; a small mesh is one run. Sixteen triangles of
// a road strip are some 160 units of it: the view holds a few such runs, and
// each run costs a sphere test a frame, far less than its triangles cost the
// driver (halving it again saves almost nothing more).
inline constexpr size_t kMaxMeshChunks = 64;
inline constexpr size_t kMinChunkTriangles = 16;
std::vector<MeshChunk> meshChunks(const Mesh& mesh);

}  // namespace gm
