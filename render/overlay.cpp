/*
 * Keeps one process-wide list of overlay items, which the static Overlay calls append to, and
 * works out where an item lands in pixels. Items stay in the order they were queued, so a later
 * one covers an earlier one. The list grows until clear() is called.
 */
#include "render/overlay.h"

#include <algorithm>

namespace gm {

namespace {

std::vector<OverlayItem>& queue() {
  static std::vector<OverlayItem> items;
  return items;
}

}  // namespace

void Overlay::fullScreen(Color color) {
  OverlayItem i;
  i.color = color;
  queue().push_back(std::move(i));
}

void Overlay::fullScreen(const std::string& texture, Color tint) {
  OverlayItem i;
  i.color = tint;
  i.texture = texture;
  queue().push_back(std::move(i));
}

void Overlay::strip(ScreenEdge edge, float heightPixels, Color color) {
  OverlayItem i;
  i.area = OverlayItem::Area::Strip;
  i.edge = edge;
  i.stripHeight = std::max(0.f, heightPixels);
  i.color = color;
  queue().push_back(std::move(i));
}

void Overlay::rect(PixelRect rect, Color color, const std::string& texture) {
  OverlayItem i;
  i.area = OverlayItem::Area::Rect;
  i.rect = rect;
  i.color = color;
  i.texture = texture;
  queue().push_back(std::move(i));
}

void Overlay::text(PixelRect rect, const std::string& text, float lineHeightPixels, Color color, OverlayTextAlign align) {
  // An item with empty text would count as a picture and be drawn as a filled rectangle.
  if (text.empty()) return;
  OverlayItem i;
  i.area = OverlayItem::Area::Rect;
  i.rect = rect;
  i.color = color;
  i.text = text;
  i.lineHeight = std::max(0.f, lineHeightPixels);
  i.align = align;
  queue().push_back(std::move(i));
}

// The live list, not a copy: queueing while walking it may move the items.
const std::vector<OverlayItem>& Overlay::queued() { return queue(); }
void Overlay::clear() { queue().clear(); }

PixelRect overlayRect(const OverlayItem& item, int screenWidth, int screenHeight) {
  float w = float(screenWidth), h = float(screenHeight);
  switch (item.area) {
    case OverlayItem::Area::FullScreen: return {0, 0, w, h};
    case OverlayItem::Area::Strip: {
      // The origin is at the bottom, so a 50 pixel top strip on a 720 pixel screen starts at 670.
      float sh = std::min(item.stripHeight, h);
      return {0, item.edge == ScreenEdge::Top ? h - sh : 0, w, sh};
    }
    case OverlayItem::Area::Rect: return item.rect;
  }
  return {};
}

}  // namespace gm
