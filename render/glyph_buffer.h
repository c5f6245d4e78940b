// Glyph quads of a laid-out text in a vertex buffer: two triangles a glyph,
// position (x, y, 0) and atlas uv, as the text program reads them. Shared by
// the scene's text meshes and the widget labels.
#pragma once
#include <vector>

#include "render/gl_api.h"
#include "render/text_layout.h"

namespace gm {

struct GlyphBuffer {
  GLuint vao = 0, vbo = 0;
  GLsizei vertexCount = 0;
};

// A new buffer for the layout (none when it has no glyphs); scratch is reused.
GlyphBuffer uploadGlyphs(const TextLayout& layout, std::vector<float>& scratch);
void releaseGlyphs(GlyphBuffer& b);

}  // namespace gm
