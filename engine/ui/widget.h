// The retained widget toolkit: screen-space panels, sprites, labels and
// sliders laid out on a virtual portrait screen, drawn after the 3D scene.
//
// How to use it (scene files, like every other component):
//
//   "UI Root (2D)"          UIRoot     the virtual screen (1080 x 1920 by default)
//     "Camera"              UICamera   its orthographic view; delivers clicks
//       "Anchor"            UIAnchor   pinned to a side of the screen ("Center", "Top", ...)
//         "MainMenu"        UIPanel    a group shown and hidden by its active flag
//           "Background"    UISprite   {"width": 900, "height": 1200, "color": "#203040", "cornerRadius": 40}
//           "Button_Play"   UISprite + UIButton + a script that implements WidgetClickHandler
//             "Label"       UILabel    {"text": "PLAY", "fontSize": 72, "width": 400, "height": 100}
//
// Positions are the objects' local positions in virtual pixels (x right,
// y up, relative to the parent); local scale scales a widget and its
// children. A widget is drawn while its object is active in the hierarchy and
// the component is enabled, in scene order (parents before children) unless
// "depth" says otherwise (higher on top). A click is a press and a release on
// the same button; the topmost button under the pointer gets it, and every
// WidgetClickHandler on the button's object has onClick() called.
//
// A progress bar is a UISprite with "fillAmount" 0..1 (see fillDirection);
// a slider drives the fill of its "foreground" sprite from its value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/text_mesh.h"

namespace gm {

// A rectangle in virtual pixels, or in screen pixels; origin bottom-left.
struct WidgetRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  bool operator==(const WidgetRect&) const = default;
};

// Something with a size on the virtual screen. The pivot names which point of
// the rectangle sits at the object's position.
class UIWidget : public Component {
 public:
  float width = 100, height = 100;
  TextAnchor pivot = TextAnchor::MiddleCenter;
  int depth = 0;
  Color color{1, 1, 1, 1};

  // The rectangle around a pivot at `origin`, scaled by `scale`.
  WidgetRect rectAt(Vec2 origin, Vec2 scale) const;

 protected:
  template <class W>
  static void describeWidget(FieldSet<W>& f);
};

enum class FillDirection { Horizontal, Vertical };

// A filled rectangle: a plain colour, a texture recipe (render/texture_recipes.h)
// tinted by the colour, or a rounded box; optionally with a border. The fill
// amount cuts it from the left (or the bottom) for bars and meters.
class UISprite : public UIWidget {
  GM_COMPONENT(UISprite)

 public:
  std::string texture;      // empty: the plain colour
  float cornerRadius = 0;   // virtual pixels
  float borderWidth = 0;    // virtual pixels, drawn inside the rectangle
  Color borderColor{0, 0, 0, 1};
  FillDirection fillDirection = FillDirection::Horizontal;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1.
  void setFillAmount(float amount);

  static void describe(FieldSet<UISprite>& f);

 private:
  float fillAmount_ = 1;
};

// Text inside the widget's rectangle. fontSize is the line height in virtual
// pixels. With wrap, lines break between words to fit the width; a block that
// is still too wide or too tall is shrunk to fit, so text is never clipped.
class UILabel : public UIWidget {
  GM_COMPONENT(UILabel)

 public:
  UILabel();

  const std::string& text() const { return text_; }
  // UTF-8. Setting the same text again is not a change.
  void setText(std::string_view text);
  float fontSize() const { return fontSize_; }
  void setFontSize(float size);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);
  bool wrap() const { return wrap_; }
  void setWrap(bool w);
  const std::string& font() const { return font_; }
  void setFont(std::string font);
  // Bumped by every change of what the layout depends on (not the colour).
  uint64_t version() const { return version_; }

  static void describe(FieldSet<UILabel>& f);

 private:
  void changed();
  std::string text_;
  float fontSize_ = 48;
  TextAlignment alignment_ = TextAlignment::Center;
  bool wrap_ = false;
  std::string font_{TextMesh::kDefaultFont};
  uint64_t version_;
};

// A value 0..1 shown as the fill of its foreground sprite.
class UISlider : public Component {
  GM_COMPONENT(UISlider)

 public:
  GameObject* foreground = nullptr;  // its UISprite shows the value

  float value() const { return value_; }
  // Clamped to 0..1.
  void setValue(float v);

  void start() override;
  static void describe(FieldSet<UISlider>& f);

 private:
  float value_ = 1;
};

// A group of widgets shown and hidden together (by its object's active flag);
// its alpha multiplies the alpha of everything under it.
class UIPanel : public Component {
  GM_COMPONENT(UIPanel)

 public:
  float alpha = 1;
  static void describe(FieldSet<UIPanel>& f);
};

}  // namespace gm
