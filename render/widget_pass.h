// Draws the widget toolkit's screens (engine/ui/widget.h) over the 3D scene:
// sprites as rounded, bordered, optionally textured boxes cut by their fill
// amount, and labels with the glyph atlases of the text program. The widget
// layout comes from WidgetDrawList, so what is drawn is what clicks hit.
#pragma once
#include <functional>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/widget_draw_list.h"
#include "render/font_atlas.h"
#include "render/gl_program.h"
#include "render/text_layout.h"
#include "render/upload_cache.h"

namespace gm {

// The sprite program: one box per draw, in the same GLSL subset as the
// renderer's other programs.
extern const ShaderProgramSource kWidgetSpriteProgram;

class WidgetPass {
 public:
  // What the pass borrows from the renderer: textures by recipe name, fonts,
  // and the GL texture of an atlas.
  struct Resources {
    std::function<GLuint(const std::string& recipe)> texture;
    std::function<const FontAtlas*(const std::string& font)> font;
    std::function<GLuint(const FontAtlas&)> atlasTexture;
  };

  // `text` is the renderer's text program, which labels share.
  WidgetPass(ShaderDialect dialect, Resources resources, LazyProgram& text, ProgramCache* programs = nullptr);
  ~WidgetPass();
  WidgetPass(const WidgetPass&) = delete;
  WidgetPass& operator=(const WidgetPass&) = delete;

  // Lays out this frame's widgets; then drawUpTo() draws, in order, the roots
  // whose depth is below a camera's depth before that camera's pass, and
  // finally every root left. Each returns its number of draw calls.
  void prepare(World& world, int width, int height);
  int drawUpTo(float cameraDepth, int width, int height);
  int drawRest(int width, int height);
  void endFrame() { labels_.endFrame(); }
  // The sprite program, linked when the first sprite draws or ahead.
  LazyProgram& spriteProgram() { return sprite_; }

 private:
  struct GpuLabel {
    GLuint vao = 0, vbo = 0;
    GLsizei vertexCount = 0;
    GLuint atlas = 0;
    float width = 0, height = 0;  // the laid-out block at unit line height
  };
  const GpuLabel* label(const UILabel& l, const WidgetDraw& d);
  void drawSprite(const WidgetDraw& d, int width, int height);
  void drawLabel(const WidgetDraw& d, int width, int height);

  Resources resources_;
  LazyProgram sprite_;
  LazyProgram& text_;
  GLuint quadVao_ = 0, quadVbo_ = 0;
  WidgetDrawList list_;
  size_t drawn_ = 0;  // items of list_ already drawn this frame
  VersionedCache<GpuLabel> labels_;
  TextLayout layout_;
  std::string wrapped_;
  std::vector<float> vertices_;
};

}  // namespace gm
