/*
 * Flattens each root's object tree into a back-to-front list of widgets. walk gathers entries with
 * their accumulated panel alpha, collect sorts them, and build turns them into screen rectangles
 * and final colours. The point queries use the same entries, so hit tests agree with the drawing
 * order. In both paths root layout runs before any rectangle is computed, because it moves the
 * anchored objects those rectangles depend on.
 */
#include "engine/ui/widget_draw_list.h"

#include <algorithm>

#include "engine/ui/widget_input.h"

namespace gm {

namespace widget_order {

namespace {
// alpha is passed by value, so a panel affects its own object and subtree but not its siblings. A
// panel at 0.5 inside another at 0.5 gives its widgets 0.25; a disabled panel leaves the product
// unchanged.
void walk(const Transform& t, float alpha, std::vector<Entry>& out) {
  const GameObject& o = t.gameObject();
  if (!o.activeInHierarchy()) return;
  if (auto* p = o.getComponent<UIPanel>(); p && p->enabled()) alpha *= p->alpha;
  for (auto& c : o.components())
    if (auto* w = dynamic_cast<UIWidget*>(c.get()); w && w->enabled()) out.push_back({w, alpha, w->depth, out.size()});
  for (const Transform* c : t.children()) walk(*c, alpha, out);
}
}  // namespace

void collect(const UIRoot& root, std::vector<Entry>& out) {
  out.clear();
  walk(root.transform(), 1.f, out);
  // The sort must be stable to keep scene order among equal depths: A, B, C with depths 0, 1, 0
  // come out as A, C, B.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
}

void sortRoots(std::vector<UIRoot*>& roots) {
  std::stable_sort(roots.begin(), roots.end(), [](const UIRoot* a, const UIRoot* b) { return a->depth < b->depth; });
}

void collectRoots(const World& world, std::vector<UIRoot*>& out) {
  out.clear();
  world.collect(out);
  sortRoots(out);
}

bool showsWidgetAt(UIRoot& root, Vec2 screenPoint, int screenWidth, int screenHeight, std::vector<Entry>& scratch) {
  if (!root.isActiveAndEnabled()) return false;
  WidgetScreen screen = root.layout(screenWidth, screenHeight);
  collect(root, scratch);
  // Order is irrelevant here, since one visible widget is enough. A widget whose own or panel
  // alpha is 0 does not count.
  for (const auto& e : scratch)
    if (e.alpha * e.widget->color.a > 0 && root.screenRect(*e.widget, screen).contains(screenPoint)) return true;
  return false;
}

}  // namespace widget_order

bool widgetShownAt(World& world, Vec2 screenPoint) {
  std::vector<UIRoot*> roots;
  world.collect(roots);
  std::vector<widget_order::Entry> scratch;
  const Input& in = world.input();
  for (UIRoot* r : roots)
    if (widget_order::showsWidgetAt(*r, screenPoint, in.screenWidth(), in.screenHeight(), scratch)) return true;
  return false;
}

void WidgetDrawList::build(World& world, int screenWidth, int screenHeight) {
  items_.clear();
  world.collectIfChanged(sceneRoots_, rootsSeen_);  // searched for only when the components change
  // Sorting works on a copy. Sorting sceneRoots_ itself would lose the scene order that settles
  // equal depths once a depth changes again.
  roots_.assign(sceneRoots_.begin(), sceneRoots_.end());
  widget_order::sortRoots(roots_);  // every frame: a depth may change while the list does not
  for (UIRoot* root : roots_) {
    if (!root->isActiveAndEnabled()) continue;
    WidgetScreen screen = root->layout(screenWidth, screenHeight);
    widget_order::collect(*root, entries_);
    for (const auto& e : entries_) {
      WidgetDraw d;
      d.sprite = dynamic_cast<const UISprite*>(e.widget);
      d.label = d.sprite ? nullptr : dynamic_cast<const UILabel*>(e.widget);
      if (!d.sprite && !d.label) continue;
      Vec2 origin, scale;
      UIRoot::placement(e.widget->transform(), root->transform(), origin, scale);
      d.rect = screen.toScreen(e.widget->rectAt(origin, scale));
      if (d.rect.width <= 0 || d.rect.height <= 0) continue;
      // Lengths that have no axis of their own follow the smaller scale: at 1 pixel per unit, a
      // scale of (2, 0.5) gives 0.5.
      d.pixelsPerUnit = screen.pixelsPerUnit * std::min(std::abs(scale.x), std::abs(scale.y));
      d.color = e.widget->color;
      d.rootDepth = root->depth;
      d.color.a *= e.alpha;
      if (d.sprite)
        if (auto* b = e.widget->gameObject().getComponent<UIButton>(); b && b->isPressed() && b->hitWidget() == e.widget) {
          d.color.r *= b->pressedTint.r;
          d.color.g *= b->pressedTint.g;
          d.color.b *= b->pressedTint.b;
        }
      if (d.color.a <= 0) continue;
      items_.push_back(d);
    }
  }
}

}  // namespace gm
