// Where a camera that clears only depth (the interface over the world) needs
// that clear. Its meshes and texts test depth against one another, so the
// depth the cameras before it left must be gone wherever they can land, and
// nowhere else matters. Clearing just those rectangles instead of the whole
// viewport spares a software rasteriser a pass over every depth tile each
// frame (an interface covers a few percent of the screen).
//
// The rectangles are conservative: each item's box round its vertices (or
// glyphs) projected, grown by a pixel on every side and merged where they
// meet. When that cannot be worked out (a text of unknown size, a box
// reaching behind the eye) or would not pay (many rectangles, an eighth of the
// viewport: a clear limited to a rectangle is drawn as a quad, which costs a
// software rasteriser more per pixel than clearing), the answer is the whole
// viewport.
#pragma once
#include <vector>

#include "render/draw_list.h"

namespace gm {

// Pixels of the window, origin at the bottom-left, as glViewport and glScissor take them.
struct PixelBox {
  int x = 0, y = 0, w = 0, h = 0;
  long area() const { return long(w) * long(h); }
};

inline constexpr size_t kMaxDepthClearRects = 8;

// Fills `rects` (inside `viewport`) with the parts of the viewport that hold
// every pixel the pass can draw; false when the whole viewport is to be cleared.
// No rectangle at all (true, empty) when the pass draws nothing on screen.
bool depthClearRects(const CameraPass& pass, const DrawList& list, const PixelBox& viewport,
                     std::vector<PixelBox>& rects);

}  // namespace gm
