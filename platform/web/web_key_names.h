// Browser keyboard events as the key names the scripts read
// (engine/input/input.h), the same names the desktop gives its keys.
#pragma once
#include <string_view>

namespace gm {

// From KeyboardEvent.key and .code: letters and digits by the character they
// type (so WASD follows the keyboard's layout as on the desktop), the rest by
// the physical key. Empty: a key the game has no name for, left to the browser.
std::string_view webKeyName(std::string_view key, std::string_view code);

// Whether the browser should also act on the key: function keys, and keys
// pressed with Ctrl, Alt or Meta (reload, zoom, full screen, developer tools).
bool webKeyLeftToBrowser(std::string_view name, bool ctrl, bool alt, bool meta);

}  // namespace gm
