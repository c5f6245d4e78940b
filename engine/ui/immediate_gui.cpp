/*
 * Answers the drawing and button calls a script repeats once per event. beginPass stores the event
 * and resets the pass; the calls that follow read that event to decide whether to record a
 * command, note a press or report a click. Buttons are told apart only by their call order, so the
 * passes of a press and its release must lay them out in the same order. The recorded lists stay
 * readable until the next Repaint begins.
 */
#include "engine/ui/immediate_gui.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/world.h"

namespace gm {

using nlohmann::json;

// Relies on ctx.fail not returning: out is then written only by a value that passed every check.
// Width and height start at 0, so leaving either one out is refused too.
void readGuiTexture(const json& v, GuiTexture& out, FieldContext& ctx) {
  using fieldio::read;
  if (!v.is_object()) ctx.fail("expected a GUI texture {\"texture\", \"width\", \"height\"}, got " + v.dump());
  GuiTexture t;
  for (auto& [key, value] : v.items()) {
    if (key == "texture") read(value, t.texture, ctx);
    else if (key == "width") read(value, t.width, ctx);
    else if (key == "height") read(value, t.height, ctx);
    else if (key == "caption") read(value, t.caption, ctx);
    else if (key == "captionColor") read(value, t.captionColor, ctx);
    else if (key == "captionScale") read(value, t.captionScale, ctx);
    else ctx.fail("a GUI texture has no field \"" + key + "\"");
  }
  if (t.width <= 0 || t.height <= 0 || t.width > 8192 || t.height > 8192)
    ctx.fail("a GUI texture needs a width and a height of 1 to 8192 pixels");
  out = std::move(t);
}

GuiSkin GuiSkin::parse(std::string_view text, const std::string& where) {
  // With exceptions off, bad JSON comes back as a discarded value, so the error thrown below can
  // name `where`. Keys that are absent keep the defaults of GuiSkin.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::invalid_argument(where + ": a GUI skin is a JSON object");
  GuiSkin s;
  auto colour = [&](const std::string& key, Color& out) {
    if (!j.contains(key)) return;
    if (!j[key].is_string() || !parseHexColor(j[key].get<std::string>(), out))
      throw std::invalid_argument(where + ": /" + key + ": expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
  };
  auto string = [&](const std::string& key, std::string& out) {
    if (!j.contains(key)) return;
    if (!j[key].is_string()) throw std::invalid_argument(where + ": /" + key + ": expected text");
    out = j[key].get<std::string>();
  };
  for (auto& [key, value] : j.items())
    if (key != "name" && key != "buttonTexture" && key != "buttonColor" && key != "textColor" && key != "fontScale")
      throw std::invalid_argument(where + ": a GUI skin has no field \"" + key + "\"");
  string("name", s.name);
  string("buttonTexture", s.buttonTexture);
  colour("buttonColor", s.buttonColor);
  colour("textColor", s.textColor);
  if (j.contains("fontScale")) {
    if (!j["fontScale"].is_number() || !(j["fontScale"].get<double>() > 0 && j["fontScale"].get<double>() <= 1))
      throw std::invalid_argument(where + ": /fontScale: expected a number above 0 and at most 1");
    s.fontScale = j["fontScale"].get<float>();
  }
  return s;
}

bool Gui::repainting() const { return event_ && event_->type == GuiEventType::Repaint; }

// Clamps after multiplying: a button alpha of 0.92 under a tint alpha of 2 gives 1.84, stored as
// 1.
Color Gui::tinted(Color c) const {
  // Tints multiply like an image's colour; an alpha above the range is opaque.
  Color t = color;
  auto clamp01 = [](float v) { return v < 0 ? 0.f : (v > 1 ? 1.f : v); };
  return {clamp01(c.r * t.r), clamp01(c.g * t.g), clamp01(c.b * t.b), clamp01(c.a * t.a)};
}

void Gui::drawTexture(const GuiRect& r, const std::string& texture) {
  if (!repainting()) return;
  GuiDrawCommand c;
  c.kind = GuiDrawCommand::Kind::Texture;
  c.rect = r;
  c.texture = texture;
  c.color = tinted({1, 1, 1, 1});
  commands_.push_back(std::move(c));
}

void Gui::drawTexture(const GuiRect& r, const GuiTexture& picture) {
  if (!repainting()) return;
  drawTexture(r, picture.texture);
  if (!picture.caption.empty())
    label(r, picture.caption, r.height * picture.captionScale, GuiTextAlign::Center, picture.captionColor);
}

void Gui::label(const GuiRect& r, std::string_view text, float lineHeight, GuiTextAlign align, Color textColor) {
  if (!repainting() || text.empty()) return;
  GuiDrawCommand c;
  c.kind = GuiDrawCommand::Kind::Text;
  c.rect = r;
  c.text = std::string(text);
  c.lineHeight = lineHeight;
  c.align = align;
  c.color = tinted(textColor);
  commands_.push_back(std::move(c));
}

bool Gui::button(const GuiRect& r, std::string_view text) {
  // The id is taken before any return, so a button has the same number in each pass with the same
  // layout. Where buttons 0 and 1 overlap, a press sets hotControl_ to 0, then 1, and only button
  // 1 answers the release.
  const int id = controlInPass_++;
  if (!event_) return false;
  switch (event_->type) {
    case GuiEventType::MouseDown:
      if (r.contains(event_->mousePosition)) hotControl_ = id;  // the topmost (last) button wins
      return false;
    case GuiEventType::MouseUp:
      // Only flagged here: if button 0 cleared hotControl_ at once, button 1, called later in this
      // pass, could not recognise its own release.
      pressEndedThisPass_ = true;
      return hotControl_ == id && r.contains(event_->mousePosition);
    case GuiEventType::Repaint:
      // Recorded before the label test, so invisible buttons are listed as well.
      buttons_.push_back({r, std::string(text)});
      if (!text.empty()) {
        const GuiSkin fallback;
        const GuiSkin& s = skin ? *skin : fallback;
        GuiDrawCommand box;
        box.rect = r;
        box.texture = s.buttonTexture;
        box.color = tinted(s.buttonColor);
        commands_.push_back(std::move(box));
        // Added after the box so the text lies over it; a button 60 pixels high at fontScale 0.45
        // gets 27 pixel lines.
        label(r, text, r.height * s.fontScale, GuiTextAlign::Center, s.textColor);
      }
      return false;
    default: return false;
  }
}

// Keeps only the address of e, which must stay alive until endFrame or the next beginPass.
void Gui::beginPass(const GuiEvent& e) {
  // A press that ended in the previous pass belongs to nobody any more.
  if (pressEndedThisPass_) hotControl_ = -1;
  pressEndedThisPass_ = false;
  event_ = &e;
  controlInPass_ = 0;
  if (e.type == GuiEventType::Repaint) {
    commands_.clear();
    buttons_.clear();
  }
  // Each pass starts from the default look, as scripts expect.
  color = {1, 1, 1, 1};
  skin = nullptr;
}

void Gui::endFrame() { event_ = nullptr; }

// Searches backwards, so of two buttons with one label the later is found, as with presses. The
// pointer is good until the next Repaint pass.
const GuiButtonRecord* Gui::findButton(std::string_view label) const {
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it)
    if (it->label == label) return &*it;
  return nullptr;
}

}  // namespace gm
