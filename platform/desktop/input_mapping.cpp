/*
 * Translates SDL key codes and mouse positions into the key names and bottom-left pixel
 * coordinates that the game's input takes. Neither function keeps state, so calls may come in any
 * order. The returned names view string literals, so they stay valid for the whole run.
 */
#include "platform/desktop/input_mapping.h"

#include <cmath>

namespace gm {

std::string_view inputKeyName(SDL_Keycode k) {
  static constexpr const char* kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                             "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  static constexpr const char* kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static constexpr const char* kFunctions[] = {"f1", "f2", "f3", "f4", "f5", "f6",
                                               "f7", "f8", "f9", "f10", "f11", "f12"};
  // SDL numbers the letters in a row, as ASCII does, so SDLK_c - SDLK_a is 2 and picks "c"; the
  // digits and F1 to F12 work the same way.
  if (k >= SDLK_a && k <= SDLK_z) return kLetters[k - SDLK_a];
  if (k >= SDLK_0 && k <= SDLK_9) return kDigits[k - SDLK_0];
  if (k >= SDLK_F1 && k <= SDLK_F12) return kFunctions[k - SDLK_F1];
  switch (k) {
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_SPACE: return "space";
    case SDLK_ESCAPE: return "escape";
    case SDLK_AC_BACK: return "escape";
    case SDLK_RETURN: return "return";
    case SDLK_KP_ENTER: return "enter";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_DELETE: return "delete";
    case SDLK_TAB: return "tab";
    case SDLK_COMMA: return "comma";
    case SDLK_PERIOD: return "period";
    case SDLK_MINUS: return "minus";
    case SDLK_EQUALS: return "equals";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LALT: return "left alt";
    case SDLK_RALT: return "right alt";
    default: return {};
  }
}

Vec2 windowToPixels(int x, int y, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
  // Without this a window of no size would divide by zero below.
  if (windowWidth <= 0 || windowHeight <= 0) return {};
  float sx = float(drawableWidth) / float(windowWidth), sy = float(drawableHeight) / float(windowHeight);
  // With a 540 x 960 window and a 1080 x 1920 drawable, both scales are 2: the top-left point (0,
  // 0) becomes (1, 1919), and y = 959, the bottom row, becomes 1.
  return {(float(x) + 0.5f) * sx, (float(windowHeight - y) - 0.5f) * sy};
}

}  // namespace gm
