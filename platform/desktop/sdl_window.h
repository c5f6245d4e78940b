// The desktop window: SDL2 with an OpenGL 3.3 core context, resizable,
// high-DPI aware, with vsync when asked, and the gm::gl functions loaded.
#pragma once
#include <string>

#include <SDL.h>

namespace gm {

struct WindowOptions {
  std::string title = "Glenmarrow Dash";
  int width = 540, height = 960;  // window points, portrait
  bool vsync = true;
  bool resizable = true;
  int multisample = 4;  // 0: none; falls back to none when the driver refuses
  // SDL falls back to drawing off screen when there is no display; a player
  // cannot see that window, a screenshot can.
  bool allowOffscreen = false;
};

class DesktopWindow {
 public:
  // Throws std::runtime_error saying what is missing (a display, GL 3.3 core).
  explicit DesktopWindow(const WindowOptions& options);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void drawableSize(int& width, int& height) const;
  void windowSize(int& width, int& height) const;
  void toggleFullScreen();
  bool fullScreen() const;
  void swap();
  // "4.5 (Core Profile) Mesa ... | llvmpipe ..."
  std::string glDescription() const;
  SDL_Window* sdl() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

}  // namespace gm
