// Mipmaps made on the CPU: the filter on small images, and the same levels as
// the driver's own glGenerateMipmap (so the picture does not change; Mesa's
// llvmpipe gives exactly ours, another driver may round a step apart).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/gl_api.h"
#include "render/mip_chain.h"
#include "tests/desktop/test_window.h"

namespace gm {
namespace {

// Checks mipChain first against levels worked out by hand, then against the levels the OpenGL
// driver makes from the same base image. The first test needs no window and pins down rounding,
// odd sizes and where the chain ends. The second uploads generated textures, has the driver build
// its mipmaps and reads each level back for a comparison by channel. In both, the chain holds only
// the levels below the base, so its first entry is level 1.
TextureImage image(int w, int h, std::vector<uint8_t> rgba) {
  TextureImage t;
  t.width = w;
  t.height = h;
  t.rgba = std::move(rgba);
  return t;
}

TEST(MipChain, EachLevelAveragesTheTexelsItCovers) {
  struct Case {
    const char* what;
    TextureImage base;
    std::vector<std::pair<int, int>> sizes;
    std::vector<uint8_t> lastLevel;  // rgba of the 1 x 1 level
  };
  // In the first case red shows the two rounding steps: the rows give (0 + 255 + 1) / 2 = 128 and
  // (0 + 1 + 1) / 2 = 1, then (128 + 1 + 1) / 2 = 65. Averaging all four texels at once would give
  // 64. In the 3 x 1 case only 0 and 100 are averaged, to 50, and the 255 has no part in it.
  const std::vector<Case> cases = {
      {"2 x 2, each row's pair and then the rows rounded up",
       image(2, 2, {0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 1, 1, 1, 0}), {{1, 1}}, {65, 64, 1, 192}},
      {"4 x 2 halves to 2 x 1, then 1 x 1",
       image(4, 2, {8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // row 0
                    8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),  // row 1
       {{2, 1}, {1, 1}}, {4, 0, 0, 0}},
      {"a column 1 wide keeps its width", image(1, 2, {10, 20, 30, 40, 30, 40, 50, 60}), {{1, 1}}, {20, 30, 40, 50}},
      {"an odd last column is dropped", image(3, 1, {0, 0, 0, 0, 100, 100, 100, 100, 255, 255, 255, 255}), {{1, 1}},
       {50, 50, 50, 50}},
      {"1 x 1 has no levels below", image(1, 1, {1, 2, 3, 4}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TextureImage> levels = mipChain(c.base);
    ASSERT_EQ(levels.size(), c.sizes.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i].width, c.sizes[i].first);
      EXPECT_EQ(levels[i].height, c.sizes[i].second);
      EXPECT_EQ(levels[i].rgba.size(), size_t(levels[i].width * levels[i].height * 4));
    }
    // A 1 x 1 base gives an empty chain, and back() on an empty vector is undefined.
    if (!levels.empty()) {
      EXPECT_EQ(levels.back().rgba, c.lastLevel);
    }
  }
}

// The driver's levels read back through a framebuffer; the test loads the
// few functions for that itself.
TEST(MipChain, MatchesTheDriversOwnMipmapsWithinOneStep) {
  GM_REQUIRE_XVFB();
  auto window = testing::openTestWindow(16, 16);
  using namespace gl;
  auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
  // A function the driver lacks may come back as null, and calling it would crash the test instead
  // of failing it.
  ASSERT_TRUE(genFramebuffers && bindFramebuffer && attach && deleteFramebuffers);

  for (const char* recipe : {"noise:#203040:#e0d0c0:7", "checker:#ff0000:#ffffff:8", "shadow", "Costume_Prisoner"}) {
    SCOPED_TRACE(recipe);
    const TextureImage base = generateTexture(recipe);
    const std::vector<TextureImage> ours = mipChain(base);
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, base.width, base.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    genFramebuffers(1, &fbo);
    bindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (size_t i = 0; i < ours.size(); ++i) {
      // Level 0 of the texture is the base itself, so ours[0] is compared with the driver's level
      // 1. Attaching a level to the framebuffer is what lets glReadPixels read it.
      attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, GLint(i + 1));
      std::vector<uint8_t> driver(ours[i].rgba.size());
      glReadPixels(0, 0, ours[i].width, ours[i].height, GL_RGBA, GL_UNSIGNED_BYTE, driver.data());
      int worst = 0;
      // Keeps just the largest difference, so a bad level gives one failure and not one for each
      // byte.
      for (size_t k = 0; k < driver.size(); ++k) worst = std::max(worst, std::abs(int(driver[k]) - int(ours[i].rgba[k])));
      EXPECT_LE(worst, 1) << "level " << i + 1;
    }
    // Goes back to the window's own framebuffer before this one is deleted; the next recipe makes
    // its own texture and framebuffer.
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
  }
}

}  // namespace
}  // namespace gm
