/*
 * Fills widget components from scene JSON and keeps their values in range when code changes them
 * later. The describe functions register the fields; a value that needs checking is read by a
 * lambda that reports bad JSON through ctx.fail, while the numeric setters clamp without a report.
 * Sprites and labels share their common fields through describeWidget. Label setters store only
 * real differences and then take a new change stamp, which is what moves version(). A slider draws
 * nothing itself: it pushes its value into the fill of another object's sprite.
 */
#include "engine/ui/widget.h"

#include <algorithm>
#include <array>

#include "engine/ui/change_stamp.h"
#include "engine/ui/scene_enum.h"

namespace gm {

using nlohmann::json;

namespace {

constexpr std::array<SceneEnumName<FillDirection>, 2> kFillDirectionNames{{
    {"Horizontal", FillDirection::Horizontal}, {"Vertical", FillDirection::Vertical}}};


// NaN (a zero duration's 0 / 0) reads as empty.
float clampFraction(float v) { return v == v ? clamp01(v) : 0.f; }

// Where the pivot sits inside the rectangle, 0..1 from the left and bottom.
Vec2 pivotFraction(TextAnchor a) {
  // Both axes start centred and each switch overrides one of them, so UpperLeft ends as {0, 1} and
  // MiddleRight as {1, 0.5}.
  float fx = 0.5f, fy = 0.5f;
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: fx = 0; break;
    case TextAnchor::UpperRight: case TextAnchor::MiddleRight: case TextAnchor::LowerRight: fx = 1; break;
    default: break;
  }
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: fy = 1; break;
    case TextAnchor::LowerLeft: case TextAnchor::LowerCenter: case TextAnchor::LowerRight: fy = 0; break;
    default: break;
  }
  return {fx, fy};
}

// The negated comparison also refuses NaN, which a plain `out < 0` would let through.
void readNonNegative(const json& v, float& out, FieldContext& ctx) {
  fieldio::read(v, out, ctx);
  if (!(out >= 0)) ctx.fail("expected a size of 0 or more, got " + v.dump());
}

}  // namespace

// The pivot fraction is taken of the scaled size. A 100 x 100 widget with an UpperLeft pivot at
// (50, 50) and scale 2 is 200 x 200 and starts at (50, 50 - 200) = (50, -150).
WidgetRect UIWidget::rectAt(Vec2 origin, Vec2 scale) const {
  float w = width * scale.x, h = height * scale.y;
  Vec2 f = pivotFraction(pivot);
  return {origin.x - f.x * w, origin.y - f.y * h, w, h};
}

template <class W>
void UIWidget::describeWidget(FieldSet<W>& f) {
  f.custom("width", [](W& w, const json& v, FieldContext& ctx) { readNonNegative(v, w.width, ctx); });
  f.custom("height", [](W& w, const json& v, FieldContext& ctx) { readNonNegative(v, w.height, ctx); });
  f.custom("pivot", [](W& w, const json& v, FieldContext& ctx) { w.pivot = readSceneEnum<TextAnchor>(v, ctx, textAnchorNames()); });
  // The cast turns a pointer to a UIWidget member into one of W, the component type this FieldSet
  // describes.
  f.field("depth", static_cast<int W::*>(&UIWidget::depth));
  f.field("color", static_cast<Color W::*>(&UIWidget::color));
}

void UISprite::setFillAmount(float amount) { fillAmount_ = clampFraction(amount); }

void UISprite::describe(FieldSet<UISprite>& f) {
  describeWidget(f);
  f.field("texture", &UISprite::texture);
  f.custom("cornerRadius", [](UISprite& s, const json& v, FieldContext& ctx) { readNonNegative(v, s.cornerRadius, ctx); });
  f.custom("borderWidth", [](UISprite& s, const json& v, FieldContext& ctx) { readNonNegative(v, s.borderWidth, ctx); });
  f.field("borderColor", &UISprite::borderColor);
  f.custom("fillDirection", [](UISprite& s, const json& v, FieldContext& ctx) {
    s.fillDirection = readSceneEnum<FillDirection>(v, ctx, kFillDirectionNames);
  });
  f.custom("fillAmount", [](UISprite& s, const json& v, FieldContext& ctx) {
    float a = 1;
    fieldio::read(v, a, ctx);
    // Scene data outside the range is reported here, because setFillAmount would quietly clamp it.
    if (!(a >= 0 && a <= 1)) ctx.fail("expected a fill amount from 0 to 1, got " + v.dump());
    s.setFillAmount(a);
  });
}

// version_ has no initializer in the class, so the constructor has to give it its first stamp.
UILabel::UILabel() : version_(nextChangeStamp()) {}

void UILabel::changed() { version_ = nextChangeStamp(); }

void UILabel::setText(std::string_view text) {
  // In place: labels that change every step (score, currency) keep their buffer.
  if (text_ == text) return;
  text_.assign(text);
  changed();
}
void UILabel::setFontSize(float size) {
  // Clamping comes before the comparison: setting 0.5 and then 0.2 stores 1 both times, and the
  // second call is not a change.
  size = std::max(size, 1.f);
  if (size != fontSize_) fontSize_ = size, changed();
}
void UILabel::setAlignment(TextAlignment a) {
  if (a != alignment_) alignment_ = a, changed();
}
void UILabel::setWrap(bool w) {
  if (w != wrap_) wrap_ = w, changed();
}
void UILabel::setFont(std::string font) {
  // The default name replaces an empty one before the comparison, so clearing the font of a label
  // already using the default leaves its version alone.
  if (font.empty()) font = std::string(TextMesh::kDefaultFont);
  if (font != font_) font_ = std::move(font), changed();
}

// These fields go through the setters, so loaded values move the version just as later changes do.
void UILabel::describe(FieldSet<UILabel>& f) {
  describeWidget(f);
  f.custom("text", [](UILabel& l, const json& v, FieldContext& ctx) {
    std::string s;
    fieldio::read(v, s, ctx);
    l.setText(s);
  });
  f.custom("fontSize", [](UILabel& l, const json& v, FieldContext& ctx) {
    float s = 0;
    fieldio::read(v, s, ctx);
    if (!(s >= 1)) ctx.fail("expected a font size (line height in virtual pixels) of 1 or more, got " + v.dump());
    l.setFontSize(s);
  });
  f.custom("alignment", [](UILabel& l, const json& v, FieldContext& ctx) {
    l.setAlignment(readSceneEnum<TextAlignment>(v, ctx, textAlignmentNames()));
  });
  f.custom("wrap", [](UILabel& l, const json& v, FieldContext& ctx) {
    bool w = false;
    fieldio::read(v, w, ctx);
    l.setWrap(w);
  });
  f.custom("font", [](UILabel& l, const json& v, FieldContext& ctx) {
    std::string s;
    fieldio::read(v, s, ctx);
    l.setFont(s);
  });
}

// The value is kept even when there is no foreground or it has no UISprite; only the push to the
// sprite is skipped.
void UISlider::setValue(float v) {
  value_ = clampFraction(v);
  if (foreground)
    if (auto* s = foreground->getComponent<UISprite>()) s->setFillAmount(value_);
}

// Loading sets value_ alone, so this first push brings the sprite's fill in line with it.
void UISlider::start() { setValue(value_); }

void UISlider::describe(FieldSet<UISlider>& f) {
  f.field("foreground", &UISlider::foreground);
  f.custom("value", [](UISlider& s, const json& v, FieldContext& ctx) {
    float x = 1;
    fieldio::read(v, x, ctx);
    if (!(x >= 0 && x <= 1)) ctx.fail("expected a slider value from 0 to 1, got " + v.dump());
    s.value_ = x;
  });
}

void UIPanel::describe(FieldSet<UIPanel>& f) {
  f.custom("alpha", [](UIPanel& p, const json& v, FieldContext& ctx) {
    fieldio::read(v, p.alpha, ctx);
    if (!(p.alpha >= 0 && p.alpha <= 1)) ctx.fail("expected an alpha from 0 to 1, got " + v.dump());
  });
}

}  // namespace gm
