/*
 * Builds one mesh as parallel vertex arrays plus an index list. Quads split into triangles,
 * triangles settle their winding and normal, and each corner then becomes a vertex of its own.
 */
#include "engine/shapes/flat_mesh_builder.h"

#include <utility>

namespace gm {

void FlatMeshBuilder::vertex(ShapeVertex v, Vec3 normal, Color color) {
  // Taken before the push below, so the count is the new vertex's index.
  mesh_.indices.push_back(static_cast<uint32_t>(mesh_.positions.size()));
  mesh_.positions.push_back(v.position);
  mesh_.normals.push_back(normal);
  mesh_.uvs.push_back(v.uv);
  mesh_.colors.push_back(color);
}

void FlatMeshBuilder::triangle(ShapeVertex a, ShapeVertex b, ShapeVertex c, Vec3 facing, Color color) {
  Vec3 n = cross(b.position - a.position, c.position - a.position);
  // A swap alone would leave n opposite to the new winding, so both flip together.
  if (dot(n, facing) < 0) {
    std::swap(b, c);
    n = -n;
  }
  n = n.normalized();
  vertex(a, n, color);
  vertex(b, n, color);
  vertex(c, n, color);
}

void FlatMeshBuilder::quad(ShapeVertex a, ShapeVertex b, ShapeVertex c, ShapeVertex d, Vec3 facing, Color color) {
  triangle(a, b, c, facing, color);
  triangle(a, c, d, facing, color);
}

void FlatMeshBuilder::append(const Mesh& part, Quat rotation, Vec3 offset) {
  // Must be read before the loop grows the array: with 24 vertices present, the part's index 0
  // becomes 24.
  auto base = static_cast<uint32_t>(mesh_.positions.size());
  for (size_t i = 0; i < part.positions.size(); ++i) {
    mesh_.positions.push_back(rotation * part.positions[i] + offset);
    // Missing attributes are padded so that all vertex arrays stay equally long.
    mesh_.normals.push_back(i < part.normals.size() ? rotation * part.normals[i] : Vec3{});
    mesh_.uvs.push_back(i < part.uvs.size() ? part.uvs[i] : Vec2{});
    mesh_.colors.push_back(i < part.colors.size() ? part.colors[i] : Color{});
  }
  for (uint32_t index : part.indices) mesh_.indices.push_back(base + index);
}

void transformMesh(Mesh& mesh, Quat rotation, Vec3 offset) {
  for (auto& p : mesh.positions) p = rotation * p + offset;
  for (auto& n : mesh.normals) n = rotation * n;
}

}  // namespace gm
