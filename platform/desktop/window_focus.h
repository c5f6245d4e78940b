// Whether the game is "in the background", as a phone would say: the window
// has lost the keyboard focus or is minimised. The scripts hear of each change
// once, as OnApplicationPause(true) going and OnApplicationPause(false) back.
#pragma once
#include <optional>

#include <SDL.h>

namespace gm {

class WindowFocus {
 public:
  // The new state when this window event changes it; nothing otherwise.
  std::optional<bool> onWindowEvent(Uint8 event);
  bool background() const { return background_; }

 private:
  bool focused_ = true, minimized_ = false, background_ = false;
};

}  // namespace gm
