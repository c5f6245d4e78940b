/*
 * Turns a UTF-8 string into positioned glyph quads in two passes. The first walks the code points
 * with a pen, recording quads in atlas pixels and the width of each line. The second shifts them
 * by alignment and anchor and scales them to local units. appendGlyphTriangles then expands one
 * finished quad into vertices.
 */
#include "render/text_layout.h"

#include "engine/core/utf8.h"

#include <algorithm>

namespace gm {

namespace {

// Newline is in this range too, so the layout loop must test for it first. Other controls draw
// nothing and take no room, so "\r\n" breaks once.
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

TextStyle textStyleOf(const TextMesh& t) { return {t.fontSize(), t.characterSize(), t.anchor(), t.alignment()}; }

void layoutText(const FontAtlas& atlas, std::string_view utf8, const TextStyle& style, TextLayout& out) {
  out.clear();
  // Guards the division by pixelHeight below; the caller gets an empty layout.
  if (atlas.pixelHeight <= 0) return;
  const int size = style.fontSize > 0 ? style.fontSize : kDefaultTextSize;
  // Units per atlas pixel: characterSize 1, size 20 and pixelHeight 40 give 1 * 20 * 0.1 / 40 =
  // 0.05.
  const float scale = style.characterSize * float(size) * kWorldUnitsPerTextSize / atlas.pixelHeight;
  const Glyph* fallback = atlas.fallback();

  // First pass in atlas pixels with the block's top-left at the origin and y
  // up; lines are shifted by alignment once their widths are known.
  struct Line {
    size_t firstQuad;
    float width;
  };
  // One line exists from the start, so empty text still has the height of a line.
  std::vector<Line> lines{{0, 0}};
  float pen = 0, baseline = -atlas.ascent;
  // No increment here: decodeUtf8 has to move i forward.
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    if (cp == U'\n') {
      lines.back().width = pen;
      lines.push_back({out.quads.size(), 0});
      pen = 0;
      baseline -= atlas.lineAdvance();
      continue;
    }
    if (isControl(cp)) continue;
    const Glyph* g = atlas.find(cp);
    // Counted even without a fallback glyph, in which case the character takes no room.
    if (!g) {
      ++out.missingGlyphs;
      g = fallback;
      if (!g) continue;
    }
    // Glyphs without pixels, such as a space, get no quad but still advance the pen.
    if (g->width > 0 && g->height > 0) {
      float x0 = pen + g->xOffset, top = baseline - g->yOffset;
      float invW = 1.f / float(atlas.width), invH = 1.f / float(atlas.height);
      out.quads.push_back({x0, top - float(g->height), x0 + float(g->width), top, float(g->x) * invW,
                           float(g->y) * invH, float(g->x + g->width) * invW, float(g->y + g->height) * invH});
    }
    pen += g->advance;
  }
  lines.back().width = pen;

  float blockWidth = 0;
  for (const Line& l : lines) blockWidth = std::max(blockWidth, l.width);
  // Descent is negative below the baseline: ascent 30, descent -10, advance 45 and three lines
  // give 40 + 90 = 130.
  float blockHeight = atlas.ascent - atlas.descent + float(lines.size() - 1) * atlas.lineAdvance();

  float left = 0, top = 0;  // where the block's top-left goes, pixels
  switch (style.anchor) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: left = 0; break;
    case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter: left = -blockWidth / 2; break;
    default: left = -blockWidth; break;
  }
  switch (style.anchor) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: top = 0; break;
    case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight: top = blockHeight / 2; break;
    default: top = blockHeight; break;
  }

  for (size_t li = 0; li < lines.size(); ++li) {
    // A line owns the quads up to the next line's first; an empty line has equal bounds and is
    // skipped.
    size_t end = li + 1 < lines.size() ? lines[li + 1].firstQuad : out.quads.size();
    float slack = blockWidth - lines[li].width;
    // In a block 100 wide, a line of 60 moves by 20 when centred and 40 when right-aligned.
    float shift = style.alignment == TextAlignment::Left ? 0 : style.alignment == TextAlignment::Center ? slack / 2 : slack;
    for (size_t q = lines[li].firstQuad; q < end; ++q) {
      TextQuad& t = out.quads[q];
      t.x0 = (t.x0 + shift + left) * scale;
      t.x1 = (t.x1 + shift + left) * scale;
      t.y0 = (t.y0 + top) * scale;
      t.y1 = (t.y1 + top) * scale;
    }
  }
  out.width = blockWidth * scale;
  out.height = blockHeight * scale;
}

void appendGlyphTriangles(const TextQuad& q, std::vector<float>& out) {
  // Row v1 is the glyph's bottom in the atlas, so it goes with y0.
  const float corners[6][4] = {{q.x0, q.y0, q.u0, q.v1}, {q.x0, q.y1, q.u0, q.v0}, {q.x1, q.y1, q.u1, q.v0},
                               {q.x0, q.y0, q.u0, q.v1}, {q.x1, q.y1, q.u1, q.v0}, {q.x1, q.y0, q.u1, q.v1}};
  for (const auto& c : corners) out.insert(out.end(), {c[0], c[1], 0.f, c[2], c[3]});
}

}  // namespace gm
