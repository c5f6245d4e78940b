/*
 * Filters a mesh's index list down to whole, in-range triangles and cuts what is left into
 * consecutive runs, each with a bounding sphere. meshChunks calls drawableIndices itself, so a
 * run's offsets count into that filtered list and not into mesh.indices. A run's sphere is put
 * round the box of its corners.
 */
#include "render/mesh_chunks.h"

#include <algorithm>

namespace gm {

namespace {

struct BoxBuilder {
  Vec3 lo, hi;
  bool empty = true;
  void add(Vec3 p) {
    if (empty) {
      lo = hi = p;
      empty = false;
      return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  Box box() const { return empty ? Box{} : Box{lo, hi}; }
};

}  // namespace

Box boundingBox(const std::vector<Vec3>& points) {
  BoxBuilder box;
  for (Vec3 p : points) box.add(p);
  return box.box();
}

Sphere boundingSphere(const Box& b) { return {(b.lo + b.hi) * 0.5f, (b.hi - b.lo).magnitude() * 0.5f}; }

std::vector<uint32_t> drawableIndices(const Mesh& mesh) {
  // Indices that point past the vertices would read garbage on the GPU: such a
  // triangle is left out whole, so the ones after it keep their corners.
  std::vector<uint32_t> indices;
  indices.reserve(mesh.indices.size());
  const size_t vertices = mesh.positions.size();
  // Written as k + 2 < size because size - 2 would wrap round for an empty list.
  for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
    const uint32_t a = mesh.indices[k], b = mesh.indices[k + 1], c = mesh.indices[k + 2];
    if (a < vertices && b < vertices && c < vertices) indices.insert(indices.end(), {a, b, c});
  }
  return indices;
}

std::vector<MeshChunk> meshChunks(const Mesh& mesh) {
  const std::vector<uint32_t> indices = drawableIndices(mesh);
  const size_t triangles = indices.size() / 3;
  // Rounded up so that the runs stay within kMaxMeshChunks: 2000 triangles give 2063 / 64 = 32 a
  // run, hence 63 runs, the last with 16.
  const size_t perChunk = std::max(kMinChunkTriangles, (triangles + kMaxMeshChunks - 1) / kMaxMeshChunks);
  std::vector<MeshChunk> chunks;
  for (size_t first = 0; first < triangles; first += perChunk) {
    const size_t count = std::min(perChunk, triangles - first);
    BoxBuilder box;
    for (size_t k = first * 3; k < (first + count) * 3; ++k) box.add(mesh.positions[indices[k]]);
    chunks.push_back({uint32_t(first * 3), uint32_t(count * 3), boundingSphere(box.box())});
  }
  return chunks;
}

}  // namespace gm
