// Triangle mesh data shared by rendering and mesh colliders. Built once (from
// shape recipes in the content) and shared; never rebuilt per frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace gm {

struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // per vertex; flat shading duplicates vertices
  std::vector<Vec2> uvs;
  std::vector<Color> colors;  // optional per-vertex tint
  std::vector<uint32_t> indices;  // triangles
  size_t triangleCount() const { return indices.size() / 3; }
};

using MeshPtr = std::shared_ptr<const Mesh>;

}  // namespace gm
