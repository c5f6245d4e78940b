/*
 * Draws the frame's widget list with GL, in list order, as boxes shaped by a distance function and
 * as cached glyph buffers. Each frame prepare() comes first: it lays out the list and rewinds
 * drawn_, the cursor that later draw calls move forward, so an item is visited once however the
 * frame is split between cameras. Positions are pixels from the bottom left, taken to clip space
 * by arithmetic for sprites and by a matrix for text. endFrame() then ages the label buffers,
 * which outlive the frame.
 */
#include "render/widget_pass.h"

#include <limits>

#include <algorithm>
#include <cmath>

#include "render/camera_matrices.h"
#include "render/glyph_buffer.h"
#include "render/widget_text.h"

namespace gm {

using namespace gl;

namespace {

constexpr const char* kSpriteVertex = R"(
layout(location = 0) in vec2 aCorner;   // 0..1
uniform vec4 uRect;                      // x, y, w, h in clip space
uniform vec2 uSize;                      // the box in pixels
uniform vec4 uUv;                        // u0, v0, u1, v1
out vec2 vPixel;
out vec2 vUv;
void main() {
  vPixel = aCorner * uSize;
  vUv = mix(uUv.xy, uUv.zw, aCorner);
  gl_Position = vec4(uRect.xy + aCorner * uRect.zw, 0.0, 1.0);
}
)";

// A rounded box by its signed distance, so edges stay smooth at any size;
// the border is the band within uBorder pixels of the edge.
constexpr const char* kSpriteFragment = R"(
in vec2 vPixel;
in vec2 vUv;
uniform vec2 uSize;
uniform float uRadius;
uniform float uBorder;
uniform vec4 uColor;
uniform vec4 uBorderColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec2 half_ = uSize * 0.5;
  vec2 q = abs(vPixel - half_) - (half_ - vec2(uRadius));
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
  float coverage = clamp(0.5 - d, 0.0, 1.0);
  vec4 fill = uColor * texture(uTexture, vUv);
  float inside = uBorder > 0.0 ? clamp(0.5 - (d + uBorder), 0.0, 1.0) : 1.0;
  vec4 c = mix(uBorderColor, fill, inside);
  fragColor = vec4(c.rgb, c.a * coverage);
}
)";

// Screen pixels (origin bottom-left) to clip space.
Mat4 screenProjection(int width, int height) {
  // Maps 0..width to -1..1, and height likewise: with a width of 540, x = 135 gives 135 * 2 / 540
  // - 1 = -0.5.
  Mat4 m;
  m.at(0, 0) = 2.f / float(width);
  m.at(1, 1) = 2.f / float(height);
  m.at(0, 3) = -1.f;
  m.at(1, 3) = -1.f;
  return m;
}


}  // namespace

const ShaderProgramSource kWidgetSpriteProgram{"widget sprite", kSpriteVertex, kSpriteFragment};

WidgetPass::WidgetPass(ShaderDialect dialect, Resources resources, LazyProgram& text, ProgramCache* programs)
    : resources_(std::move(resources)),
      sprite_(kWidgetSpriteProgram, dialect,
              {"uRect", "uSize", "uUv", "uRadius", "uBorder", "uColor", "uBorderColor", "uTexture"}, programs),
      text_(text),
      labels_([](GpuLabel& g) {
        // Runs when a label is replaced, goes unused for the cache's frame limit or is cleared.
        // The atlas texture is kept, as the pass only borrows it.
        GlyphBuffer b{g.vao, g.vbo, g.vertexCount};
        releaseGlyphs(b);
        g = {};
      }) {
  const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &quadVao_);
  glBindVertexArray(quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindVertexArray(0);
}

WidgetPass::~WidgetPass() {
  labels_.clear();
  glDeleteBuffers(1, &quadVbo_);
  glDeleteVertexArrays(1, &quadVao_);
  sprite_.release();
}

void WidgetPass::prepare(World& world, int width, int height) {
  drawn_ = 0;
  // With no area the list is emptied, so later draws return 0 and never divide by a zero width or
  // height.
  if (width <= 0 || height <= 0) {
    list_.clear();
    return;
  }
  list_.build(world, width, height);
}

int WidgetPass::drawRest(int width, int height) { return drawUpTo(std::numeric_limits<float>::infinity(), width, height); }

int WidgetPass::drawUpTo(float cameraDepth, int width, int height) {
  const auto& items = list_.items();
  // The scan stops at the first root that is not below, so it relies on the list being sorted by
  // depth. With depths 1, 1, 5 and a camera at 5, two items draw and the third waits, since the
  // comparison is strict.
  size_t end = drawn_;
  while (end < items.size() && float(items[end].rootDepth) < cameraDepth) ++end;
  if (end == drawn_) return 0;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Alpha has its own source factor so that an opaque target stays opaque: 0.5 over 1 gives 0.5 +
  // 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, width, height);
  glActiveTexture(GL_TEXTURE0);

  // Each program's uniforms for these roots are set before its first draw
  // (the text program is the renderer's too, which sets its own).
  bool spriteSet = false, textSet = false;
  GLuint bound = 0;
  auto use = [&bound](GLuint id) {
    if (id != bound) glUseProgram(id);
    bound = id;
  };
  int calls = 0;
  for (; drawn_ < end; ++drawn_) {
    const WidgetDraw& d = items[drawn_];
    if (d.sprite) {
      const Program& sprite = sprite_.get();
      use(sprite.id);
      if (!spriteSet) glUniform1i(sprite["uTexture"], 0);
      spriteSet = true;
      drawSprite(d, width, height);
    } else {
      const Program& text = text_.get();
      use(text.id);
      if (!textSet) {
        Mat4 identity;
        Mat4 projection = screenProjection(width, height);
        glUniformMatrix4fv(text["uView"], 1, GL_FALSE, identity.data());
        glUniformMatrix4fv(text["uViewProjection"], 1, GL_FALSE, projection.data());
        glUniform3f(text["uFog"], 0, 1, 0);
        glUniform3f(text["uFogColor"], 0, 0, 0);
        glUniform1i(text["uAtlas"], 0);
      }
      textSet = true;
      drawLabel(d, width, height);
    }
    ++calls;
  }
  // Depth writes must be on again before the next depth clear, because glClear obeys the mask.
  // Scissor, culling, viewport and program stay as set here.
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  return calls;
}

void WidgetPass::drawSprite(const WidgetDraw& d, int width, int height) {
  const UISprite& s = *d.sprite;
  const Program& sprite = sprite_.get();
  WidgetRect r = d.rect;
  float u1 = 1, v1 = 1;
  // The fill keeps the box's shape (a shorter rounded bar) and shows the
  // matching part of the texture.
  float fill = s.fillAmount();
  if (fill <= 0) return;
  // x and y stay put, so the bar shrinks towards the left or bottom edge: a fill of 0.25 on a box
  // 200 pixels wide draws 50 pixels and samples u from 0 to 0.25.
  if (s.fillDirection == FillDirection::Horizontal) r.width *= fill, u1 = fill;
  else r.height *= fill, v1 = fill;
  // Taken after the fill cut, so the radius never exceeds half the shorter side: 20 pixels on a
  // bar 16 high becomes 8.
  float radius = std::min({s.cornerRadius * d.pixelsPerUnit, r.width * 0.5f, r.height * 0.5f});
  glUniform4f(sprite["uRect"], r.x / float(width) * 2.f - 1.f, r.y / float(height) * 2.f - 1.f, r.width / float(width) * 2.f,
              r.height / float(height) * 2.f);
  glUniform2f(sprite["uSize"], r.width, r.height);
  glUniform4f(sprite["uUv"], 0, 0, u1, v1);
  glUniform1f(sprite["uRadius"], std::max(radius, 0.f));
  glUniform1f(sprite["uBorder"], s.borderWidth * d.pixelsPerUnit);
  glUniform4f(sprite["uColor"], d.color.r, d.color.g, d.color.b, d.color.a);
  Color b = s.borderColor;
  // The ratio recovers the fade already applied to the sprite's own alpha, so the border fades
  // with it: 0.25 drawn from 0.5 gives a factor of 0.5. The floor avoids dividing by zero.
  glUniform4f(sprite["uBorderColor"], b.r, b.g, b.b, b.a * (d.color.a / std::max(s.color.a, 1e-6f)));
  glBindTexture(GL_TEXTURE_2D, resources_.texture(s.texture));
  glBindVertexArray(quadVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

const WidgetPass::GpuLabel* WidgetPass::label(const UILabel& l, const WidgetDraw& d) {
  // Laid out at a line height of one; the draw scales it. Wrapping depends on
  // the width in lines, so it is part of the key through the version only
  // when the label wraps; a resize re-wraps through the width check below.
  const float widthInLines = d.rect.width / std::max(l.fontSize() * d.pixelsPerUnit, 1e-3f);
  // The width counts in steps of 1/64 line, so tiny changes can reuse the buffers: 12.5 lines give
  // 800, shifted clear of the low version bits. A label that does not wrap keeps its buffers
  // through a resize and is only rescaled.
  uint64_t key = l.version() ^ (l.wrap() ? uint64_t(std::lround(widthInLines * 64)) << 40 : 0);
  if (GpuLabel* g = labels_.find(&l, key)) return g;
  const FontAtlas* atlas = resources_.font(l.font());
  if (!atlas) return nullptr;
  std::string_view text = l.text();
  if (l.wrap()) {
    wrapToWidth(*atlas, text, 1.f, widthInLines, wrapped_);
    text = wrapped_;
  }
  TextStyle style{kDefaultTextSize, 1.f / (float(kDefaultTextSize) * kWorldUnitsPerTextSize), TextAnchor::MiddleCenter,
                  l.alignment()};
  // The anchor has to match the x chosen in drawLabel: the rectangle's left edge, right edge or
  // middle.
  style.anchor = l.alignment() == TextAlignment::Left    ? TextAnchor::MiddleLeft
                 : l.alignment() == TextAlignment::Right ? TextAnchor::MiddleRight
                                                         : TextAnchor::MiddleCenter;
  layoutText(*atlas, text, style, layout_);
  GpuLabel g;
  GlyphBuffer glyphs = uploadGlyphs(layout_, vertices_);
  g.vao = glyphs.vao;
  g.vbo = glyphs.vbo;
  g.vertexCount = glyphs.vertexCount;
  g.atlas = resources_.atlasTexture(*atlas);
  g.width = layout_.width;
  g.height = layout_.height;
  // Storing releases the buffers kept under this label's previous key. The returned pointer holds
  // until the entry is replaced or dropped.
  return &labels_.store(&l, key, g);
}

void WidgetPass::drawLabel(const WidgetDraw& d, int width, int height) {
  (void)width;
  (void)height;
  const UILabel& l = *d.label;
  if (l.text().empty()) return;
  const GpuLabel* g = label(l, d);
  if (!g || g->vertexCount == 0) return;
  // Line height in pixels, shrunk so the block fits the rectangle.
  float size = l.fontSize() * d.pixelsPerUnit;
  // Each step can only shrink, so both limits hold at the end: a block 10 by 2 at size 40 in a 300
  // by 50 rectangle goes to 30, then to 25.
  if (g->width * size > d.rect.width && g->width > 0) size = d.rect.width / g->width;
  if (g->height * size > d.rect.height && g->height > 0) size = d.rect.height / g->height;
  float x = l.alignment() == TextAlignment::Left    ? d.rect.x
            : l.alignment() == TextAlignment::Right ? d.rect.x + d.rect.width
                                                    : d.rect.x + d.rect.width * 0.5f;
  float y = d.rect.y + d.rect.height * 0.5f;
  Mat4 model;
  model.at(0, 0) = size;
  model.at(1, 1) = size;
  model.at(0, 3) = std::round(x);
  model.at(1, 3) = std::round(y);
  const Program& text = text_.get();
  glUniformMatrix4fv(text["uModel"], 1, GL_FALSE, model.data());
  glUniform4f(text["uColor"], d.color.r, d.color.g, d.color.b, d.color.a);
  glBindTexture(GL_TEXTURE_2D, g->atlas);
  glBindVertexArray(g->vao);
  glDrawArrays(GL_TRIANGLES, 0, g->vertexCount);
}

}  // namespace gm
