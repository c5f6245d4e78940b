/*
 * Measures text by summing glyph advances, and wraps it by testing each longer line with that same
 * sum before accepting another word.
 */
#include "render/widget_text.h"

#include "engine/core/utf8.h"

namespace gm {

float measureLine(const FontAtlas& atlas, std::string_view utf8, float lineHeight) {
  if (atlas.pixelHeight <= 0) return 0;
  const Glyph* fallback = atlas.fallback();
  float pen = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decodeUtf8(utf8, i);
    // Control characters, tabs included, take no width.
    if (cp < 0x20) continue;
    const Glyph* g = atlas.find(cp);
    if (!g) g = fallback;
    if (g) pen += g->advance;
  }
  // Advances are in atlas pixels: a sum of 60 with a pixelHeight of 30 and a lineHeight of 1 gives
  // 2.
  return pen * lineHeight / atlas.pixelHeight;
}

void wrapToWidth(const FontAtlas& atlas, std::string_view utf8, float lineHeight, float maxWidth, std::string& out) {
  out.clear();
  size_t lineStart = 0;
  // The <= lets a text that ends in a newline still yield its last, empty line.
  while (lineStart <= utf8.size()) {
    size_t lineEnd = utf8.find('\n', lineStart);
    std::string_view line = utf8.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
    // Greedy: words join the current line while it fits.
    std::string current;
    size_t w = 0;
    while (w <= line.size()) {
      size_t space = line.find(' ', w);
      std::string_view word = line.substr(w, space == std::string_view::npos ? std::string_view::npos : space - w);
      std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
      // An empty line takes its word unmeasured, so an overlong first word puts no blank line
      // before itself.
      if (!current.empty() && measureLine(atlas, candidate, lineHeight) > maxWidth) {
        out += current;
        out += '\n';
        current.assign(word);
      } else {
        current = std::move(candidate);
      }
      if (space == std::string_view::npos) break;
      w = space + 1;
    }
    out += current;
    if (lineEnd == std::string_view::npos) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
}

}  // namespace gm
