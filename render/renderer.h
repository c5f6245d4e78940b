// The GL renderer shared by the desktop and web front ends. It draws a World
// through its cameras and then the queued overlays, uploading only what is new
// or changed: meshes once per mesh, materials and texts when their version
// changes, textures once per name. Needs a current GL 3.3 core / GLES 3.0
// context with gm::gl functions loaded.
//
// Per camera, in depth order: its viewport, its clear (Skybox clears to the
// fog colour when the camera shows fog, else to its background colour; a
// depth-only clear reaches only under what the camera draws when every later
// camera clears depth itself, render/depth_clear.h), then
// opaque meshes, then blended meshes and text back to front. Perspective
// cameras light meshes with the first active Light (else a default sun) and
// the world's ambient; orthographic (interface) cameras draw colours unlit.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/world.h"
#include "render/font_atlas.h"
#include "render/shaders.h"

namespace gm {

class Gui;

class ProgramCache;

struct RendererOptions {
  ShaderDialect dialect = ShaderDialect::Gl330Core;
  std::filesystem::path fontDir = defaultFontDir();
  // Linked programs of earlier starts (render/gl_program_cache.h); used while
  // programs are built, optional.
  ProgramCache* programCache = nullptr;
  // Each program is linked when first drawn with, or by buildNextProgram(),
  // instead of all while the renderer is made: a start then links only what
  // its first frame shows. A program that does not build then throws
  // ProgramError (render/gl_program.h) from the draw that needs it.
  bool programsWhenUsed = false;
};

struct RenderStats {
  uint64_t meshUploads = 0;     // since start
  uint64_t textUploads = 0;
  uint64_t textureUploads = 0;
  uint64_t materialUpdates = 0;
  size_t meshesResident = 0;
  int drawCalls = 0;            // last frame
  int meshesDrawn = 0;          // last frame: mesh instances, several to a call
  int64_t trianglesDrawn = 0;   // last frame: of meshes, instances counted, culled runs not
  int textsDrawn = 0;           // last frame: world texts
  int cameras = 0;              // last frame
};

class Renderer {
 public:
  // Throws std::runtime_error (ProgramError) when a shader does not compile
  // or link, unless programs are built when used.
  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Into the current framebuffer of width x height pixels.
  void drawWorld(World& world, int width, int height);
  // Draws what the world's GUI passes drew (engine/ui/immediate_gui.h).
  void drawGui(const Gui& gui, int width, int height);
  // Draws the queued overlays (render/overlay.h) and empties the queue.
  void drawOverlays(int width, int height);
  // Frees what was not used for a while; call once per presented frame.
  void endFrame();
  // Links one program not built yet; false when every one is. Throws
  // ProgramError.
  bool buildNextProgram();

  const RenderStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gm
