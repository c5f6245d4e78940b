// Screen overlays drawn over everything the cameras drew: the host's splash
// view, a house interstitial, a banner strip. Immediate mode, like a GUI pass:
// whoever wants an overlay shown queues it every frame; the renderer draws the
// queue in order at the end of the frame and empties it.
//
// Rectangles are in screen pixels with the origin at the bottom-left, as Input
// and Camera count them.
#pragma once
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace gm {

enum class ScreenEdge { Top, Bottom };

struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

enum class OverlayTextAlign { Left, Center, Right };

struct OverlayItem {
  enum class Area { FullScreen, Strip, Rect } area = Area::FullScreen;
  ScreenEdge edge = ScreenEdge::Top;
  float stripHeight = 0;  // pixels
  PixelRect rect;
  Color color{};
  std::string texture;  // a texture recipe name (render/texture_recipes.h); empty: plain colour
  // Text items draw `text` (lines split at '\n') inside the area instead of a
  // picture: lineHeight pixels a line, shrunk to fit the area's width,
  // centred vertically, aligned horizontally.
  std::string text;
  float lineHeight = 0;
  OverlayTextAlign align = OverlayTextAlign::Center;
  bool isText() const { return !text.empty(); }
};

class Overlay {
 public:
  static void fullScreen(Color color);
  static void fullScreen(const std::string& texture, Color tint = {1, 1, 1, 1});
  // A band across the screen's width at its top or bottom edge, heightPixels tall.
  static void strip(ScreenEdge edge, float heightPixels, Color color);
  static void rect(PixelRect rect, Color color, const std::string& texture = {});
  static void text(PixelRect rect, const std::string& text, float lineHeightPixels, Color color,
                   OverlayTextAlign align = OverlayTextAlign::Center);

  static const std::vector<OverlayItem>& queued();
  static void clear();
};

// Where an overlay lands on a screen of that size.
PixelRect overlayRect(const OverlayItem& item, int screenWidth, int screenHeight);

}  // namespace gm
