// The widget pass drawing over the 3D scene in a real window on the private
// Xvfb display: sprites where the layout puts them, fill amounts, rounded
// corners, borders, a pressed tint, labels, and inactive widgets left out.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"
#include "platform/desktop/sdl_window.h"
#include "render/image_file.h"
#include "render/renderer.h"
#include "tests/desktop/game_screenshot.h"
#include "tests/desktop/test_window.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

using testing::colourDistance;

constexpr int kW = 120, kH = 200;
constexpr uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff, kWhite = 0xffffffff, kBlack = 0x000000ff;

struct WidgetPassTest : ::testing::Test {
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<Renderer> renderer;
  World world;
  Transform* anchor = nullptr;

  void SetUp() override {
    GM_REQUIRE_XVFB();
    window = testing::openTestWindow(kW, kH);
    renderer = std::make_unique<Renderer>(RendererOptions{ShaderDialect::Gl330Core, GM_FONT_DIR});
    world.input().setScreen(kW, kH);
    auto* cam = world.createObject("Main Camera")->addComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 1, 1};
    // One virtual pixel per screen pixel.
    GameObject* root = world.createObject("UI Root (2D)");
    UIRoot* r = root->addComponent<UIRoot>();
    r->manualWidth = kW;
    r->manualHeight = kH;
    GameObject* c = world.createObject("Camera", &root->transform());
    c->addComponent<UICamera>();
    anchor = &world.createObject("Anchor", &c->transform())->transform();
    anchor->gameObject().addComponent<UIAnchor>();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
  }
  RgbaImage draw() {
    renderer->drawWorld(world, kW, kH);
    RgbaImage img = readFramebuffer(kW, kH);
    window->swap();
    renderer->endFrame();
    return img;
  }
  UISprite* sprite(const char* name, Vec2 at, Vec2 size, Color color) {
    GameObject* o = world.createObject(name, anchor);
    o->transform().setLocalPosition({at.x, at.y, 0});
    auto* s = o->addComponent<UISprite>();
    s->width = size.x;
    s->height = size.y;
    s->color = color;
    return s;
  }
  // Screen pixel at virtual (x, y) from the centre, y up.
  static uint32_t at(const RgbaImage& img, int x, int y) { return img.pixel(kW / 2 + x, kH / 2 - y); }
};

#define EXPECT_COLOUR(actual, expected, tolerance) \
  EXPECT_LE(colourDistance(actual, expected), tolerance) << std::hex << "got 0x" << (actual) << ", expected 0x" << (expected)

TEST_F(WidgetPassTest, ShadersCompileForTheWebToo) {
  EXPECT_NO_THROW(Renderer(RendererOptions{ShaderDialect::Gles300, GM_FONT_DIR}));
}

TEST_F(WidgetPassTest, SpritesFillsCornersBordersAndActivation) {
  UISprite* s = sprite("Box", {0, 0}, {60, 40}, {1, 0, 0, 1});
  RgbaImage img = draw();
  EXPECT_COLOUR(at(img, 0, 0), kRed, 3);
  EXPECT_COLOUR(at(img, 28, 18), kRed, 3);
  EXPECT_COLOUR(at(img, 33, 0), kBlue, 3);  // outside, the 3D camera's clear

  // Half filled from the left.
  s->setFillAmount(0.5f);
  img = draw();
  EXPECT_COLOUR(at(img, -20, 0), kRed, 3);
  EXPECT_COLOUR(at(img, 20, 0), kBlue, 3);
  s->setFillAmount(1);

  // A rounded corner leaves the corner pixel out; a border colours the edge.
  s->cornerRadius = 15;
  s->borderWidth = 4;
  s->borderColor = {1, 1, 1, 1};
  img = draw();
  EXPECT_COLOUR(at(img, 29, 19), kBlue, 3);
  EXPECT_COLOUR(at(img, 0, 18), kWhite, 3);
  EXPECT_COLOUR(at(img, 0, 0), kRed, 3);

  // Pressed buttons are tinted; inactive widgets are not drawn.
  s->cornerRadius = 0;
  s->borderWidth = 0;
  auto* b = s->gameObject().addComponent<UIButton>();
  b->pressedTint = {0.5f, 0.5f, 0.5f, 1};
  world.find("UI Root (2D)/Camera")->getComponent<UICamera>()->press({kW / 2.f, kH / 2.f});
  EXPECT_COLOUR(at(draw(), 0, 0), 0x800000ff, 4);
  s->gameObject().setActive(false);
  EXPECT_COLOUR(at(draw(), 0, 0), kBlue, 3);
}

// A root draws after the cameras of its depth or less and under deeper ones
// (a network's full-screen ad covers the interface).
TEST_F(WidgetPassTest, RootsDrawAmongTheCamerasByTheirDepth) {
  sprite("Box", {0, 0}, {60, 40}, {1, 0, 0, 1});
  auto* over = world.createObject("Ad Camera")->addComponent<Camera>();
  over->depth = 1000;
  over->clearFlags = CameraClearFlags::SolidColor;
  over->backgroundColor = {1, 1, 1, 1};
  EXPECT_COLOUR(at(draw(), 0, 0), kWhite, 3);
  world.find("UI Root (2D)")->getComponent<UIRoot>()->depth = 1000;
  EXPECT_COLOUR(at(draw(), 0, 0), kRed, 3);
}

TEST_F(WidgetPassTest, LabelsDrawTheirTextInsideTheirRectangle) {
  sprite("Back", {0, 0}, {120, 200}, {0, 0, 0, 1});
  GameObject* o = world.createObject("Label", anchor);
  auto* l = o->addComponent<UILabel>();
  l->width = 100;
  l->height = 30;
  l->color = {1, 1, 1, 1};
  l->setFontSize(24);
  l->setText("SCORE 123");
  auto whiteIn = [&](const RgbaImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += colourDistance(at(img, x, y), kWhite) < 60;
    return n;
  };
  RgbaImage img = draw();
  EXPECT_GT(whiteIn(img, -50, -15, 50, 15), 60);
  EXPECT_EQ(whiteIn(img, -60, 20, 59, 99), 0);
  EXPECT_EQ(whiteIn(img, -60, -99, 59, -20), 0);
  // A long text shrinks to the width instead of running past it.
  l->setText("A LONG LINE OF TEXT THAT WOULD NOT FIT");
  img = draw();
  EXPECT_GT(whiteIn(img, -50, -15, 50, 15), 30);
  EXPECT_EQ(whiteIn(img, 52, -99, 59, 99), 0);
  EXPECT_EQ(whiteIn(img, -60, -99, -52, 99), 0);
  EXPECT_COLOUR(at(img, 0, 60), kBlack, 3);
}

}  // namespace
}  // namespace gm
