// What one frame draws, worked out from the world without touching GL: the
// enabled cameras in depth order and, for each, the mesh renderers and text
// meshes it shows, opaque ones first and blended ones back to front.
//
// Drawn: a MeshRenderer that is active and enabled and has a mesh; a TextMesh
// that is active and enabled with some text, and whose object's MeshRenderer
// (its "renderer", when it has one) is enabled. A camera shows an object when
// its culling mask has the object's layer and its bounding sphere touches the
// camera's view volume (what lies wholly outside it would draw no pixel); of a
// long mesh, only the runs of triangles (render/mesh_chunks.h) that touch it.
// Storage is reused from frame to frame, and the lists of renderers, texts and
// cameras are collected again only when the world's components change.

#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "render/camera_matrices.h"
#include "render/mesh_chunks.h"

namespace gm {

struct VisibleMesh {
  const MeshRenderer* renderer = nullptr;
  const std::vector<MeshChunk>* chunks = nullptr;  // its mesh's, kept by the list
  const Box* localBox = nullptr;                   // round its mesh's vertices, kept by the list
  Material* material = nullptr;
  Mat4 model;
  Mat3 normal{};
  Vec3 position;
  Sphere bounds;  // in the world
  int layer = 0;
  bool mirrored = false;  // negative scale: the winding flips
  bool blended = false;
};

struct VisibleText {
  const TextMesh* text = nullptr;
  Mat4 model;
  Vec3 position;
  std::optional<Sphere> bounds;  // in the world; none: never culled
  Box localBox;                  // round its glyphs in its own frame, when it has bounds
  int layer = 0;
};

// Which chunks of a mesh (meshChunks) a camera sees: bit k for chunk k.
using ChunkMask = uint64_t;

struct PassItem {
  enum Kind : uint8_t { Mesh, Text } kind = Mesh;
  uint32_t index = 0;  // into meshes() or texts()
  float depth = 0;     // distance in front of the camera
  ChunkMask chunks = 0;  // of a mesh
};

struct CameraPass {
  const Camera* camera = nullptr;
  CameraMatrices matrices;
  std::vector<uint32_t> opaque;         // meshes, scene order
  std::vector<ChunkMask> opaqueChunks;  // one for each of opaque
  std::vector<PassItem> blended;        // meshes and texts, farthest first
};

class DrawList {
 public:
  // Whether a mesh drawn with a material needs blending (alpha below 1 in the
  // material or the mesh's colours, a transparent texture, a shadow).
  using BlendTest = std::function<bool(const Material&, const MeshPtr&)>;
  // Where a text's glyphs lie in its own frame; none when that is not known
  // (the text is then always drawn).
  using TextBounds = std::function<std::optional<Box>(const TextMesh&)>;

  void build(const World& world, const BlendTest& blended, const TextBounds& textBounds = {});

  const std::vector<VisibleMesh>& meshes() const { return meshes_; }
  const std::vector<VisibleText>& texts() const { return texts_; }
  // Only the first passCount() entries are this frame's.
  const std::vector<CameraPass>& passes() const { return passes_; }
  size_t passCount() const { return passCount_; }

 private:
  struct CachedBounds {
    std::weak_ptr<const Mesh> mesh;
    Box box;
    Sphere sphere;
    std::vector<MeshChunk> chunks;
  };
  const CachedBounds& localBounds(const MeshPtr& mesh);

  std::vector<MeshRenderer*> renderers_;
  std::vector<TextMesh*> textMeshes_;
  std::vector<Camera*> cameras_;
  uint64_t renderersSeen_ = 0, textsSeen_ = 0, camerasSeen_ = 0;
  std::vector<Camera*> shownCameras_;
  std::unordered_map<const Mesh*, CachedBounds> bounds_;
  std::vector<VisibleMesh> meshes_;
  std::vector<VisibleText> texts_;
  std::vector<CameraPass> passes_;
  size_t passCount_ = 0;

};

}  // namespace gm
