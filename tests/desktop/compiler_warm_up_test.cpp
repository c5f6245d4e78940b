// The helper that pays the driver's first compile: whatever it does on its
// own thread and context, the main thread's context stays current and draws.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/desktop/compiler_warm_up.h"
#include "render/gl_api.h"
#include "render/gl_program.h"
#include "render/shaders.h"
#include "tests/desktop/test_window.h"

namespace gm {
namespace {

using namespace gl;

TEST(CompilerWarmUp, TheMainContextStaysCurrentAndDrawsWhileAndAfterItRuns) {
  GM_REQUIRE_XVFB();
  auto window = testing::openTestWindow(16, 16);
  SDL_GLContext mainContext = SDL_GL_GetCurrentContext();
  ASSERT_NE(mainContext, nullptr);
  Program during, after;
  {
    CompilerWarmUp warmUp(window->sdl());
    // The first frame's programs are built while the helper may still compile.
    during.build(kPlainMeshProgram, ShaderDialect::Gl330Core, {"uColor"});
    EXPECT_EQ(SDL_GL_GetCurrentContext(), mainContext);
  }
  EXPECT_EQ(SDL_GL_GetCurrentContext(), mainContext);
  after.build(kTextProgram, ShaderDialect::Gl330Core, {"uColor"});
  EXPECT_NE(during.id, 0u);
  EXPECT_NE(after.id, 0u);
  glUseProgram(during.id);  // an error if the main context had lost it
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glUseProgram(0);

  glViewport(0, 0, 16, 16);
  glClearColor(0.f, 1.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<unsigned char> pixel(4);
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(pixel, (std::vector<unsigned char>{0, 255, 0, 255}));
  during.release();
  after.release();
}

}  // namespace
}  // namespace gm
