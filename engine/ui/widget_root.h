// The widget root and the screen it lays widgets out on.
//
// The root keeps a reference screen (1080 x 1920, portrait) wholly visible:
// one virtual pixel is min(screen width / 1080, screen height / 1920) screen
// pixels, and the extra room of a taller or wider screen extends the virtual
// screen around the reference, centred. Anchors pin their object to a side
// or corner of that virtual screen, so a header stays at the top on every
// aspect ratio while centred panels never leave the reference area.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"

namespace gm {

// How the virtual screen maps to the real one, for one screen size.
struct WidgetScreen {
  float screenWidth = 0, screenHeight = 0;  // pixels
  float pixelsPerUnit = 1;                  // screen pixels per virtual pixel
  float width = 0, height = 0;              // the virtual screen

  // Virtual coordinates (origin at the screen centre) to screen pixels
  // (origin bottom-left), and back.
  Vec2 toScreen(Vec2 v) const;
  Vec2 toVirtual(Vec2 screen) const;
  WidgetRect toScreen(const WidgetRect& r) const;
};

class UIRoot : public Component {
  GM_COMPONENT(UIRoot)

 public:
  float manualWidth = 1080, manualHeight = 1920;
  // Where the root draws among the cameras: after every camera of this depth
  // or less, before deeper ones (a network's full-screen ad, at 1000, covers
  // the interface). Roots draw in ascending depth, equal depths in scene
  // order; a root drawn over another takes the pointer wherever it shows a widget.
  int depth = kDefaultDepth;
  static constexpr int kDefaultDepth = 100;

  WidgetScreen screenFor(int screenWidth, int screenHeight) const;
  // Places every anchor under the root for this screen size. Cheap when
  // nothing changed; the draw list and the click handling both call it.
  WidgetScreen layout(int screenWidth, int screenHeight);

  // Where a widget's pivot lies (virtual pixels from the screen centre) and
  // how much its object is scaled, following local positions and scales up
  // to the root; rotations are ignored.
  static void placement(const Transform& t, const Transform& root, Vec2& origin, Vec2& scale);
  // The widget's rectangle in screen pixels.
  WidgetRect screenRect(const UIWidget& w, const WidgetScreen& screen) const;

  static void describe(FieldSet<UIRoot>& f);
};

enum class AnchorSide { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

// Sets its object's local position to a side of the virtual screen plus
// `pixelOffset`. Its parent must sit at the root's centre unscaled (the
// widget camera object does).
class UIAnchor : public Component {
  GM_COMPONENT(UIAnchor)

 public:
  AnchorSide side = AnchorSide::Center;
  Vec2 pixelOffset{};

  Vec2 positionOn(const WidgetScreen& screen) const;
  static void describe(FieldSet<UIAnchor>& f);
};

// The root a widget belongs to: the nearest UIRoot up the hierarchy.
UIRoot* widgetRootOf(const GameObject& o);

}  // namespace gm
