// From desktop devices to the phone-shaped Input the scripts read: key names
// and mouse positions in drawable pixels from the bottom-left. The events of
// one frame and the tilt from keys or a stick are shared with the web front end
// (engine/input).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/input/pending_input.h"
#include "engine/input/tilt_control.h"

namespace gm {

// Lower-case names (engine/input/input.h): "a".."z", "0".."9", "left", "right",
// "up", "down", "space", "escape", "return", "backspace", "tab", "f1".."f12",
// "comma", "period", "minus", "equals", "left shift", "right shift",
// "left ctrl", "right ctrl", "left alt", "right alt", "delete", "enter"
// (keypad). The Android back key reads as "escape". Empty: not a key we name.
std::string_view inputKeyName(SDL_Keycode key);

// A mouse position in window points (origin top-left) as drawable pixels
// (origin bottom-left), at the pixel's centre; high-DPI windows have more
// drawable pixels than points.
Vec2 windowToPixels(int x, int y, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

}  // namespace gm
