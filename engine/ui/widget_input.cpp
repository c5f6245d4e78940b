/*
 * Turns pointer edges into button clicks. update passes them to press and release, which both ask
 * buttonAt for the target in this root and coveredAt whether a higher root takes the point. The
 * pressed flag on the button links the two calls. buttonAt also refills buttons_, the list release
 * uses to clear those flags.
 */
#include "engine/ui/widget_input.h"

#include "engine/core/world.h"
#include "engine/ui/widget_draw_list.h"
#include "engine/ui/widget_root.h"

namespace gm {

// The first widget counts even when disabled. Its button then cannot be hit: buttonAt skips it as
// having a widget, and collect leaves the widget out.
const UIWidget* UIButton::hitWidget() const {
  for (auto& c : gameObject().components())
    if (auto* w = dynamic_cast<const UIWidget*>(c.get())) return w;
  return nullptr;
}

Vec2 UIButton::screenCentre(int screenWidth, int screenHeight) {
  UIRoot* root = widgetRootOf(gameObject());
  if (!root) return {};
  // Layout has to come first, since placement reads the positions it gives to anchors.
  WidgetScreen screen = root->layout(screenWidth, screenHeight);
  Vec2 origin, scale;
  UIRoot::placement(transform(), root->transform(), origin, scale);
  if (const UIWidget* w = hitWidget()) {
    WidgetRect r = root->screenRect(*w, screen);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  return screen.toScreen(origin);
}

void UIButton::describe(FieldSet<UIButton>& f) {
  f.field("width", &UIButton::width);
  f.field("height", &UIButton::height);
  f.field("pressedTint", &UIButton::pressedTint);
}

UIButton* UICamera::buttonAt(Vec2 screenPoint) {
  // Cleared before the early returns, so release does not walk buttons left from an earlier call.
  buttons_.clear();
  UIRoot* root = widgetRootOf(gameObject());
  if (!root || !root->isActiveAndEnabled()) return nullptr;
  root->gameObject().getComponentsInChildren(buttons_);
  const Input& in = world().input();
  WidgetScreen screen = root->layout(in.screenWidth(), in.screenHeight());

  UIButton* hit = nullptr;
  // Buttons without a widget of their own lie below every widget.
  for (UIButton* b : buttons_) {
    if (!b->isActiveAndEnabled() || b->hitWidget()) continue;
    Vec2 origin, scale;
    UIRoot::placement(b->transform(), root->transform(), origin, scale);
    float bw = b->width * scale.x, bh = b->height * scale.y;
    if (screen.toScreen(WidgetRect{origin.x - bw / 2, origin.y - bh / 2, bw, bh}).contains(screenPoint)) hit = b;
  }
  // Then in draw order: the last one hit is the topmost.
  widget_order::collect(*root, entries_);
  for (const auto& e : entries_) {
    auto* b = e.widget->gameObject().getComponent<UIButton>();
    // With several widgets on one object only the first is the hit area. Testing enabled() is
    // enough here, as collect already drops inactive objects.
    if (!b || !b->enabled() || b->hitWidget() != e.widget) continue;
    if (root->screenRect(*e.widget, screen).contains(screenPoint)) hit = b;
  }
  return hit;
}

bool UICamera::coveredAt(Vec2 screenPoint) {
  const UIRoot* mine = widgetRootOf(gameObject());
  widget_order::collectRoots(world(), roots_);
  const Input& in = world().input();
  bool above = false;
  for (UIRoot* r : roots_) {
    if (above && widget_order::showsWidgetAt(*r, screenPoint, in.screenWidth(), in.screenHeight(), entries_))
      return true;
    // Updated after the test, so this camera's own root does not cover itself. Roots of equal
    // depth that come later in scene order do count as above.
    above = above || r == mine;
  }
  return false;
}

void UICamera::press(Vec2 screenPoint) {
  if (UIButton* b = buttonAt(screenPoint); b && !coveredAt(screenPoint)) b->pressed_ = true;
}

void UICamera::release(Vec2 screenPoint) {
  UIButton* b = buttonAt(screenPoint);
  // Read before the loop below clears the flags, or no release would count as a click.
  bool click = b && b->pressed_;
  // Every press ends with the release, wherever it happens.
  for (UIButton* any : buttons_) any->pressed_ = false;
  if (click && !coveredAt(screenPoint)) deliverClick(b->gameObject());
}

void UICamera::update() {
  const Input& in = world().input();
  // Press is handled before release so that a tap with both edges in one frame still clicks.
  if (in.pointerWentDown()) press(in.pointerPosition());
  if (in.pointerWentUp()) release(in.pointerPosition());
}

void deliverClick(GameObject& button) {
  // Handlers are gathered before any runs, because onClick may add or remove components and upset
  // a loop over the live list.
  std::vector<Component*> handlers;
  for (auto& c : button.components())
    if (dynamic_cast<WidgetClickHandler*>(c.get())) handlers.push_back(c.get());
  for (Component* c : handlers)
    button.world().guarded(*c, "OnClick", [c] { dynamic_cast<WidgetClickHandler*>(c)->onClick(); });
}

}  // namespace gm
