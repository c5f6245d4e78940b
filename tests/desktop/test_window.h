// A fixed-size window on the private Xvfb display for pixel tests: no vsync,
// no resizing and no multisampling, so edges are exact.
#pragma once
#include <memory>

#include "platform/desktop/sdl_window.h"
#include "tests/desktop/xvfb_display.h"

namespace gm::testing {

inline std::unique_ptr<DesktopWindow> openTestWindow(int width, int height) {
  XvfbDisplay::shared().useInThisProcess();
  WindowOptions o;
  o.width = width;
  o.height = height;
  o.vsync = false;
  o.resizable = false;
  o.multisample = 0;
  return std::make_unique<DesktopWindow>(o);
}

}  // namespace gm::testing
