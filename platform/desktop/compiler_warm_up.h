// The GL driver's one-time cost of its first shader compile, paid on a
// helper thread while the main thread builds the first scene.
//
// Mesa builds its GLSL compiler's state (the built-in function library and
// the like) the first time a process compiles a shader: about 17 million
// instructions, 5 ms on a quiet machine, inside the first frame's first
// program. That state is the process's, not a context's, so a second context
// on a thread of its own can pay for it by compiling the programs' stages
// while the main thread works on the scene; the main thread's compiles then
// find it built. Nothing is shared between the contexts and nothing is drawn.
#pragma once
#include <thread>

#include <SDL.h>

namespace gm {

class CompilerWarmUp {
 public:
  // Starts at once; `window` must outlive this and have the main context.
  explicit CompilerWarmUp(SDL_Window* window);
  // Waits for the helper and deletes its context.
  ~CompilerWarmUp();
  CompilerWarmUp(const CompilerWarmUp&) = delete;
  CompilerWarmUp& operator=(const CompilerWarmUp&) = delete;

 private:
  SDL_Window* window_;
  SDL_GLContext context_ = nullptr;
  std::thread thread_;
};

}  // namespace gm
