/*
 * Maps virtual coordinates to screen pixels and places objects on the virtual screen. layout
 * derives a WidgetScreen from the screen size and moves the anchors to match; placement then
 * composes local transforms up to the root, and screenRect converts the result to pixels. Callers
 * therefore run layout first and pass the WidgetScreen it returns to screenRect. An anchor's
 * position depends only on that screen and its own settings.
 */
#include "engine/ui/widget_root.h"

#include <algorithm>
#include <array>

#include "engine/ui/scene_enum.h"

namespace gm {

using nlohmann::json;

namespace {

constexpr std::array<SceneEnumName<AnchorSide>, 9> kSideNames{{
    {"Center", AnchorSide::Center},         {"Top", AnchorSide::Top},
    {"Bottom", AnchorSide::Bottom},         {"Left", AnchorSide::Left},
    {"Right", AnchorSide::Right},           {"TopLeft", AnchorSide::TopLeft},
    {"TopRight", AnchorSide::TopRight},     {"BottomLeft", AnchorSide::BottomLeft},
    {"BottomRight", AnchorSide::BottomRight},
}};

// Visits the whole subtree, inactive objects included, and keeps each anchor's z.
void placeAnchors(Transform& t, const WidgetScreen& screen) {
  for (Transform* c : t.children()) {
    GameObject& o = c->gameObject();
    if (auto* a = o.getComponent<UIAnchor>()) {
      Vec2 p = a->positionOn(screen);
      Vec3 now = c->localPosition();
      // Only a real move touches the transform: its version drives caches.
      if (now.x != p.x || now.y != p.y) c->setLocalPosition({p.x, p.y, now.z});
    }
    placeAnchors(*c, screen);
  }
}

}  // namespace

// The virtual origin lands at the middle of the screen. On 540 x 960 pixels at 0.5 pixels per
// unit, (100, 200) becomes (270 + 50, 480 + 100) = (320, 580).
Vec2 WidgetScreen::toScreen(Vec2 v) const {
  return {screenWidth * 0.5f + v.x * pixelsPerUnit, screenHeight * 0.5f + v.y * pixelsPerUnit};
}

Vec2 WidgetScreen::toVirtual(Vec2 s) const {
  return {(s.x - screenWidth * 0.5f) / pixelsPerUnit, (s.y - screenHeight * 0.5f) / pixelsPerUnit};
}

WidgetRect WidgetScreen::toScreen(const WidgetRect& r) const {
  // Only the corner is shifted by the screen centre; width and height are lengths and are just
  // scaled.
  Vec2 p = toScreen(Vec2{r.x, r.y});
  return {p.x, p.y, r.width * pixelsPerUnit, r.height * pixelsPerUnit};
}

WidgetScreen UIRoot::screenFor(int screenWidth, int screenHeight) const {
  WidgetScreen s;
  // Sizes below 1 become 1, which keeps pixelsPerUnit above zero for the divisions here and in
  // toVirtual.
  s.screenWidth = float(std::max(screenWidth, 1));
  s.screenHeight = float(std::max(screenHeight, 1));
  float refW = manualWidth > 0 ? manualWidth : 1080, refH = manualHeight > 0 ? manualHeight : 1920;
  // The smaller ratio makes the whole reference fit. With the default reference, a 540 x 1200
  // screen gives min(0.5, 0.625) = 0.5, so the virtual screen is 1080 x 2400.
  s.pixelsPerUnit = std::min(s.screenWidth / refW, s.screenHeight / refH);
  s.width = s.screenWidth / s.pixelsPerUnit;
  s.height = s.screenHeight / s.pixelsPerUnit;
  return s;
}

WidgetScreen UIRoot::layout(int screenWidth, int screenHeight) {
  WidgetScreen s = screenFor(screenWidth, screenHeight);
  placeAnchors(transform(), s);
  return s;
}

void UIRoot::placement(const Transform& t, const Transform& root, Vec2& origin, Vec2& scale) {
  origin = {0, 0};
  scale = {1, 1};
  // Each step scales what has been gathered so far and then adds the local position. A widget at x
  // 10 with scale 2, under a parent at x 100 with scale 3, ends at 100 + 3 * 10 = 130 with scale
  // 6. The root's own transform is left out.
  for (const Transform* at = &t; at && at != &root; at = at->parent()) {
    Vec3 p = at->localPosition(), s = at->localScale();
    origin = Vec2{p.x + s.x * origin.x, p.y + s.y * origin.y};
    scale = Vec2{scale.x * s.x, scale.y * s.y};
  }
}

WidgetRect UIRoot::screenRect(const UIWidget& w, const WidgetScreen& screen) const {
  Vec2 origin, scale;
  placement(w.transform(), transform(), origin, scale);
  return screen.toScreen(w.rectAt(origin, scale));
}

void UIRoot::describe(FieldSet<UIRoot>& f) {
  f.custom("manualWidth", [](UIRoot& r, const json& v, FieldContext& ctx) {
    fieldio::read(v, r.manualWidth, ctx);
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(r.manualWidth > 0)) ctx.fail("expected a positive reference width, got " + v.dump());
  });
  f.custom("manualHeight", [](UIRoot& r, const json& v, FieldContext& ctx) {
    fieldio::read(v, r.manualHeight, ctx);
    if (!(r.manualHeight > 0)) ctx.fail("expected a positive reference height, got " + v.dump());
  });
  f.field("depth", &UIRoot::depth);
}

// The offset is added in the same y-up units for every side, so it takes a negative y to move down
// from the top: TopLeft on 1080 x 1920 with offset (20, -30) gives (-520, 930).
Vec2 UIAnchor::positionOn(const WidgetScreen& s) const {
  float hx = s.width * 0.5f, hy = s.height * 0.5f;
  Vec2 p{0, 0};
  switch (side) {
    case AnchorSide::Center: break;
    case AnchorSide::Top: p = {0, hy}; break;
    case AnchorSide::Bottom: p = {0, -hy}; break;
    case AnchorSide::Left: p = {-hx, 0}; break;
    case AnchorSide::Right: p = {hx, 0}; break;
    case AnchorSide::TopLeft: p = {-hx, hy}; break;
    case AnchorSide::TopRight: p = {hx, hy}; break;
    case AnchorSide::BottomLeft: p = {-hx, -hy}; break;
    case AnchorSide::BottomRight: p = {hx, -hy}; break;
  }
  return p + pixelOffset;
}

void UIAnchor::describe(FieldSet<UIAnchor>& f) {
  f.custom("side", [](UIAnchor& a, const json& v, FieldContext& ctx) { a.side = readSceneEnum<AnchorSide>(v, ctx, kSideNames); });
  f.field("pixelOffset", &UIAnchor::pixelOffset);
}

// The search starts at the object itself and ignores whether the root is active or enabled, so
// callers that care must test that, as buttonAt does.
UIRoot* widgetRootOf(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (auto* r = t->gameObject().getComponent<UIRoot>()) return r;
  return nullptr;
}

}  // namespace gm
