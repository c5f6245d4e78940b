// The widget interface's screens drawn by the GL renderer under Xvfb, from
// the real game scene with interface=widgets: the main menu, a run with its
// HUD and powerup meter, the pause panel and its countdown, the game-over
// panel and the four shop panels. With GM_SHOTS_DIR set the pictures are
// also written there as PNG files, to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/widget/ngui_menu_script.h"
#include "platform/desktop/sdl_window.h"
#include "platform/headless/harness.h"
#include "render/image_file.h"
#include "render/renderer.h"
#include "tests/desktop/game_screenshot.h"
#include "tests/desktop/test_window.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

using testing::colourDistance;

constexpr int kW = 540, kH = 960;
constexpr uint32_t kOrange = 0xff9f1cff, kTeal = 0x2ec4b6ff, kPanel = 0x14202eff;
constexpr const char* kAnchor = "UI Root (2D)/Camera/Anchor/";

// Each test gets its own window, renderer and game. Tests steer with click(), which finds a widget
// through box(), and then check the picture from shot() in the same box coordinates.
struct WidgetScreens : ::testing::Test {
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Harness> h;

  void SetUp() override {
    GM_REQUIRE_XVFB();
    window = testing::openTestWindow(kW, kH);
    renderer = std::make_unique<Renderer>(RendererOptions{ShaderDialect::Gl330Core, GM_FONT_DIR});
    // The variable is set only while the harness is constructed and removed straight after, so it
    // does not linger for other tests in the process.
    setenv("GLENMARROW_INTERFACE", "widgets", 1);
    h = std::make_unique<Harness>();
    unsetenv("GLENMARROW_INTERFACE");
    // The game must lay itself out for the same size that box() and shot() use, or the boxes would
    // miss the widgets.
    h->runtime().feedInput = [](Input& in) { in.setScreen(kW, kH); };
    // The stored consent and the fixed seed come before the scene loads, so it starts at the main
    // menu and with the same random sequence each time.
    h->store().setInt("PolicyAccepted", 1);
    h->world().random().seed(7);
    h->loadScene(1);
    h->frames(3);
  }
  void TearDown() override {
    // The window goes last, because the renderer's GL objects need a live context to be released.
    h.reset();
    renderer.reset();
    window.reset();
  }
  RgbaImage shot(const char* name) {
    renderer->drawWorld(h->world(), kW, kH);
    // Read before the swap, since the back buffer's contents are undefined after it.
    RgbaImage img = readFramebuffer(kW, kH);
    window->swap();
    renderer->endFrame();
    if (const char* dir = std::getenv("GM_SHOTS_DIR")) writePng(std::string(dir) + "/" + name + ".png", img);
    return img;
  }
  // Where a widget is on screen: its rectangle, y from the top as pictures count.
  testing::PixelBox box(const std::string& path) {
    GameObject* o = h->world().find(kAnchor + path);
    EXPECT_NE(o, nullptr) << path;
    // EXPECT_NE does not stop the function, so a missing widget yields a one-pixel box here
    // instead of a null dereference below.
    if (!o) return {0, 0, 1, 1};
    const UIWidget* w = o->getComponent<UIWidget>();
    UIRoot* root = widgetRootOf(*o);
    WidgetRect r = root->screenRect(*w, root->screenFor(kW, kH));
    // Screen rectangles count y from the bottom, pictures from the top. With y 100 and height 50
    // the box starts at 960 - 100 - 50 = 810.
    return {int(r.x), int(kH - r.y - r.height), int(r.width), int(r.height)};
  }
  void click(const std::string& path) {
    testing::PixelBox b = box(path);
    // Taps count y from the bottom again, so the box's centre is flipped back: a box at 810, 50
    // high, gives 960 - 835 = 125.
    h->tap({b.x + b.width / 2.f, float(kH) - (b.y + b.height / 2.f)});
    h->frames(3);
  }
  static double near(const RgbaImage& img, testing::PixelBox b, uint32_t rgba, int tolerance) {
    testing::Screenshot s;
    s.image = img;
    return s.fractionNear(b, rgba, tolerance);
  }
  // A label shows text: some pixels of its colour inside its box, but not a block.
  static void expectText(const RgbaImage& img, testing::PixelBox b, const char* what, uint32_t colour = 0xffffffff) {
    // The lower bound catches absent text, the upper one a box filled with the text's colour.
    double share = near(img, b, colour, 60);
    EXPECT_GT(share, 0.02) << what;
    EXPECT_LT(share, 0.8) << what;
  }
};

TEST_F(WidgetScreens, MainMenuRunWithMeterPauseCountdownAndGameOver) {
  RgbaImage menu = shot("widget_main_menu");
  testing::PixelBox play = box("MainMenu/Button_Play");
  // A thin strip by the top edge, inset at both ends, measures the button's own colour with little
  // of the label in it.
  EXPECT_GT(near(menu, {play.x + 10, play.y + 5, play.width - 20, 8}, kOrange, 10), 0.9);
  expectText(menu, box("MainMenu/Button_Play/Label"), "play label");
  expectText(menu, box("MainMenu/Button_Shop/Label"), "shop label");

  click("MainMenu/Button_Play");
  h->seconds(1);
  h->component<PowerupsMainControllerCS>("Player")->collectedPowerup(PowerupsMainControllerCS::PowerUps::Magnetism);
  h->seconds(2);
  RgbaImage run = shot("widget_run_hud_meter");
  // The play button's box was taken while the menu was up; the same place must no longer be
  // orange.
  EXPECT_LT(near(run, play, kOrange, 10), 0.1) << "the menu is still up";
  EXPECT_GT(near(run, {0, 0, kW, 20}, kPanel, 6), 0.9) << "the top bar";
  expectText(run, box("HUDGroup/ScoreGroup/Text_Score"), "score");
  // Two seconds of ten gone: the meter's fill reaches about 80 % of its length.
  testing::PixelBox fill = box("HUDGroup/PowerupMeter/Progress Bar/Fill");
  // One row through the middle is enough. For a fill 200 wide the first strip covers 10 to 140 and
  // must be teal, the second 170 to 196 and must not be. The gap between them leaves slack around
  // the expected 160.
  const int row = fill.y + fill.height / 2;
  EXPECT_GT(near(run, {fill.x + 10, row, int(fill.width * 0.7f) - 10, 1}, kTeal, 12), 0.9);
  EXPECT_LT(near(run, {fill.x + int(fill.width * 0.85f), row, int(fill.width * 0.15f) - 4, 1}, kTeal, 12), 0.1);

  click("HUDGroup/Button_Pause");
  RgbaImage paused = shot("widget_pause");
  testing::PixelBox resume = box("PauseMenu/Button_Resume");
  EXPECT_GT(near(paused, {resume.x + 40, resume.y + 5, resume.width - 80, 8}, kOrange, 10), 0.9);
  expectText(paused, box("PauseMenu/Text_Missions"), "missions on the pause panel");
  click("PauseMenu/Button_Resume");
  // Together with the 3 frames in click() this lands partway through the countdown, while its
  // number is still showing.
  h->frames(40);
  RgbaImage counting = shot("widget_pause_countdown");
  EXPECT_GT(near(counting, box("Text_PauseCounter"), kOrange, 20), 0.1) << "the countdown number";

  // The countdown has to run out before the collision, so that the run is going again when it is
  // hit; the next wait gives the game-over panel time to appear.
  h->seconds(4);
  h->component<InGameScriptCS>("Player")->collidedWithObstacle();
  h->seconds(5);
  RgbaImage over = shot("widget_game_over");
  testing::PixelBox again = box("GameOverMenu/Button_PlayAgain");
  EXPECT_GT(near(over, {again.x + 40, again.y + 5, again.width - 80, 8}, kOrange, 10), 0.9);
  expectText(over, box("GameOverMenu/Button_PlayAgain/Label"), "play again label");
}

TEST_F(WidgetScreens, TheFourShopPanels) {
  click("MainMenu/Button_Shop");
  // Spelling out std::tuple in the first row fixes the element type, which the other braced rows
  // then take.
  for (auto [button, panel, item] : {std::tuple{"Button_Costumes", "ShopCostumes", "CostumeItem_Casual"},
                                     {"Button_Powerups", "ShopPowerups", "PowerupItem_Ghost"},
                                     {"Button_Utilities", "ShopUtilities", "UtilityItem_Silver"},
                                     {"Button_IAPs", "ShopIAPs", "IAPItem_Pouch"}}) {
    click(std::string("Shop/ShopHome/") + button);
    h->frames(1);
    RgbaImage img = shot((std::string("widget_shop_") + panel).c_str());
    const std::string p = std::string("Shop/") + panel;
    expectText(img, box(p + "/Title"), panel, kOrange);
    expectText(img, box(p + "/" + item + "/Name"), item);
    testing::PixelBox cost = box(p + "/" + item + "/Text_Cost");
    // A price may be drawn in either colour, so the shares are added and one of them alone can
    // pass.
    EXPECT_GT(near(img, cost, kOrange, 40) + near(img, cost, kTeal, 40), 0.02) << panel << ": no price";
    // Back to the shop's home panel, where the next round's button is.
    click(p + "/Button_Home");
  }
}

}  // namespace
}  // namespace gm
