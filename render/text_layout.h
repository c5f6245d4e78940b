// Lays a text mesh's string out as glyph quads in its object's local plane
// (x right, y up, facing -z, so a camera looking along +z reads it).
//
// Size: a line is characterSize * size / 10 world units tall (ascent to
// descent), where size is the text's fontSize, or 10 when it is 0 (the
// font's own size). So characterSize 1 at the default size gives lines one
// unit tall. Lines break at '\n'; the block is as wide as its widest line,
// lines line up inside it by the alignment, and the anchor names the point
// of the block that sits at the object's origin.
#pragma once
#include <string_view>
#include <vector>

#include "engine/ui/text_mesh.h"
#include "render/font_atlas.h"

namespace gm {

inline constexpr int kDefaultTextSize = 10;
inline constexpr float kWorldUnitsPerTextSize = 0.1f;

struct TextStyle {
  int fontSize = 0;
  float characterSize = 1;
  TextAnchor anchor = TextAnchor::UpperLeft;
  TextAlignment alignment = TextAlignment::Left;
};

struct TextQuad {
  float x0, y0, x1, y1;  // local units; y0 < y1
  float u0, v0, u1, v1;  // atlas; v0 at the top of the glyph
};

struct TextLayout {
  std::vector<TextQuad> quads;
  float width = 0, height = 0;  // the block, local units
  int missingGlyphs = 0;        // drawn with the fallback glyph
  void clear() {
    quads.clear();
    width = height = 0;
    missingGlyphs = 0;
  }
};

// Appends a quad as two triangles (clockwise as seen by a camera looking
// along +z) of five floats a vertex: x, y, z = 0, u, v.
void appendGlyphTriangles(const TextQuad& q, std::vector<float>& out);

// Reuses out's storage.
void layoutText(const FontAtlas& atlas, std::string_view utf8, const TextStyle& style, TextLayout& out);
TextStyle textStyleOf(const TextMesh& text);

}  // namespace gm
