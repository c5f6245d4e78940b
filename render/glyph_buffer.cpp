/*
 * Uploads a layout's glyphs as one static vertex buffer with its vertex array, and frees both
 * again.
 */
#include "render/glyph_buffer.h"

#include "render/shaders.h"

namespace gm {

using namespace gl;

GlyphBuffer uploadGlyphs(const TextLayout& layout, std::vector<float>& scratch) {
  scratch.clear();
  for (const TextQuad& q : layout.quads) appendGlyphTriangles(q, scratch);
  GlyphBuffer g;
  // Five floats a vertex (x, y, z, u, v), so one glyph's six vertices take 30.
  g.vertexCount = GLsizei(scratch.size() / 5);
  // Both names are still 0 here, which releaseGlyphs() skips.
  if (g.vertexCount == 0) return g;
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch.size() * sizeof(float)), scratch.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(kAttribPosition);
  glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(kAttribUv);
  // The uv starts at byte 12 of each 20-byte vertex.
  glVertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  return g;
}

void releaseGlyphs(GlyphBuffer& b) {
  if (b.vbo) glDeleteBuffers(1, &b.vbo);
  if (b.vao) glDeleteVertexArrays(1, &b.vao);
  // Zeroed names make a second release harmless.
  b = {};
}

}  // namespace gm
