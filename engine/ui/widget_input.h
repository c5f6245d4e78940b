// Clicks on widget buttons. The widget camera (UICamera, on the root's
// "Camera" object) watches the pointer each frame: a press over a button
// marks it pressed, and a release over the same button is a click, delivered
// to every WidgetClickHandler on the button's object. The topmost button
// under the pointer wins (draw order: depth, then scene order); other widgets
// of the same root do not block, but every widget of a root drawn over this
// one does (a prompt over a menu). Only active, enabled buttons are hit.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_draw_list.h"

namespace gm {

// Implemented by the scripts a button click reaches.
class WidgetClickHandler {
 public:
  virtual ~WidgetClickHandler() = default;
  virtual void onClick() = 0;
};

// Makes its object clickable. The hit area is the object's widget (its
// first UIWidget); an object without one uses `width` x `height` around its
// position. While pressed, the object's sprite is tinted by `pressedTint`.
class UIButton : public Component {
  GM_COMPONENT(UIButton)

 public:
  float width = 0, height = 0;
  Color pressedTint{0.8f, 0.8f, 0.8f, 1};

  bool isPressed() const { return pressed_; }
  // The widget whose rectangle is the hit area, or null for width x height.
  const UIWidget* hitWidget() const;
  // The centre of the hit area in screen pixels (origin bottom-left), laid out
  // for that screen size: where a scripted tap presses it.
  Vec2 screenCentre(int screenWidth, int screenHeight);

  void onDisable() override { pressed_ = false; }
  static void describe(FieldSet<UIButton>& f);

 private:
  friend class UICamera;
  bool pressed_ = false;
};

class UICamera : public Component {
  GM_COMPONENT(UICamera)

 public:
  void update() override;
  // The topmost active, enabled button of this camera's root under a
  // point in screen pixels (origin bottom-left), or null.
  UIButton* buttonAt(Vec2 screenPoint);
  // Presses and releases at a point as the pointer would (tests, bots).
  void press(Vec2 screenPoint);
  void release(Vec2 screenPoint);

  // Whether a root drawn over this camera's root shows a widget there.
  bool coveredAt(Vec2 screenPoint);

  static void describe(FieldSet<UICamera>&) {}

 private:
  std::vector<UIButton*> buttons_;  // reused
  std::vector<UIRoot*> roots_;
  std::vector<widget_order::Entry> entries_;
};

// Calls onClick on every click handler of the object; each call is its own
// callback boundary, so one failing script does not stop the others.
void deliverClick(GameObject& button);

}  // namespace gm
