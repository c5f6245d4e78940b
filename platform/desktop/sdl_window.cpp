/*
 * Creates an SDL window with an OpenGL 3.3 core context and chooses its multisampling. Under the
 * automatic setting the constructor first opens a hidden window without multisampling, reads the
 * renderer's name from it, then either shows that window or replaces it with a multisampled one.
 * GL functions are loaded only once the final context exists, and failures leave the constructor
 * as exceptions after SDL's video subsystem is released.
 */
#include "platform/desktop/sdl_window.h"

#include <algorithm>
#include <stdexcept>

#include "render/gl_api.h"

namespace gm {

namespace {

// Must run before SDL_CreateWindow, which picks the pixel format from these attributes; the reset
// clears what an earlier attempt asked for.
void requestContext(int multisample) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample > 0 ? multisample : 0);
}

void* loadProc(const char* name) { return SDL_GL_GetProcAddress(name); }

constexpr int kHardwareMultisample = 4;

}  // namespace

bool DesktopWindow::open(const WindowOptions& o, int samples, Uint32 flags) {
  requestContext(samples);
  window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (window_) context_ = SDL_GL_CreateContext(window_);
  // Also covers a window that could not be created, as context_ is then still null.
  if (!context_) {
    closeWindow();
    return false;
  }
  // What the driver gave, which may be fewer than asked.
  if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples_) != 0 || samples == 0) samples_ = samples;
  return true;
}

// The context goes before the window it belongs to. Nulling both lets open try again and makes a
// second call harmless.
void DesktopWindow::closeWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

DesktopWindow::DesktopWindow(const WindowOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("no display for a window: ") + SDL_GetError());
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!o.allowOffscreen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no display for a window (SDL found only its \"" + driver + "\" video driver)");
  }
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (o.resizable ? SDL_WINDOW_RESIZABLE : 0);
  const bool byDriver = o.multisample == WindowOptions::kAutoMultisample;
  const int asked = byDriver ? 0 : std::max(0, o.multisample);
  // Multisampling is a nicety: a driver without it still gets a window.
  const Uint32 firstFlags = byDriver ? flags | SDL_WINDOW_HIDDEN : flags;
  // The second attempt runs only if samples were asked for; otherwise it would just repeat the
  // first.
  bool opened = open(o, asked, firstFlags) || (asked > 0 && open(o, 0, firstFlags));
  if (opened && byDriver) {
    // Fetched by hand because gl::loadFunctions has not run yet, and this context may be about to
    // be replaced.
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(loadProc("glGetString"));
    const GLubyte* renderer = getString ? getString(GL_RENDERER) : nullptr;
    if (renderer && !isSoftwareRenderer(reinterpret_cast<const char*>(renderer))) {
      // The sample count is fixed when the window is created, so changing it takes a new window
      // and context.
      closeWindow();
      opened = open(o, kHardwareMultisample, flags) || open(o, 0, flags);
    } else {
      SDL_ShowWindow(window_);
    }
  }
  if (!opened) {
    // Copied before the subsystem quits, as later SDL calls may overwrite the message.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no OpenGL 3.3 core context: " + why);
  }
  std::string missing = gl::loadFunctions(&loadProc);
  if (!missing.empty()) {
    // A constructor that throws never gets its destructor run, so the window and the subsystem are
    // released here.
    closeWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("the OpenGL driver lacks " + missing);
  }
  // Adaptive vsync where the driver has it, else plain vsync.
  if (o.vsync) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
}

DesktopWindow::~DesktopWindow() {
  closeWindow();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopWindow::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }
void DesktopWindow::windowSize(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

// The desktop flag includes the plain fullscreen bit, so either kind of full screen counts.
bool DesktopWindow::fullScreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void DesktopWindow::toggleFullScreen() { SDL_SetWindowFullscreen(window_, fullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP); }

void DesktopWindow::swap() { SDL_GL_SwapWindow(window_); }

std::string DesktopWindow::glDescription() const {
  auto str = [](GLenum e) {
    const GLubyte* s = gl::glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return str(GL_VERSION) + " | " + str(GL_RENDERER);
}

// Looks for each name anywhere in the string, case-sensitively: "llvmpipe (256 bits)" matches the
// first entry. A name not listed counts as hardware and gets multisampling under the automatic
// setting.
bool isSoftwareRenderer(std::string_view r) {
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader", "lavapipe",
                                "Microsoft Basic Render", "GDI Generic"})
    if (r.find(name) != std::string_view::npos) return true;
  return false;
}

}  // namespace gm
