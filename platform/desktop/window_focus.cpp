/*
 * Folds SDL's separate focus and minimise events into two flags and derives one background state
 * from them.
 */
#include "platform/desktop/window_focus.h"

namespace gm {

std::optional<bool> WindowFocus::onWindowEvent(Uint8 event) {
  switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
    default: return std::nullopt;
  }
  bool background = !focused_ || minimized_;
  // Focus lost, then minimised, reports true once; restoring without focus still reports nothing.
  if (background == background_) return std::nullopt;
  background_ = background;
  return background;
}

}  // namespace gm
