// The immediate-mode GUI of OnGUI passes: scripts draw textures and text and
// lay buttons over rectangles, every pass, in GUI space (pixels, origin at the
// top-left of the screen). Nothing is retained between frames but the press
// in progress.
//
//   void onGUI() override {
//     Gui& gui = world().gui();
//     gui.drawTexture({0, 0, w, h}, bg);
//     if (gui.button({10, 500, 120, 60}, "")) quit();   // an invisible button
//   }
//
// Drawing is recorded in the Repaint pass only (the renderer draws the record
// after the 3D scene); buttons answer in the pass of the event that finishes a
// press: true on the release of a press that began on the same button.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"

namespace gm {

struct GuiEvent;
class FieldContext;

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool operator==(const GuiRect&) const = default;
};

// A picture for the GUI: a texture recipe (render/texture_recipes.h) with the
// pixel size it was drawn for, and an optional caption drawn over it. Scripts
// scale their rectangles from the size, as they would from an image file's.
struct GuiTexture {
  std::string texture;       // a texture recipe; empty: white
  int width = 0, height = 0;  // pixels
  std::string caption;       // drawn centred over the picture
  Color captionColor{1, 1, 1, 1};
  float captionScale = 0.5f;  // caption line height as a fraction of the drawn height
  bool empty() const { return width <= 0 || height <= 0; }
};
// Scene value: {"texture": "solid:#223344", "width": 200, "height": 80,
// "caption": "EXIT", "captionColor": "#ffffff", "captionScale": 0.5}.
// (A custom field reader: FieldSet::custom.)
void readGuiTexture(const nlohmann::json& v, GuiTexture& out, FieldContext& ctx);

// The look of labelled buttons and labels. A skin is a text resource of JSON:
// {"name": "...", "buttonTexture": "...", "buttonColor": "#rrggbbaa",
//  "textColor": "#rrggbb", "fontScale": 0.45}.
struct GuiSkin {
  std::string name;
  std::string buttonTexture;
  Color buttonColor{0.16f, 0.18f, 0.24f, 0.92f};
  Color textColor{1, 1, 1, 1};
  float fontScale = 0.45f;  // label line height as a fraction of the button height

  // Throws std::invalid_argument naming `where` and the field at fault.
  static GuiSkin parse(std::string_view json, const std::string& where);
};

enum class GuiTextAlign { Left, Center, Right };

struct GuiDrawCommand {
  enum class Kind { Texture, Text } kind = Kind::Texture;
  GuiRect rect;
  std::string texture;  // Texture: a texture recipe
  Color color{1, 1, 1, 1};
  std::string text;     // Text: shrunk to fit the rectangle's width if it must
  float lineHeight = 0;  // Text: pixels per line
  GuiTextAlign align = GuiTextAlign::Center;
};

// A button laid out in the latest Repaint pass, for drivers that press by label.
struct GuiButtonRecord {
  GuiRect rect;
  std::string label;
};

class Gui {
 public:
  // --- for scripts, inside OnGUI ------------------------------------------
  // The tint of everything drawn next. Alpha values above 1 draw opaque.
  Color color{1, 1, 1, 1};
  // The skin of labelled buttons; null draws the default look.
  const GuiSkin* skin = nullptr;

  void drawTexture(const GuiRect& r, const std::string& texture);
  void drawTexture(const GuiRect& r, const GuiTexture& picture);
  void label(const GuiRect& r, std::string_view text, float lineHeight, GuiTextAlign align = GuiTextAlign::Center,
             Color textColor = {1, 1, 1, 1});
  // An empty label makes an invisible button. True in the pass of the release.
  bool button(const GuiRect& r, std::string_view label);
  const GuiEvent& currentEvent() const { return *event_; }

  // --- for the world and the front ends -----------------------------------
  void beginPass(const GuiEvent& e);
  void endFrame();
  // What the latest Repaint pass drew, in order.
  const std::vector<GuiDrawCommand>& commands() const { return commands_; }
  const std::vector<GuiButtonRecord>& buttons() const { return buttons_; }
  // The latest button whose label is `label`, or null.
  const GuiButtonRecord* findButton(std::string_view label) const;

 private:
  bool repainting() const;
  Color tinted(Color c) const;

  const GuiEvent* event_ = nullptr;
  std::vector<GuiDrawCommand> commands_;
  std::vector<GuiButtonRecord> buttons_;
  int controlInPass_ = 0;
  int hotControl_ = -1;  // the button a press began on
  bool pressEndedThisPass_ = false;
};

}  // namespace gm
