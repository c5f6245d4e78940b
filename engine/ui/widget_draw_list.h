// What the widget pass draws this frame, worked out without touching GL:
// every widget of every active root, in draw order, with its rectangle in
// screen pixels and its final colour. Storage is reused from frame to frame.
#pragma once
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_root.h"

namespace gm {

namespace widget_order {
struct Entry {
  UIWidget* widget;
  float alpha;
  int depth;
  size_t order;
};
// Active, enabled widgets under the root with their panel alpha, sorted by
// depth then scene order: the draw order, and so the order clicks are
// tested in (the last is topmost).
void collect(const UIRoot& root, std::vector<Entry>& out);
// Every root of the world in draw order (ascending depth, then scene order).
void collectRoots(const World& world, std::vector<UIRoot*>& out);
// Roots in scene order into draw order.
void sortRoots(std::vector<UIRoot*>& roots);
// Whether an active root shows a widget at a point in screen pixels
// (origin bottom-left) on a screen of that size; `scratch` is reused.
bool showsWidgetAt(UIRoot& root, Vec2 screenPoint, int screenWidth, int screenHeight, std::vector<Entry>& scratch);
}  // namespace widget_order

// Whether any widget of the world is drawn at the point: the widgets lie over
// the 3D scene, so a tap there is theirs, not the scene's.
bool widgetShownAt(World& world, Vec2 screenPoint);

struct WidgetDraw {
  const UISprite* sprite = nullptr;  // exactly one of sprite and label
  const UILabel* label = nullptr;
  WidgetRect rect;           // screen pixels, origin bottom-left
  float pixelsPerUnit = 1;   // screen pixels per virtual pixel, with the object's scale
  Color color;               // with panel alpha and button tint applied
  int rootDepth = 0;         // where among the cameras its root draws
};

class WidgetDrawList {
 public:
  // Lays out every root for this screen size and collects what is visible.
  void build(World& world, int screenWidth, int screenHeight);
  const std::vector<WidgetDraw>& items() const { return items_; }
  void clear() { items_.clear(); }

 private:
  std::vector<UIRoot*> sceneRoots_, roots_;  // in scene order; in draw order
  uint64_t rootsSeen_ = ~uint64_t(0);
  std::vector<WidgetDraw> items_;
  std::vector<widget_order::Entry> entries_;
};

}  // namespace gm
