// The desktop window: SDL2 with an OpenGL 3.3 core context, resizable,
// high-DPI aware, with vsync when asked, and the gm::gl functions loaded.
//
// Multisampling is chosen by what the driver does fast: a software
// rasteriser (Mesa's llvmpipe and the like) spends more on 4x multisampling
// than on a whole frame of the game, so it gets none; a graphics card gets 4x.
// The driver is known only once a context exists, so the window opens hidden
// without multisampling, and only a hardware driver has it made again with 4x.
#pragma once
#include <string>
#include <string_view>

#include <SDL.h>

namespace gm {

struct WindowOptions {
  std::string title = "Glenmarrow Dash";
  int width = 540, height = 960;  // window points, portrait
  bool vsync = true;
  bool resizable = true;
  static constexpr int kAutoMultisample = -1;
  // Samples per pixel: kAutoMultisample picks by the driver (see above); 0 is
  // none. Falls back to none when the driver refuses.
  int multisample = kAutoMultisample;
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
  int multisample() const { return samples_; }  // what the window got
  SDL_Window* sdl() const { return window_; }

 private:
  bool open(const WindowOptions& options, int samples, Uint32 flags);
  void closeWindow();

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  int samples_ = 0;
};

// True for GL_RENDERER strings of drivers that rasterise on the CPU.
bool isSoftwareRenderer(std::string_view glRenderer);

}  // namespace gm
