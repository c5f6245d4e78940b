// The GL side of drawing. Sections: programs, GPU resources (meshes, textures,
// texts, materials), per-camera drawing, overlays.
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/light.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/immediate_gui.h"
#include "engine/ui/text_mesh.h"
#include "render/depth_clear.h"
#include "render/draw_list.h"
#include "render/gl_api.h"
#include "render/glyph_buffer.h"
#include "render/gl_program.h"
#include "render/instance_slots.h"
#include "render/mesh_chunks.h"
#include "render/mip_chain.h"
#include "render/overlay.h"
#include "render/text_layout.h"
#include "render/texture_recipes.h"
#include "render/upload_cache.h"
#include "render/widget_pass.h"

namespace gm {

using namespace gl;

namespace {

// The sun when a scene has no Light: from above, behind and to the left.
const Vec3 kDefaultLightDirection = Vec3{0.35f, -1.f, 0.45f}.normalized();
// Stands in for a texture whose recipe throws. texture() generates it inside the catch block, so
// it has to be a valid recipe itself, or the second error would leave the function.
constexpr const char* kMissingTexture = "checker:#ff00ff:#000000:4";

// Writes to the program in use, so that has to be bound first. GL_FALSE means the sixteen floats
// are taken column by column as they lie.
void setMat4(GLint loc, const Mat4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, m.data()); }

// ---- GPU resources ---------------------------------------------------------

struct GpuMesh {
  // Copies of this struct share the GL names, so one holder alone may release them.
  GLuint vao = 0, vbo = 0, ibo = 0;
  // Zero when no triangle passed drawableIndices; drawBatch then skips the mesh.
  GLsizei indexCount = 0;
  bool translucent = false;  // a vertex colour with alpha below 1
  struct Range {
    uint32_t first, count;  // indices
  };
  std::vector<Range> chunks;  // as meshChunks splits the mesh, which the draw list culls by
};

// Interleaves twelve floats a vertex (position, normal, uv, colour) into one static buffer and
// records the layout in a vertex array. With a stride of 48 bytes the colour, at float 8, starts
// at byte 32. The arrays beside the positions may be shorter: an upward normal, a default uv and a
// default colour fill the gaps.
GpuMesh uploadMesh(const Mesh& mesh) {
  GpuMesh g;
  std::vector<float> v;
  v.reserve(mesh.positions.size() * 12);
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    Vec3 p = mesh.positions[i];
    Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3{0, 1, 0};
    Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2{};
    Color c = i < mesh.colors.size() ? mesh.colors[i] : Color{};
    // One such vertex is enough to send the whole mesh to the blended list, through the test
    // drawWorld hands to the draw list.
    if (c.a < 1.f) g.translucent = true;
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
  }
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  const GLsizei stride = 12 * sizeof(float);
  auto attrib = [&](int slot, int count, size_t offsetFloats) {
    glEnableVertexAttribArray(GLuint(slot));
    glVertexAttribPointer(GLuint(slot), count, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetFloats * sizeof(float)));
  };
  attrib(kAttribPosition, 3, 0);
  attrib(kAttribNormal, 3, 3);
  attrib(kAttribUv, 2, 6);
  attrib(kAttribColor, 4, 8);
  // The instance slots advance once per instance; drawBatch points them into
  // the frame's instance buffer before each draw.
  enableInstanceSlots();
  // meshChunks filters the mesh in the same way, so its offsets fit the index buffer filled from
  // this list. Uploading mesh.indices instead would shift the runs after a dropped triangle.
  const std::vector<uint32_t> indices = drawableIndices(mesh);
  for (const MeshChunk& c : meshChunks(mesh)) g.chunks.push_back({c.firstIndex, c.indexCount});
  glGenBuffers(1, &g.ibo);
  // The element buffer binding is stored in the bound vertex array, so this has to happen before
  // the vertex array is unbound below.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
  g.indexCount = GLsizei(indices.size());
  glBindVertexArray(0);
  return g;
}

// Resetting the struct leaves zero names, which GL ignores on delete, so a second release does
// nothing.
void releaseMesh(GpuMesh& g) {
  glDeleteBuffers(1, &g.vbo);
  glDeleteBuffers(1, &g.ibo);
  glDeleteVertexArrays(1, &g.vao);
  g = {};
}

struct GpuTexture {
  GLuint id = 0;
  bool transparent = false;
};

// Leaves the new texture bound, so a caller that is about to draw binds its own texture after this
// call.
GLuint uploadRgba(const TextureImage& img) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  // Not glGenerateMipmap: see render/mip_chain.h.
  std::vector<TextureImage> levels = mipChain(img);
  // Level 0 is the base, hence i + 1. The minifying filter set below needs the chain complete down
  // to 1 x 1: a 256 x 64 base has eight levels under it, from 128 x 32 to 1 x 1.
  for (size_t i = 0; i < levels.size(); ++i)
    glTexImage2D(GL_TEXTURE_2D, GLint(i + 1), GL_RGBA8, levels[i].width, levels[i].height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 levels[i].rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return id;
}

struct GpuText {
  GlyphBuffer glyphs;
  GLuint atlas = 0;
  Box bounds;  // of the glyph quads, in the text's own frame
};

// The atlas texture is borrowed from Impl::atlases and shared between texts, so just the glyph
// buffer is released here.
void releaseText(GpuText& t) {
  releaseGlyphs(t.glyphs);
  t = {};
}

// What a material resolves to, redone only when its version changes.
struct MaterialState {
  // Borrowed from Impl::textures, which owns the GL name.
  GLuint texture = 0;
  Color color{};
  bool blended = false;
  bool shadow = false;
  bool textured = false;  // false: the plain white texture, drawn by the plain mesh program
};

// Rounds the two edges rather than the size, so cameras that share an edge leave neither gap nor
// overlap: on a screen 101 pixels wide, halves meeting at 50.5 both round it to 51 and get widths
// 51 and 50. A camera wholly off the screen gets an empty box, which drawPass skips.
PixelBox cameraBox(const Camera& c, int width, int height) {
  int x0 = std::clamp(int(std::lround(c.pixelX())), 0, width);
  int y0 = std::clamp(int(std::lround(c.pixelY())), 0, height);
  int x1 = std::clamp(int(std::lround(c.pixelX() + c.pixelWidth())), 0, width);
  int y1 = std::clamp(int(std::lround(c.pixelY() + c.pixelHeight())), 0, height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

// The state behind Renderer and the steps of a frame. drawWorld builds the draw list, resolving
// materials, meshes and texts through the caches, then draws the camera passes in list order with
// the widget screens slotted in by depth. drawGui and drawOverlays paint without a depth test over
// whatever is there, so they belong after it, and endFrame closes the frame for the caches. GL
// calls run throughout, so a context has to be current.
struct Renderer::Impl {
  // Declared first because the program and font members below are initialised from it.
  RendererOptions options;
  // Textured materials and untextured ones (most) have programs of their own;
  // the colour and lighting switch are set for every draw, so looked up once.
  // Each program is linked when first drawn with, or ahead by
  // buildNextProgram(); a camera pass sets its uniforms in a mesh program
  // the first time it draws with it.
  struct MeshProgram {
    explicit MeshProgram(LazyProgram p) : lazy(std::move(p)) {}
    LazyProgram lazy;
    // Zero until built() has linked the program, which is also how buildNextProgram() tells what
    // is left to do.
    GLuint id = 0;
    GLint color = -1, lit = -1;
    bool passSet = false;  // this pass's uniforms are set
  };
  MeshProgram texturedMesh, plainMesh;
  LazyProgram textProgram, overlayProgram;
  GLuint boundProgram = 0;  // within a camera pass
  struct {
    GLint model, color;
  } textPerDraw{};
  struct {
    GLint rect, color;
  } overlayPerDraw{};
  bool textPerDrawFound = false, overlayPerDrawFound = false;
  GLuint overlayVao = 0, overlayVbo = 0;
  // Model and normal matrices of every mesh instance a pass draws, uploaded
  // once per pass; a batch is a run of instances of one mesh and material.
  struct Batch {
    // Points into the draw list's meshes, so a batch is good only until the list is built again.
    const VisibleMesh* first;
    uint32_t instance;  // of the first, in instanceData
    uint32_t count;
    ChunkMask chunks;   // seen in any of its instances
  };
  GLuint instanceVbo = 0;
  std::vector<float> instanceData;
  std::vector<Batch> opaqueBatches;
  // Per blended item: the batch it starts, or one of these.
  static constexpr uint32_t kTextItem = ~0u, kJoinedItem = ~0u - 1;
  // Runs parallel to pass.blended: entry k belongs to item k.
  std::vector<uint32_t> blendedBatch;
  std::vector<Batch> blendedBatches;
  std::unordered_map<uint64_t, uint32_t> batchOf;  // grouping key -> index into opaqueBatches
  // Runs parallel to pass.opaque: the index in opaqueBatches of the batch each mesh went to.
  std::vector<uint32_t> grouped;
  std::vector<PixelBox> depthClears;  // of a depth-only camera, this frame
  std::vector<bool> laterClearDepth;  // per pass
  // Zero until the first screen text is drawn; the destructor tests the vertex array before
  // deleting the pair.
  GLuint screenTextVao = 0, screenTextVbo = 0;
  std::vector<OverlayItem> guiItems;
  MeshUploadCache<GpuMesh> meshes{uploadMesh, releaseMesh};
  VersionedCache<GpuText> texts{releaseText};
  VersionedCache<MaterialState> materials;
  // Entries stay until the destructor, since MaterialState holds bare copies of their ids.
  std::unordered_map<std::string, GpuTexture> textures;
  // Keyed by address, so this relies on the font library leaving a loaded atlas where it is.
  std::unordered_map<const FontAtlas*, GLuint> atlases;
  FontLibrary fonts;
  DrawList drawList;
  std::vector<Light*> lights;
  uint64_t lightsSeen = 0;
  std::vector<float> textVertices;
  // Scratch space that textMesh and drawScreenText both overwrite; a result has to be used before
  // the next layout.
  TextLayout layout;
  std::unique_ptr<WidgetPass> widgets;  // the widget toolkit's screens, over the cameras
  std::set<std::string> warned;
  // drawWorld zeroes the per-frame draw counts, and drawGui and drawOverlays add their calls after
  // it. The texture, text and material counts are not zeroed there and run on.
  RenderStats stats;

  explicit Impl(RendererOptions o)
      : options(std::move(o)),
        texturedMesh(meshProgram(kMeshProgram)),
        plainMesh(meshProgram(kPlainMeshProgram)),
        textProgram(kTextProgram, options.dialect,
                    {"uModel", "uView", "uViewProjection", "uColor", "uAtlas", "uFogColor", "uFog"},
                    options.programCache),
        overlayProgram(kOverlayProgram, options.dialect, {"uRect", "uColor", "uTexture"}, options.programCache),
        fonts(options.fontDir) {}

  // Runs while Impl is still being constructed and may touch nothing but options. Both mesh
  // programs ask for the same uniforms, so setMeshPassUniforms can serve either.
  LazyProgram meshProgram(const ShaderProgramSource& source) const {
    return LazyProgram(source, options.dialect,
                       {"uView", "uViewProjection", "uColor", "uMainTex", "uToLight", "uLightColor", "uAmbient", "uLit",
                        "uFogColor", "uFog"},
                       options.programCache);
  }
  // Links on the first call and keeps the two locations that change with each draw; later calls
  // find the id set and return at once.
  MeshProgram& built(MeshProgram& p) {
    if (!p.id) {
      const Program& program = p.lazy.get();
      p.color = program["uColor"];
      p.lit = program["uLit"];
      p.id = program.id;
    }
    return p;
  }
  // The widget pass may be the first to build the text program.
  const Program& text() {
    const Program& p = textProgram.get();
    // The locations have a flag of their own because a program already linked elsewhere would
    // otherwise leave them at zero.
    if (!textPerDrawFound) textPerDraw = {p["uModel"], p["uColor"]};
    textPerDrawFound = true;
    return p;
  }
  const Program& overlay() {
    const Program& p = overlayProgram.get();
    if (!overlayPerDrawFound) overlayPerDraw = {p["uRect"], p["uColor"]};
    overlayPerDrawFound = true;
    return p;
  }

  void warnOnce(const std::string& key, const std::string& message) {
    if (warned.insert(key).second) Log::warning(message);
  }

  // Generates and uploads a texture the first time its name is asked for. A failing name gets the
  // fallback picture stored under it, so the recipe is not tried again at each draw. The reference
  // outlasts later insertions, as unordered_map does not move its elements.
  const GpuTexture& texture(const std::string& name) {
    auto it = textures.find(name);
    if (it != textures.end()) return it->second;
    TextureImage img;
    try {
      img = generateTexture(name);
      if (!isKnownTextureRecipe(name))
        warnOnce("tex:" + name, "texture \"" + name + "\" names no recipe (render/texture_recipes.h); drawn with a pattern of its own");
    } catch (const TextureRecipeError& e) {
      warnOnce("tex:" + name, e.what());
      img = generateTexture(kMissingTexture);
    }
    ++stats.textureUploads;
    return textures.emplace(name, GpuTexture{uploadRgba(img), img.hasTransparency}).first->second;
  }

  // Looks the material up by address and version, so a change of version resolves it again. This
  // may generate and upload a texture, and so change the texture binding.
  const MaterialState& material(const Material& m) {
    if (MaterialState* s = materials.find(&m, m.version())) return *s;
    MaterialState s;
    s.shadow = isShadowName(m.name()) || isShadowName(m.mainTexture());
    // A shadow material without a texture of its own still shows the blob.
    const GpuTexture& tex = texture(s.shadow && m.mainTexture().empty() ? std::string("shadow") : m.mainTexture());
    s.texture = tex.id;
    // An empty texture name still yields an id above, but drawBatch then picks the plain program
    // and leaves that texture unbound.
    s.textured = s.shadow || !m.mainTexture().empty();
    s.color = m.color();
    // One reason is enough: an opaque texture under a colour with alpha 0.5 is blended too.
    s.blended = s.shadow || tex.transparent || m.color().a < 1.f;
    ++stats.materialUpdates;
    return materials.store(&m, m.version(), s);
  }

  GLuint atlasTexture(const FontAtlas& a) {
    auto it = atlases.find(&a);
    if (it != atlases.end()) return it->second;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows of one-byte texels are packed tightly, while GL by default expects each row to start at
    // a multiple of four: a 5 pixel row would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width, a.height, 0, GL_RED, GL_UNSIGNED_BYTE, a.pixels.data());
    // No mip levels are uploaded, and GL's default minifying filter would treat the texture as
    // incomplete without them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ++stats.textureUploads;
    atlases.emplace(&a, id);
    return id;
  }

  // Null when the text cannot be drawn (no font at all).
  const GpuText* textMesh(const TextMesh& t) {
    if (GpuText* g = texts.find(&t, t.version())) return g;
    const FontAtlas* atlas = fonts.get(t.font());
    if (!atlas) {
      warnOnce("font", "no glyph atlas could be read from " + fonts.dir().string() + "; text is not drawn");
      return nullptr;
    }
    layoutText(*atlas, t.text(), textStyleOf(t), layout);
    if (layout.missingGlyphs > 0)
      warnOnce("glyph:" + t.gameObject().path(),
               "text \"" + t.text() + "\" of " + t.gameObject().path() + " has characters the " + atlas->name +
                   " atlas lacks (drawn as a fallback); add them to content so the build bakes them");
    // A text without quads keeps this point at its origin as its bounds.
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    for (const TextQuad& q : layout.quads) {
      // The first quad replaces the starting point, so the origin does not stretch the box: a
      // single quad from x = 2 to 5 gives 2 to 5, not 0 to 5. Both x and both y values are
      // compared, so a quad's corners may come in either order.
      if (&q == &layout.quads.front()) lo = hi = {q.x0, q.y0, 0};
      lo = {std::min({lo.x, q.x0, q.x1}), std::min({lo.y, q.y0, q.y1}), 0};
      hi = {std::max({hi.x, q.x0, q.x1}), std::max({hi.y, q.y0, q.y1}), 0};
    }
    GpuText g;
    g.bounds = {lo, hi};
    g.atlas = atlasTexture(*atlas);
    g.glyphs = uploadGlyphs(layout, textVertices);
    ++stats.textUploads;
    return &texts.store(&t, t.version(), g);
  }

  // ---- drawing -------------------------------------------------------------

  struct Sun {
    // Points from the surface to the light, the reverse of the light's own direction.
    Vec3 toLight;
    Color color;
  };
  // The camera pass being drawn, for the mesh programs' pass uniforms.
  struct PassLight {
    // These point at drawPass's arguments and are valid only while it runs.
    const CameraPass* pass;
    const Sun* sun;
    const RenderSettings* settings;
  } passLight{};

  // The first active light in the list is the sun and further ones are ignored. Its intensity is
  // multiplied into the colour without a clamp, so 0.8 at intensity 2 gives 1.6.
  Sun sun(const World& world) {
    world.collectIfChanged(lights, lightsSeen);
    for (const Light* l : lights)
      if (l->isActiveAndEnabled()) {
        Vec3 d = l->direction();
        // A direction of almost no length cannot be used for shading, so the default takes its
        // place.
        if (d.sqrMagnitude() < 1e-12f) d = kDefaultLightDirection;
        return {-d, {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1}};
      }
    return {-kDefaultLightDirection, {1, 1, 1, 1}};
  }

  // With `scoped`, a depth-only clear covers only what this pass can draw
  // (render/depth_clear.h): no later pass relies on the rest.
  void clearCamera(const Camera& cam, const RenderSettings& rs, const CameraPass& pass, const PixelBox& box,
                   bool scoped) {
    switch (cam.clearFlags) {
      case CameraClearFlags::Skybox:
      case CameraClearFlags::SolidColor: {
        // With fog on, the sky takes the fog's colour, so that distant things fade into the
        // background instead of standing out against it.
        Color c = cam.clearFlags == CameraClearFlags::Skybox && cam.drawsFog() ? rs.fogColor : cam.backgroundColor;
        glClearColor(c.r, c.g, c.b, 1.f);
        // glClear obeys the depth mask: with writes off, the depth would stay as it was.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      }
      case CameraClearFlags::DepthOnly:
        glDepthMask(GL_TRUE);
        // Without rectangles to go by, the clear covers the camera's whole box, which the scissor
        // set in drawPass limits it to.
        if (!scoped || !depthClearRects(pass, drawList, box, depthClears)) {
          glClear(GL_DEPTH_BUFFER_BIT);
          break;
        }
        for (const PixelBox& r : depthClears) {
          glScissor(r.x, r.y, r.w, r.h);
          glClear(GL_DEPTH_BUFFER_BIT);
        }
        // The rectangles moved the scissor; the draws that follow have to be clipped to the
        // camera's box again.
        glScissor(box.x, box.y, box.w, box.h);
        break;
      case CameraClearFlags::Nothing: break;
    }
  }

  // Skips a bind that would change nothing. That holds as long as the program changes within a
  // pass go through here; a direct glUseProgram would leave boundProgram stale.
  void useProgram(GLuint id) {
    if (id == boundProgram) return;
    glUseProgram(id);
    boundProgram = id;
  }

  // A program keeps its uniforms: the pass's are set once in each, before
  // its first draw of the pass.
  const MeshProgram& useMeshProgram(bool textured) {
    MeshProgram& p = built(textured ? texturedMesh : plainMesh);
    if (!p.passSet) {
      setMeshPassUniforms(p.lazy.get(), *passLight.pass, *passLight.sun, *passLight.settings);
      p.passSet = true;
    }
    useProgram(p.id);
    return p;
  }

  // Binds the program first, since glUniform calls write to the one in use. The third fog
  // component is a switch: 1 with fog, 0 without. Sampler 0 matches the texture unit that drawPass
  // makes active.
  void setMeshPassUniforms(const Program& mesh, const CameraPass& pass, const Sun& s, const RenderSettings& rs) {
    const Camera& cam = *pass.camera;
    useProgram(mesh.id);
    setMat4(mesh["uView"], pass.matrices.view);
    setMat4(mesh["uViewProjection"], pass.matrices.viewProjection);
    glUniform3f(mesh["uToLight"], s.toLight.x, s.toLight.y, s.toLight.z);
    glUniform3f(mesh["uLightColor"], s.color.r, s.color.g, s.color.b);
    glUniform3f(mesh["uAmbient"], rs.ambient.r, rs.ambient.g, rs.ambient.b);
    glUniform3f(mesh["uFogColor"], rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    glUniform3f(mesh["uFog"], rs.fogStart, rs.fogEnd, cam.drawsFog() ? 1.f : 0.f);
    glUniform1i(mesh["uMainTex"], 0);
  }

  // Screen text uses the same program with a pixel projection and no fog, so a camera pass has to
  // set these uniforms again before its first text.
  void useTextProgram(const CameraPass& pass, const RenderSettings& rs) {
    const Program& text = this->text();
    useProgram(text.id);
    setMat4(text["uView"], pass.matrices.view);
    setMat4(text["uViewProjection"], pass.matrices.viewProjection);
    glUniform3f(text["uFogColor"], rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    glUniform3f(text["uFog"], rs.fogStart, rs.fogEnd, pass.camera->drawsFog() ? 1.f : 0.f);
    glUniform1i(text["uAtlas"], 0);
  }

  // Meshes drawn together share the mesh, the material and the winding.
  static bool sameBatch(const VisibleMesh& a, const VisibleMesh& b) {
    // The winding counts because glFrontFace is set once for the whole batch.
    return a.renderer->mesh == b.renderer->mesh && a.material == b.material && a.mirrored == b.mirrored;
  }

  // Sixteen floats of model matrix, then the normal matrix: the same layout that gatherBatches
  // writes in place for opaque meshes.
  void addInstance(const VisibleMesh& v) {
    instanceData.insert(instanceData.end(), v.model.m.begin(), v.model.m.end());
    instanceData.insert(instanceData.end(), v.normal.begin(), v.normal.end());
  }

  // Opaque meshes in batches, each batch in scene order and the batches in
  // the order of their first mesh; the blended list in its own order, with
  // neighbours that share a batch drawn together (instances draw in order,
  // so back-to-front still holds).
  void gatherBatches(const CameraPass& pass) {
    const auto& meshes = drawList.meshes();
    instanceData.clear();
    opaqueBatches.clear();
    batchOf.clear();
    grouped.clear();
    // The first walk finds each mesh's batch and counts, the second puts the instances in place.
    // For meshes A, B, A, grouped becomes 0, 1, 0, the counts are 2 and 1, the batches start at
    // slots 0 and 2, and the buffer holds A, A, B.
    for (uint32_t i : pass.opaque) {
      const VisibleMesh& v = meshes[i];
      // The multiplication spreads the mesh address before the material's is mixed in, and the
      // lowest bit tells the two windings apart. The key is a hash, not an identity, so a match is
      // checked with sameBatch.
      const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(v.renderer->mesh.get())) * 0x9E3779B97F4A7C15ull ^
                           uint64_t(reinterpret_cast<uintptr_t>(v.material)) ^ (v.mirrored ? 1 : 0);
      auto [it, fresh] = batchOf.try_emplace(key, uint32_t(opaqueBatches.size()));
      if (!fresh && !sameBatch(*opaqueBatches[it->second].first, v)) {
        // Two keys met by chance: this one draws on its own.
        it = batchOf.end();
      }
      if (fresh || it == batchOf.end()) opaqueBatches.push_back({&v, 0, 0, 0});
      grouped.push_back(it == batchOf.end() ? uint32_t(opaqueBatches.size() - 1) : it->second);
      ++opaqueBatches[grouped.back()].count;
      // grouped has just grown by this mesh, so its size less one is the mesh's place in
      // pass.opaque and in the parallel opaqueChunks.
      opaqueBatches[grouped.back()].chunks |= pass.opaqueChunks[grouped.size() - 1];
    }
    // Instance slots per batch, then the instances in place.
    uint32_t next = 0;
    for (Batch& b : opaqueBatches) {
      b.instance = next;
      next += b.count;
      // Reset to serve as a write cursor: the next loop raises it once for each instance, which
      // brings it back to the full count.
      b.count = 0;
    }
    // Makes room for the opaque instances first; the blended ones are appended behind them by
    // addInstance.
    instanceData.resize(size_t(next) * kInstanceFloats);
    for (size_t k = 0; k < pass.opaque.size(); ++k) {
      Batch& b = opaqueBatches[grouped[k]];
      const VisibleMesh& v = meshes[pass.opaque[k]];
      // In a batch that starts at slot 2 and has one instance written, the next goes to slot 3.
      float* out = instanceData.data() + size_t(b.instance + b.count++) * kInstanceFloats;
      std::copy(v.model.m.begin(), v.model.m.end(), out);
      std::copy(v.normal.begin(), v.normal.end(), out + 16);
    }
    blendedBatches.clear();
    blendedBatch.clear();
    bool open = false;  // whether the last item was a mesh batch that the next may join
    for (const PassItem& item : pass.blended) {
      if (item.kind != PassItem::Mesh) {
        blendedBatch.push_back(kTextItem);
        open = false;
        continue;
      }
      const VisibleMesh& v = meshes[item.index];
      // Compared with the last batch alone: joining an earlier one would draw this mesh before the
      // items between them and break the back-to-front order.
      if (open && sameBatch(*blendedBatches.back().first, v)) {
        ++blendedBatches.back().count;
        blendedBatches.back().chunks |= item.chunks;
        blendedBatch.push_back(kJoinedItem);
      } else {
        // next carries on from the opaque count and rises with each addInstance, so it stays equal
        // to the number of instances in the buffer. The two have to move together, or the batch
        // would read another mesh's matrices.
        blendedBatches.push_back({&v, next, 1, item.chunks});
        blendedBatch.push_back(uint32_t(blendedBatches.size() - 1));
      }
      open = true;
      ++next;
      addInstance(v);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // Respecifying the whole store lets the driver keep the old contents for draws of an earlier
    // pass that it has not finished.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceData.size() * sizeof(float)), instanceData.data(), GL_STREAM_DRAW);
  }

  // Resolves the batch's material and mesh from its first instance, sets the state they need, then
  // issues an instanced draw for each unbroken run of visible chunks. The instance buffer has to
  // hold this pass's data already, which gatherBatches sees to.
  void drawBatch(const Batch& b, bool lit) {
    const VisibleMesh& v = *b.first;
    const MaterialState& m = material(*v.material);
    // A mesh can be uploaded right here, as the draw list's test stops at a blended material
    // without asking for the mesh. uploadMesh changes the bound vertex array and buffer, so this
    // comes before both are bound below.
    const GpuMesh& g = meshes.get(v.renderer->mesh);
    if (g.indexCount == 0) return;
    const MeshProgram& p = useMeshProgram(m.textured);
    glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
    glUniform1f(p.lit, lit && !m.shadow ? 1.f : 0.f);
    if (m.textured) glBindTexture(GL_TEXTURE_2D, m.texture);
    // A mirrored model turns its triangles' winding round; with the usual front face, culling
    // would remove the outsides.
    glFrontFace(v.mirrored ? GL_CCW : GL_CW);
    if (m.shadow) {
      // Lies on the ground: pulled towards the camera so it never flickers into it.
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.f, -2.f);
    }
    glBindVertexArray(g.vao);
    // The array buffer is not part of the vertex array's state. Attribute pointers take whichever
    // buffer is bound when they are set, so the instance buffer has to be bound before the slots
    // are pointed into it.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    pointInstanceSlots(b.instance);
    // One call for each run of chunks in view (nearly always one run).
    const size_t chunks = g.chunks.size();
    for (size_t k = 0; k < chunks;) {
      // Bit k stands for chunk k. A mask of binary 1101 over four chunks gives two draws: chunk 0,
      // then chunks 2 and 3 together.
      if (!(b.chunks >> k & 1)) {
        ++k;
        continue;
      }
      size_t end = k + 1;
      while (end < chunks && (b.chunks >> end & 1)) ++end;
      // Chunks follow each other without gaps, so a run reaches from the start of its first to the
      // end of its last. With 48 indices a chunk, chunks 2 and 3 give first 96 and count 144 + 48
      // - 96 = 96.
      const uint32_t first = g.chunks[k].first, count = g.chunks[end - 1].first + g.chunks[end - 1].count - first;
      glDrawElementsInstanced(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(size_t(first) * sizeof(uint32_t)), GLsizei(b.count));
      ++stats.drawCalls;
      // The mask is shared by the batch, so a run counts for each instance: 96 indices with 3
      // instances add 96 triangles.
      stats.trianglesDrawn += int64_t(count / 3) * b.count;
      k = end;
    }
    if (m.shadow) glDisable(GL_POLYGON_OFFSET_FILL);
    stats.meshesDrawn += int(b.count);
  }

  // Expects the text program to be in use with its pass uniforms set, as drawPass arranges. A text
  // without a font or without glyphs is skipped and not counted.
  void drawText(const VisibleText& v) {
    const GpuText* g = textMesh(*v.text);
    if (!g || g->glyphs.vertexCount == 0) return;
    Color c = v.text->color();
    setMat4(textPerDraw.model, v.model);
    glUniform4f(textPerDraw.color, c.r, c.g, c.b, c.a);
    glBindTexture(GL_TEXTURE_2D, g->atlas);
    glBindVertexArray(g->glyphs.vao);
    glDrawArrays(GL_TRIANGLES, 0, g->glyphs.vertexCount);
    ++stats.drawCalls;
    ++stats.textsDrawn;
  }

  // Draws one camera: clear, then the opaque batches with depth writes, then the blended list in
  // its own order without them. The blended items are thus hidden by opaque ones in front but do
  // not hide each other through the depth buffer.
  void drawPass(const CameraPass& pass, const Sun& s, const RenderSettings& rs, int width, int height,
                bool scopedDepthClear) {
    const Camera& cam = *pass.camera;
    PixelBox box = cameraBox(cam, width, height);
    if (box.w <= 0 || box.h <= 0) return;
    glViewport(box.x, box.y, box.w, box.h);
    glScissor(box.x, box.y, box.w, box.h);
    glEnable(GL_SCISSOR_TEST);
    // After the scissor is set, since glClear ignores the viewport and would otherwise wipe what
    // other cameras drew.
    clearCamera(cam, rs, pass, box, scopedDepthClear);

    const bool lit = !cam.orthographic;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0);
    // Screen items bind their programs without telling boundProgram. Zero is no linked program's
    // id, so the first useProgram of the pass does bind.
    boundProgram = 0;
    passLight = {&pass, &s, &rs};
    // The matrices, light and fog belong to one pass, so both programs have to take them afresh.
    texturedMesh.passSet = plainMesh.passSet = false;
    gatherBatches(pass);
    for (const Batch& b : opaqueBatches) drawBatch(b, lit);

    if (pass.blended.empty()) return;
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque target stays opaque: a source alpha of 0.5
    // over 1 gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Switching back and forth along the list only changes the program.
    PassItem::Kind current = PassItem::Mesh;
    // The first text of the pass sets the program's uniforms; later ones just bind it again, even
    // after meshes in between.
    bool textProgramSet = false;
    for (size_t k = 0; k < pass.blended.size(); ++k) {
      const PassItem& item = pass.blended[k];
      if (blendedBatch[k] == kJoinedItem) continue;  // drawn with the batch it joined
      if (item.kind != current) {
        current = item.kind;
        // Text reads from the front; it never vanishes from behind.
        if (current == PassItem::Text) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
      }
      if (item.kind == PassItem::Mesh) {
        drawBatch(blendedBatches[blendedBatch[k]], lit);
        continue;
      }
      if (textProgramSet) useProgram(textProgram.get().id);
      else useTextProgram(pass, rs);
      textProgramSet = true;
      drawText(drawList.texts()[item.index]);
    }
    // Depth writes come back on for whatever is drawn after this pass.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  // Draws the cameras and widget screens of one frame. The draw counts are zeroed before the size
  // check, so a window without area reports no draws instead of the last frame's.
  void drawWorld(World& world, int width, int height) {
    stats.drawCalls = 0;
    stats.meshesDrawn = 0;
    stats.trianglesDrawn = 0;
    stats.textsDrawn = 0;
    stats.cameras = 0;
    if (width <= 0 || height <= 0) return;
    // The first callback decides between the opaque and the blended list, the second supplies text
    // bounds, or none when there is no font. Both may upload, so much of the frame's resource work
    // happens here, before the first clear.
    drawList.build(
        world, [this](const Material& m, const MeshPtr& mesh) { return material(m).blended || meshes.get(mesh).translucent; },
        [this](const TextMesh& t) -> std::optional<Box> {
          const GpuText* g = textMesh(t);
          return g ? std::optional<Box>(g->bounds) : std::nullopt;
        });
    // What no camera covers is black, the same every frame.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    // Like the depth mask above, the colour mask limits glClear, so both are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Sun s = sun(world);
    const RenderSettings& rs = world.renderSettings();
    widgets->prepare(world, width, height);
    // From the last pass back: whether every pass after this one clears
    // depth itself, so that this one's depth-only clear may be scoped.
    laterClearDepth.assign(drawList.passCount(), true);
    // For three passes that clear with a solid colour, depth only and nothing, the last entry
    // stays true, the second turns false because the third does not clear, and the first follows
    // it. The second camera's depth clear then covers its whole box, as the third still relies on
    // that depth. With no pass or one, the loop does not run.
    for (size_t i = drawList.passCount(); i-- > 1;)
      laterClearDepth[i - 1] = laterClearDepth[i] && drawList.passes()[i].camera->clearFlags != CameraClearFlags::Nothing;
    for (size_t i = 0; i < drawList.passCount(); ++i) {
      const auto& pass = drawList.passes()[i];
      // Widget screens up to this camera's depth go down before the camera draws, so that it can
      // cover them.
      stats.drawCalls += widgets->drawUpTo(pass.camera->depth, width, height);
      drawPass(pass, s, rs, width, height, laterClearDepth[i]);
      ++stats.cameras;
    }
    glDisable(GL_SCISSOR_TEST);
    // Drawn with the scissor off, which the last camera pass may have left limited to its own box.
    stats.drawCalls += widgets->drawRest(width, height);
    glBindVertexArray(0);
    stats.meshesResident = meshes.size();
  }

  // Screen-space pictures and text: the GUI record and the host's overlays.
  void drawScreenItems(const std::vector<OverlayItem>& items, int width, int height) {
    // Returns before any state is touched when there is nothing to draw; the size check also keeps
    // the divisions below from dividing by zero.
    if (items.empty() || width <= 0 || height <= 0) return;
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
    glActiveTexture(GL_TEXTURE0);
    // At most one of these is true: changing from picture to text or back binds the other program
    // and vertex array again, while neighbours of one kind share them.
    bool textProgramSet = false, overlayProgramSet = false;
    for (const OverlayItem& item : items) {
      PixelRect r = overlayRect(item, width, height);
      if (item.isText()) {
        if (!textProgramSet) useScreenTextProgram(width, height);
        textProgramSet = true;
        overlayProgramSet = false;
        drawScreenText(item, r);
        continue;
      }
      if (!overlayProgramSet) {
        const Program& overlay = this->overlay();
        glUseProgram(overlay.id);
        glUniform1i(overlay["uTexture"], 0);
        glBindVertexArray(overlayVao);
      }
      overlayProgramSet = true;
      textProgramSet = false;
      // The lower-left corner and the size in clip space, whose range is 2 wide: on a 400 pixel
      // screen, x = 100 and width 200 give -0.5 and 1, so the picture spans -0.5 to 0.5.
      glUniform4f(overlayPerDraw.rect, r.x / float(width) * 2.f - 1.f, r.y / float(height) * 2.f - 1.f,
                  r.width / float(width) * 2.f, r.height / float(height) * 2.f);
      glUniform4f(overlayPerDraw.color, item.color.r, item.color.g, item.color.b, item.color.a);
      // texture() may upload and bind another texture on the way; as an argument it finishes
      // before this bind.
      glBindTexture(GL_TEXTURE_2D, texture(item.texture).id);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      ++stats.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // The depth test is switched back on here, while culling stays off until the next camera pass
    // enables it.
    glEnable(GL_DEPTH_TEST);
  }

  // Pixels with the origin at the bottom-left, as overlay rectangles count them.
  void useScreenTextProgram(int width, int height) {
    const Program& text = this->text();
    glUseProgram(text.id);
    Mat4 toClip;
    // Scales and shifts pixels to clip space: on a screen 800 wide, x = 0 goes to -1, 400 to 0 and
    // 800 to 1.
    toClip.at(0, 0) = 2.f / float(width);
    toClip.at(1, 1) = 2.f / float(height);
    toClip.at(0, 3) = -1.f;
    toClip.at(1, 3) = -1.f;
    setMat4(text["uView"], Mat4{});
    setMat4(text["uViewProjection"], toClip);
    glUniform3f(text["uFog"], 0.f, 1.f, 0.f);
    glUniform1i(text["uAtlas"], 0);
    // Made on first use. The layout is five floats a vertex, position then uv, and has to match
    // what appendGlyphTriangles writes.
    if (!screenTextVao) {
      glGenVertexArrays(1, &screenTextVao);
      glBindVertexArray(screenTextVao);
      glGenBuffers(1, &screenTextVbo);
      glBindBuffer(GL_ARRAY_BUFFER, screenTextVbo);
      glEnableVertexAttribArray(kAttribPosition);
      glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
      glEnableVertexAttribArray(kAttribUv);
      glVertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                            reinterpret_cast<const void*>(3 * sizeof(float)));
    }
    glBindVertexArray(screenTextVao);
    // The vertex array does not restore this binding, and drawScreenText fills whichever array
    // buffer is bound.
    glBindBuffer(GL_ARRAY_BUFFER, screenTextVbo);
  }

  // Lays the text out afresh at each call, with no cache, and sends it through the shared buffer.
  // useScreenTextProgram has to come first, for the program, the projection and the buffer.
  void drawScreenText(const OverlayItem& item, const PixelRect& r) {
    const FontAtlas* atlas = fonts.get(std::string(TextMesh::kDefaultFont));
    if (!atlas) {
      warnOnce("font", "no glyph atlas could be read from " + fonts.dir().string() + "; text is not drawn");
      return;
    }
    TextStyle style;
    style.anchor = item.align == OverlayTextAlign::Left    ? TextAnchor::MiddleLeft
                   : item.align == OverlayTextAlign::Right ? TextAnchor::MiddleRight
                                                           : TextAnchor::MiddleCenter;
    style.alignment = item.align == OverlayTextAlign::Left    ? TextAlignment::Left
                      : item.align == OverlayTextAlign::Right ? TextAlignment::Right
                                                              : TextAlignment::Center;
    layoutText(*atlas, item.text, style, layout);
    if (layout.quads.empty() || layout.width <= 0 || layout.height <= 0) return;
    // One layout unit is one line; shrink what would not fit the area.
    float scale = item.lineHeight;
    // Each check can only shrink. A line height of 40 and a layout 10 units wide make 400 pixels;
    // in an area 300 wide the scale drops to 30. Two lines then take 60 pixels, and an area 45
    // high brings it down to 22.5.
    if (layout.width * scale > r.width) scale = r.width / layout.width;
    if (layout.height * scale > r.height) scale = r.height / layout.height;
    if (scale <= 0) return;
    // The point the text hangs from has to match the anchor chosen above: left edge, right edge or
    // middle.
    float x = item.align == OverlayTextAlign::Left    ? r.x
              : item.align == OverlayTextAlign::Right ? r.x + r.width
                                                      : r.x + r.width / 2;
    Mat4 model;
    model.at(0, 0) = model.at(1, 1) = scale;
    // A whole-pixel origin keeps the glyphs from being smeared by half-pixel offsets: the middle
    // of a 301 pixel area, 150.5, becomes 151.
    model.at(0, 3) = std::round(x);
    model.at(1, 3) = std::round(r.y + r.height / 2);
    textVertices.clear();
    for (const TextQuad& q : layout.quads) {
      appendGlyphTriangles(q, textVertices);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(textVertices.size() * sizeof(float)), textVertices.data(), GL_STREAM_DRAW);
    setMat4(textPerDraw.model, model);
    glUniform4f(textPerDraw.color, item.color.r, item.color.g, item.color.b, item.color.a);
    glBindTexture(GL_TEXTURE_2D, atlasTexture(*atlas));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(textVertices.size() / 5));
    ++stats.drawCalls;
  }

  void drawOverlays(int width, int height) {
    drawScreenItems(Overlay::queued(), width, height);
    // Emptied even when nothing could be drawn, as with a window of no size, so items do not pile
    // up from frame to frame.
    Overlay::clear();
  }

  // The GUI record counts from the top-left; overlays from the bottom-left.
  void drawGui(const Gui& gui, int width, int height) {
    guiItems.clear();
    for (const GuiDrawCommand& c : gui.commands()) {
      OverlayItem i;
      i.area = OverlayItem::Area::Rect;
      // The rectangle's own height comes off as well, since y now names its lower edge: on a 600
      // pixel screen, y = 10 and height 50 give 540.
      i.rect = {c.rect.x, float(height) - c.rect.y - c.rect.height, c.rect.width, c.rect.height};
      i.color = c.color;
      if (c.kind == GuiDrawCommand::Kind::Text) {
        i.text = c.text;
        i.lineHeight = c.lineHeight;
        i.align = c.align == GuiTextAlign::Left    ? OverlayTextAlign::Left
                  : c.align == GuiTextAlign::Right ? OverlayTextAlign::Right
                                                   : OverlayTextAlign::Center;
      } else {
        i.texture = c.texture;
      }
      guiItems.push_back(std::move(i));
    }
    drawScreenItems(guiItems, width, height);
  }
};

// Needs a current GL context. Sets up the instance buffer, the overlay square and the widget pass,
// then links the programs unless the options leave that to first use.
Renderer::Renderer(RendererOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& r = *impl_;
  ProgramCache* cache = r.options.programCache;
  glGenBuffers(1, &r.instanceVbo);
  // A unit square in triangle strip order, which drawScreenItems stretches to each rectangle.
  const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &r.overlayVao);
  glBindVertexArray(r.overlayVao);
  glGenBuffers(1, &r.overlayVbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.overlayVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
  // The callbacks keep a reference to Impl, which stays put on the heap. The widget pass shares
  // the texture and atlas caches and the text program with the rest of the renderer.
  r.widgets = std::make_unique<WidgetPass>(
      r.options.dialect,
      WidgetPass::Resources{[&r](const std::string& name) { return r.texture(name).id; },
                            [&r](const std::string& font) {
                              const FontAtlas* a = r.fonts.get(font);
                              if (!a) r.warnOnce("font", "no glyph atlas could be read from " + r.fonts.dir().string() + "; text is not drawn");
                              return a;
                            },
                            [&r](const FontAtlas& a) { return r.atlasTexture(a); }},
      r.textProgram, cache);
  // Comes after the widget pass is made, because buildNextProgram() also asks that for its sprite
  // program.
  if (!r.options.programsWhenUsed)
    while (buildNextProgram()) {
    }
}

// Builds at most one program a call and returns false once none is left, so a caller can spread
// the linking over several frames.
bool Renderer::buildNextProgram() {
  Impl& r = *impl_;
  // In the order a scene is likely to want them.
  if (!r.texturedMesh.id) r.built(r.texturedMesh);
  else if (!r.plainMesh.id) r.built(r.plainMesh);
  else if (!r.textProgram.built()) r.text();
  else if (!r.overlayProgram.built()) r.overlay();
  else if (!r.widgets->spriteProgram().built()) r.widgets->spriteProgram().get();
  else return false;
  return true;
}

// Has to run while the GL context is still current. The widget pass goes first, as it borrows the
// text program and the caches that are released after it.
Renderer::~Renderer() {
  Impl& r = *impl_;
  r.widgets.reset();
  r.meshes.clear();
  r.texts.clear();
  for (auto& [name, t] : r.textures) glDeleteTextures(1, &t.id);
  for (auto& [atlas, id] : r.atlases) glDeleteTextures(1, &id);
  glDeleteBuffers(1, &r.overlayVbo);
  glDeleteBuffers(1, &r.instanceVbo);
  if (r.screenTextVao) {
    glDeleteBuffers(1, &r.screenTextVbo);
    glDeleteVertexArrays(1, &r.screenTextVao);
  }
  glDeleteVertexArrays(1, &r.overlayVao);
  r.texturedMesh.lazy.release();
  r.plainMesh.lazy.release();
  r.textProgram.release();
  r.overlayProgram.release();
}

void Renderer::drawWorld(World& world, int width, int height) { impl_->drawWorld(world, width, height); }
void Renderer::drawOverlays(int width, int height) { impl_->drawOverlays(width, height); }
void Renderer::drawGui(const Gui& gui, int width, int height) { impl_->drawGui(gui, width, height); }

// To be called once the frame's drawing is done. The resident count is taken again because the
// cache may have changed since drawWorld.
void Renderer::endFrame() {
  impl_->meshes.endFrame();
  impl_->texts.endFrame();
  impl_->materials.endFrame();
  impl_->widgets->endFrame();
  impl_->stats.meshUploads = impl_->meshes.uploads();
  impl_->stats.meshesResident = impl_->meshes.size();
}

// Refers to the live counters, so a caller that wants to compare frames has to copy them.
const RenderStats& Renderer::stats() const { return impl_->stats; }

}  // namespace gm
