/*
 * Draws the consent screen anew in each GUI pass, in sizes derived from the screen, and hands a
 * press of the accept button to the live services instance, which stores the answer and loads the
 * game.
 */
#include "game/host/privacy_policy_prompt.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/immediate_gui.h"
#include "game/host/kestrova_engine.h"

namespace gm {

void PrivacyPolicyPromptCS::describe(FieldSet<PrivacyPolicyPromptCS>& f) {
  f.field("title", &PrivacyPolicyPromptCS::title);
  f.field("body", &PrivacyPolicyPromptCS::body);
  f.field("acceptLabel", &PrivacyPolicyPromptCS::acceptLabel);
}

void PrivacyPolicyPromptCS::onGUI() {
  Gui& gui = world().gui();
  const float W = float(world().input().screenWidth()), H = float(world().input().screenHeight());
  // Laid out on the narrower side, so a landscape window keeps a readable column.
  const float column = std::min(W, H * 0.6f);
  // Centres the column. At 1920 x 1080 it is 648 wide and starts at 636; at 480 x 800 it fills the
  // width and starts at 0.
  const float left = (W - column) / 2;
  const float line = H / 30;
  gui.drawTexture({0, 0, W, H}, "gradient:#101a2c:#24385a");
  gui.drawTexture({left + column * 0.05f, H * 0.14f, column * 0.9f, H * 0.58f}, "solid:#0b1220d8");
  gui.label({left, H * 0.17f, column, line * 2.2f}, title, line * 1.6f, GuiTextAlign::Center, {1, 0.85f, 0.3f, 1});
  gui.label({left + column * 0.1f, H * 0.26f, column * 0.8f, H * 0.42f}, body, line * 0.95f, GuiTextAlign::Center,
            {0.92f, 0.94f, 1, 1});
  // Static because gui.skin keeps a pointer to it; it is built on the first pass and reused.
  static const GuiSkin kAcceptLook = [] {
    GuiSkin s;
    s.buttonColor = {0.18f, 0.65f, 0.36f, 1};
    s.fontScale = 0.42f;
    return s;
  }();
  gui.skin = &kAcceptLook;
  if (gui.button({left + column * 0.2f, H * 0.78f, column * 0.6f, H * 0.085f}, acceptLabel)) {
    if (kestrova_engine* engine = kestrova_engine::instance()) engine->Privacy_Accept_Btn();
  }
  gui.skin = nullptr;
}

}  // namespace gm
