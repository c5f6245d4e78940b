// Text of widget labels: line breaks between words so that a label's text
// fits its width, measured with the glyph atlas it is drawn from.
#pragma once
#include <string>
#include <string_view>

#include "render/font_atlas.h"

namespace gm {

// Width of one line of utf8 at lineHeight (the atlas's ascent to descent).
float measureLine(const FontAtlas& atlas, std::string_view utf8, float lineHeight);
// utf8 with '\n' put in place of the spaces where a line would pass maxWidth;
// existing line breaks are kept, and a single word wider than maxWidth stays
// whole on its own line (the label shrinks it).
void wrapToWidth(const FontAtlas& atlas, std::string_view utf8, float lineHeight, float maxWidth, std::string& out);

}  // namespace gm
