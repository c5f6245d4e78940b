// The GL renderer drawing small worlds into a real window on the private
// Xvfb display (Mesa's software GL), read back pixel by pixel: colours and
// light, culling masks and winding, fog, the interface camera on top,
// blending, shadows, text, overlays, and that steady frames upload nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "engine/core/world.h"
#include "engine/shapes/shape_primitives.h"
#include "engine/ui/camera.h"
#include "engine/ui/light.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "platform/desktop/sdl_window.h"
#include "render/image_file.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/desktop/game_screenshot.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

using testing::colourDistance;

constexpr int kW = 120, kH = 200;
constexpr uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff, kGreen = 0x00ff00ff;

struct GlRendererTest : ::testing::Test {
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<Renderer> renderer;
  World world;
  Camera* cam = nullptr;

  void SetUp() override {
    GM_REQUIRE_XVFB();
    testing::XvfbDisplay::shared().useInThisProcess();
    WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.vsync = false;
    o.resizable = false;
    o.multisample = 0;  // exact edges for pixel checks
    window = std::make_unique<DesktopWindow>(o);
    renderer = std::make_unique<Renderer>(RendererOptions{ShaderDialect::Gl330Core, GM_FONT_DIR});
    world.input().setScreen(kW, kH);
    cam = world.createObject("Main Camera")->addComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 1, 1};
    cam->farClip = 1000;
    // Straight along the view: front faces get the full light.
    world.createObject("Sun")->addComponent<Light>();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    Overlay::clear();
  }

  RgbaImage draw() {
    renderer->drawWorld(world, kW, kH);
    renderer->drawOverlays(kW, kH);
    RgbaImage img = readFramebuffer(kW, kH);
    window->swap();
    renderer->endFrame();
    return img;
  }
  MeshRenderer* quad(const char* name, Vec3 at, Vec2 size, Color color, int layer = 0) {
    GameObject* o = world.createObject(name);
    o->transform().setLocalPosition(at);
    o->setLayer(layer);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = std::make_shared<Mesh>(quadMesh(size, ShapeFacing::Back, color));
    r->setMaterial(std::make_shared<Material>(std::string(name) + "Material"));
    return r;
  }
  static uint32_t centre(const RgbaImage& img) { return img.pixel(kW / 2, kH / 2); }
};

#define EXPECT_COLOUR(actual, expected, tolerance)                                                     \
  EXPECT_LE(colourDistance(actual, expected), tolerance)                                               \
      << std::hex << "got 0x" << (actual) << ", expected 0x" << (expected)

TEST_F(GlRendererTest, ShadersCompileForDesktopAndWeb) {
  // The web dialect too: desktop GL 4.3+ (Mesa here) compiles "#version 300 es".
  EXPECT_NO_THROW(Renderer(RendererOptions{ShaderDialect::Gles300, GM_FONT_DIR}));
}

TEST_F(GlRendererTest, DrawsColouredMeshesThroughTheCullingMaskAndWinding) {
  quad("Front", {0, 0, 10}, {4, 4}, {1, 0, 0, 1});
  RgbaImage img = draw();
  EXPECT_COLOUR(centre(img), kRed, 3);
  EXPECT_COLOUR(img.pixel(2, 2), kBlue, 3);

  cam->cullingMask = ~1u;  // not layer 0
  EXPECT_COLOUR(centre(draw()), kBlue, 3);
  cam->cullingMask = Camera::kAllLayers;

  // Seen from behind a single-sided quad vanishes; mirrored it still faces us.
  MeshRenderer* r = world.find("Front")->getComponent<MeshRenderer>();
  r->transform().setLocalEulerAngles({0, 180, 0});
  EXPECT_COLOUR(centre(draw()), kBlue, 3);
  r->transform().setLocalEulerAngles({0, 0, 0});
  r->transform().setLocalScale({-1, 1, 1});
  EXPECT_COLOUR(centre(draw()), kRed, 3);

  // Vertex colour times material colour; light from the side leaves the ambient.
  r->transform().setLocalScale({1, 1, 1});
  const float ambientRed = world.renderSettings().ambient.r;
  auto red = [](float v) { return uint32_t(std::lround(std::min(v, 1.f) * 255)) << 24 | 0xff; };
  r->material()->setColor({0.5f, 1, 1, 1});
  EXPECT_COLOUR(centre(draw()), red(0.5f * (ambientRed + 1)), 3);
  r->material()->setColor({1, 1, 1, 1});
  world.find("Sun")->transform().setLocalEulerAngles({0, 90, 0});
  EXPECT_COLOUR(centre(draw()), red(ambientRed), 3);
}

TEST_F(GlRendererTest, FogTintsFarThingsForCamerasThatUseIt) {
  RenderSettings& rs = world.renderSettings();
  rs.fog = true;
  rs.fogColor = {0, 1, 0, 1};
  rs.fogStart = 10;
  rs.fogEnd = 20;
  quad("Far", {0, 0, 40}, {100, 100}, {1, 0, 0, 1});
  quad("Halfway", {0, 0, 15}, {1, 1}, {1, 0, 0, 1});
  RgbaImage img = draw();
  EXPECT_COLOUR(img.pixel(10, 10), kGreen, 3);
  EXPECT_COLOUR(centre(img), 0x808000ff, 4);  // half red, half fog
  cam->useFog = false;
  img = draw();
  EXPECT_COLOUR(img.pixel(10, 10), kRed, 3);
  // A sky camera with fog clears to the fog colour.
  cam->useFog = true;
  cam->clearFlags = CameraClearFlags::Skybox;
  world.find("Far")->setActive(false);
  EXPECT_COLOUR(draw().pixel(2, 2), kGreen, 3);
}

// Untextured materials take a program of their own that lights each vertex;
// it must draw what the textured program draws with a plain white texture:
// faces at every angle to the light, ambient, material colour and fog.
TEST_F(GlRendererTest, UntexturedMaterialsDrawAsAWhiteTextureDoes) {
  RenderSettings& rs = world.renderSettings();
  rs.fog = true;
  rs.fogColor = {0.2f, 0.6f, 0.3f, 1};
  rs.fogStart = 8;
  rs.fogEnd = 30;
  world.find("Sun")->transform().setLocalEulerAngles({35, 20, 0});
  GameObject* o = world.createObject("Ball");
  o->transform().setLocalPosition({0, 0, 14});
  o->transform().setLocalEulerAngles({20, 40, 0});
  auto* r = o->addComponent<MeshRenderer>();
  r->mesh = std::make_shared<Mesh>(sphereMesh(4, 8, 12, {0.9f, 0.7f, 0.4f, 1}));
  r->setMaterial(std::make_shared<Material>("BallMaterial"));
  r->material()->setColor({1, 0.8f, 0.9f, 1});
  quad("Ground", {0, -3, 25}, {60, 40}, {0.4f, 0.5f, 0.9f, 1})->transform().setLocalEulerAngles({-70, 0, 0});
  const RgbaImage plain = draw();
  for (const char* name : {"Ball", "Ground"})
    world.find(name)->getComponent<MeshRenderer>()->material()->setMainTexture("solid:#ffffff");
  const RgbaImage textured = draw();
  int differing = 0;
  std::set<uint32_t> shades;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      differing += colourDistance(plain.pixel(x, y), textured.pixel(x, y)) > 2;
      shades.insert(plain.pixel(x, y));
    }
  EXPECT_EQ(differing, 0);
  // Lit faces and a fog gradient, not one flat colour.
  EXPECT_GT(shades.size(), 20u);
}

TEST_F(GlRendererTest, TheInterfaceCameraDrawsUnlitOnTopAfterClearingDepth) {
  quad("Near", {0, 0, 1}, {10, 10}, {1, 0, 0, 1});
  GameObject* hudRoot = world.createObject("HUDMainGroup");
  hudRoot->transform().setLocalPosition({500, 0, 0});
  auto* hud = world.createObject("HUDCamera", &hudRoot->transform())->addComponent<Camera>();
  hud->orthographic = true;
  hud->orthographicSize = 10;
  hud->nearClip = 0.3f;
  hud->farClip = 1000;
  hud->depth = 1;
  hud->clearFlags = CameraClearFlags::DepthOnly;
  hud->useFog = false;
  hud->cullingMask = 1u << 8;
  cam->cullingMask = 1u << 0;
  // Far inside the HUD camera's range: it only wins if depth was cleared.
  MeshRenderer* bar = quad("HUDBar", {500, 8, 900}, {40, 4}, {1, 0.8f, 0, 1}, 8);
  world.find("Sun")->transform().setLocalEulerAngles({60, 30, 0});  // oblique: a lit bar would darken
  RgbaImage img = draw();
  // Orthographic half height 10 over 200 pixels: the bar spans y 6..10, the top 20 rows.
  EXPECT_COLOUR(img.pixel(kW / 2, 10), 0xffcc00ff, 3);
  uint32_t below = img.pixel(kW / 2, 60);  // the red world, lit from the side
  EXPECT_GT(below >> 24, 150u);
  EXPECT_LT((below >> 16) & 0xff, 30u);
  bar->gameObject().setLayer(0);  // the HUD camera no longer shows it
  EXPECT_GT(colourDistance(draw().pixel(kW / 2, 10), 0xffcc00ff), 50);
}

// The interface's depth clear reaches only as far as its items (render/depth_clear.h):
// every pixel of each still wins over a near world, and a later camera that
// does not clear depth itself still finds it cleared wherever it draws.
TEST_F(GlRendererTest, TheInterfaceClearsDepthUnderAllItDrawsAndForCamerasAfterIt) {
  quad("Near", {0, 0, 1}, {10, 10}, {1, 0, 0, 1});
  cam->cullingMask = 1u << 0;
  auto interfaceCamera = [&](const char* name, float depth, int layer, CameraClearFlags clear) {
    auto* c = world.createObject(name)->addComponent<Camera>();
    c->transform().setLocalPosition({500, 0, 0});
    c->orthographic = true;
    c->orthographicSize = 10;  // 10 pixels a unit
    c->nearClip = 0.3f;
    c->farClip = 1000;
    c->depth = depth;
    c->clearFlags = clear;
    c->useFog = false;
    c->cullingMask = 1u << layer;
    return c;
  };
  interfaceCamera("HUDCamera", 1, 8, CameraClearFlags::DepthOnly);
  // Far inside the camera's range, in two corners: each wins only where depth was cleared.
  quad("TopLeft", {500 - 4.5f, 9, 900}, {2, 2}, {1, 0.8f, 0, 1}, 8);
  quad("BottomRight", {500 + 4.5f, -9, 900}, {2, 2}, {1, 0.8f, 0, 1}, 8);
  auto yellowAt = [](const RgbaImage& img, int x, int y) { return colourDistance(img.pixel(x, y), 0xffcc00ff) <= 3; };
  RgbaImage img = draw();
  // Their outermost pixels (rows from the top: y 10..8 is 0..20, x -5.5..-3.5 is 5..25).
  for (auto [x, y] : {std::pair{5, 0}, {24, 0}, {5, 19}, {24, 19}, {95, 180}, {114, 199}, {95, 199}, {114, 180}})
    EXPECT_TRUE(yellowAt(img, x, y)) << "at " << x << ", " << y << std::hex << ": 0x" << img.pixel(x, y);
  EXPECT_FALSE(yellowAt(img, kW / 2, kH / 2));

  interfaceCamera("Overlay", 2, 9, CameraClearFlags::Nothing);
  quad("Middle", {500, 0, 900}, {2, 2}, {1, 0.8f, 0, 1}, 9);
  img = draw();
  EXPECT_TRUE(yellowAt(img, kW / 2, kH / 2)) << std::hex << "0x" << img.pixel(kW / 2, kH / 2);
  EXPECT_TRUE(yellowAt(img, 5, 0));
}

TEST_F(GlRendererTest, BlendsTranslucentMaterialsAndShadows) {
  MeshRenderer* glass = quad("Glass", {0, 0, 10}, {4, 4}, {1, 1, 1, 1});
  glass->material()->setColor({1, 1, 1, 0.5f});
  EXPECT_COLOUR(centre(draw()), 0x8080ffff, 3);

  glass->gameObject().setActive(false);
  quad("Ground", {0, 0, 12}, {20, 20}, {1, 1, 1, 1});
  MeshRenderer* shadow = quad("Shadow", {0, 0, 11.9f}, {6, 6}, {1, 1, 1, 1});
  shadow->setMaterial(std::make_shared<Material>("BlobShadow"));  // the name makes it a shadow
  RgbaImage img = draw();
  uint32_t middle = centre(img), rim = img.pixel(kW / 2 + 28, kH / 2), outside = img.pixel(2, 2);
  EXPECT_COLOUR(outside, 0xffffffff, 3);
  EXPECT_LT(middle >> 24, 140u);               // dark in the middle
  EXPECT_GT(rim >> 24, (middle >> 24) + 60);   // fading out towards the edge
}

TEST_F(GlRendererTest, TexturesAndTextShowTheirPixels) {
  MeshRenderer* board = quad("Board", {0, 0, 10}, {10, 10}, {1, 1, 1, 1});
  board->material()->setMainTexture("checker:#ff0000:#0000ff:2");
  RgbaImage img = draw();
  EXPECT_COLOUR(img.pixel(kW / 2 - 10, kH / 2 + 10), kRed, 8);
  EXPECT_COLOUR(img.pixel(kW / 2 + 10, kH / 2 + 10), kBlue, 8);
  board->gameObject().setActive(false);

  cam->backgroundColor = {0, 0, 0, 1};
  GameObject* sign = world.createObject("Sign");
  sign->transform().setLocalPosition({0, 0, 10});
  TextMesh* text = sign->addComponent<TextMesh>();
  text->setText("HH");
  text->setAnchor(TextAnchor::MiddleCenter);
  text->setCharacterSize(4);  // 4 units tall at distance 10 with 60 degrees: about a third of the height
  text->setColor({0, 1, 0, 1});
  img = draw();
  int lit = 0, minX = kW, maxX = 0, minY = kH, maxY = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (colourDistance(img.pixel(x, y), kGreen) < 40) {
        ++lit;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_GT(lit, 300);
  // Centred on the screen.
  EXPECT_NEAR((minX + maxX) / 2.0, kW / 2.0, 4);
  EXPECT_NEAR((minY + maxY) / 2.0, kH / 2.0, 10);
  // "H" is hollow between its stems: the middle of the first H is black.
  text->setText("H");
  img = draw();
  EXPECT_LT(colourDistance(img.pixel(kW / 2, kH / 2 - 12), 0x000000ff), 40);
}

TEST_F(GlRendererTest, OverlaysCoverTheirStripOfTheScreenOnce) {
  cam->backgroundColor = {0, 0, 0, 1};
  Overlay::strip(ScreenEdge::Top, 20, {0, 1, 0, 1});
  Overlay::strip(ScreenEdge::Bottom, 10, {1, 0, 0, 0.5f});
  RgbaImage img = draw();
  EXPECT_COLOUR(img.pixel(5, 0), kGreen, 2);
  EXPECT_COLOUR(img.pixel(5, 19), kGreen, 2);
  EXPECT_COLOUR(img.pixel(5, 20), 0x000000ff, 2);
  EXPECT_COLOUR(img.pixel(5, kH - 1), 0x800000ff, 3);
  EXPECT_TRUE(Overlay::queued().empty());
  EXPECT_COLOUR(draw().pixel(5, 0), 0x000000ff, 2);  // not queued again: gone

  Overlay::fullScreen("checker:#ffffff:#000000:2");
  img = draw();
  EXPECT_COLOUR(img.pixel(10, kH - 10), 0xffffffff, 3);  // texture v = 0 at the bottom
  EXPECT_COLOUR(img.pixel(kW - 10, kH - 10), 0x000000ff, 3);
}

TEST_F(GlRendererTest, SteadyFramesUploadNothingAndChangesUploadOnlyWhatChanged) {
  MeshRenderer* a = quad("A", {-2, 0, 10}, {1, 1}, {1, 0, 0, 1});
  MeshRenderer* b = quad("B", {2, 0, 10}, {1, 1}, {1, 0, 0, 1});
  b->mesh = a->mesh;  // shared
  quad("C", {0, 2, 10}, {1, 1}, {0, 1, 0, 1});
  TextMesh* text = world.createObject("Label")->addComponent<TextMesh>();
  text->transform().setLocalPosition({0, -2, 10});
  text->setText("12");
  draw();
  const RenderStats first = renderer->stats();
  EXPECT_EQ(first.meshUploads, 2u);
  EXPECT_EQ(first.textUploads, 1u);
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_EQ(renderer->stats().meshUploads, first.meshUploads);
  EXPECT_EQ(renderer->stats().textUploads, first.textUploads);
  EXPECT_EQ(renderer->stats().materialUpdates, first.materialUpdates);
  EXPECT_EQ(renderer->stats().textureUploads, first.textureUploads);
  EXPECT_EQ(renderer->stats().drawCalls, 4);

  text->setText("13");
  a->material()->setColor({0.5f, 0.5f, 0.5f, 1});
  draw();
  EXPECT_EQ(renderer->stats().textUploads, first.textUploads + 1);
  EXPECT_EQ(renderer->stats().materialUpdates, first.materialUpdates + 1);
  EXPECT_EQ(renderer->stats().meshUploads, first.meshUploads);
  // A mesh nobody holds is let go at the end of the frame.
  world.destroy(&world.find("C")->transform().gameObject());
  world.frame(0);
  draw();
  EXPECT_EQ(renderer->stats().meshesResident, 1u);
}

TEST_F(GlRendererTest, RepeatedMeshesDrawInOneCallAndWhatIsOutOfViewInNone) {
  // Three quads of one mesh and material, each showing where it stands.
  MeshRenderer* first = quad("Left", {-3, 0, 10}, {2, 2}, {1, 0, 0, 1});
  for (auto [name, x] : {std::pair{"Middle", 0.f}, std::pair{"Right", 3.f}}) {
    MeshRenderer* r = quad(name, {x, 0, 10}, {2, 2}, {1, 0, 0, 1});
    r->mesh = first->mesh;
    r->setMaterial(first->materialPtr());
  }
  // Far off to the side: no draw call, no pixel.
  MeshRenderer* away = quad("Away", {500, 0, 10}, {2, 2}, {0, 1, 0, 1});
  RgbaImage img = draw();
  // About 17 pixels a unit at this distance: quads at -52, 0 and 52 pixels, 34 wide.
  for (int x : {kW / 2 - 52, kW / 2, kW / 2 + 52}) EXPECT_COLOUR(img.pixel(x, kH / 2), kRed, 3) << "at x " << x;
  EXPECT_COLOUR(img.pixel(kW / 2 - 26, kH / 2), kBlue, 3);
  EXPECT_EQ(renderer->stats().drawCalls, 1);
  EXPECT_EQ(renderer->stats().meshesDrawn, 3);

  // Into view it draws; a mirrored copy winds the other way, so it goes on its own.
  away->transform().setLocalPosition({0, 3, 10});
  world.find("Right")->transform().setLocalScale({-1, 1, 1});
  img = draw();
  EXPECT_COLOUR(img.pixel(kW / 2, kH / 2 - 52), kGreen, 3);
  EXPECT_COLOUR(img.pixel(kW / 2 + 52, kH / 2), kRed, 3);
  EXPECT_EQ(renderer->stats().drawCalls, 3);
  EXPECT_EQ(renderer->stats().meshesDrawn, 4);
}

TEST_F(GlRendererTest, LongMeshesDrawOnlyTheirRunsInViewForEveryInstance) {
  // A row of 4000 unit squares along x, in 64 runs of 62.5 squares.
  auto row = std::make_shared<Mesh>();
  const Mesh square = quadMesh({1, 1}, ShapeFacing::Back, {1, 0, 0, 1});
  for (int i = 0; i < 4000; ++i) {
    const auto base = uint32_t(row->positions.size());
    for (Vec3 p : square.positions) row->positions.push_back(p + Vec3{float(i) + 0.5f, 0, 0});
    row->normals.insert(row->normals.end(), square.normals.begin(), square.normals.end());
    row->colors.insert(row->colors.end(), square.colors.begin(), square.colors.end());
    for (uint32_t k : square.indices) row->indices.push_back(base + k);
  }
  // One copy shows its first run above the middle, the other its last run below.
  MeshRenderer* start = quad("StartInView", {-5, 1, 10}, {1, 1}, {1, 0, 0, 1});
  start->mesh = row;
  MeshRenderer* end = quad("EndInView", {-3995, -1, 10}, {1, 1}, {1, 0, 0, 1});
  end->mesh = row;
  end->setMaterial(start->materialPtr());
  RgbaImage img = draw();
  // Both rows reach across the whole view: nothing in it is left out.
  for (int x : {1, kW / 2, kW - 2}) {
    EXPECT_COLOUR(img.pixel(x, kH / 2 - 17), kRed, 3) << "first run at x " << x;
    EXPECT_COLOUR(img.pixel(x, kH / 2 + 17), kRed, 3) << "last run at x " << x;
  }
  EXPECT_COLOUR(centre(img), kBlue, 3);
  // One batch, the two runs its copies show, and none of the 62 between.
  EXPECT_EQ(renderer->stats().meshesDrawn, 2);
  EXPECT_EQ(renderer->stats().drawCalls, 2);
}

}  // namespace
}  // namespace gm
