// The window's multisampling: picked by what the driver does fast unless asked.
#include <gtest/gtest.h>

#include "platform/desktop/sdl_window.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

TEST(SdlWindow, SoftwareRasterisersAreKnownByTheirRendererName) {
  // The last row has LLVM in its text yet names a real card, so a match on that word alone would
  // fail here; llvmpipe is its software counterpart.
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"Microsoft Basic Render Driver", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(SdlWindow, AutomaticMultisamplingFollowsTheDriverAndAnAskedCountOverrides) {
  GM_REQUIRE_XVFB();
  testing::XvfbDisplay::shared().useInThisProcess();
  WindowOptions o;
  o.width = 64;
  o.height = 64;
  o.vsync = false;
  {
    // The options leave multisample at its default, so the window picks the count itself, and on a
    // software renderer that must come to 0.
    DesktopWindow automatic(o);
    // Xvfb has no graphics card: Mesa draws in software.
    ASSERT_TRUE(isSoftwareRenderer(automatic.glDescription())) << automatic.glDescription();
    EXPECT_EQ(automatic.multisample(), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(automatic.sdl()) & SDL_WINDOW_SHOWN) << "shown once the choice is made";
  }
  o.multisample = 4;
  // The scope above has already destroyed the first window. A count of 4 must hold on the same
  // driver that gave 0 by itself.
  DesktopWindow asked(o);
  EXPECT_EQ(asked.multisample(), 4);
}

}  // namespace
}  // namespace gm
