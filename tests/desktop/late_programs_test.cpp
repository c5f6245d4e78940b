// Programs linked when first drawn with (what the desktop front end does to
// show its first frame sooner) draw the same picture as programs linked up
// front, whichever pass links a shared program first; the ones a frame did
// not need follow one a call, each linked once; one that does not link is
// never taken for built.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/shapes/shape_primitives.h"
#include "engine/ui/camera.h"
#include "engine/ui/light.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"
#include "render/gl_api.h"
#include "render/gl_program.h"
#include "render/gl_program_cache.h"
#include "render/image_file.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/desktop/test_window.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 120, kH = 200;
constexpr int kPrograms = 5;  // textured mesh, plain mesh, text, overlay, widget sprite

void* loadGl(const char* name) { return SDL_GL_GetProcAddress(name); }

// Every kind of draw: a textured and a plain mesh, world text, a widget
// sprite and label, and an overlay strip.
struct LatePrograms : ::testing::Test {
  std::unique_ptr<DesktopWindow> window;
  World world;
  UIRoot* root = nullptr;

  void SetUp() override {
    GM_REQUIRE_XVFB();
    window = testing::openTestWindow(kW, kH);
    world.input().setScreen(kW, kH);
    auto* cam = world.createObject("Main Camera")->addComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0.4f, 1};
    world.createObject("Sun")->addComponent<Light>();
    quad("Board", {-2, 2, 10}, {4, 4}, "checker:#ff0000:#ffff00:2");
    quad("Plain", {2, 2, 10}, {4, 4}, "");
    GameObject* sign = world.createObject("Sign");
    sign->transform().setLocalPosition({0, -2, 10});
    TextMesh* text = sign->addComponent<TextMesh>();
    text->setText("GO");
    text->setAnchor(TextAnchor::MiddleCenter);
    text->setCharacterSize(3);
    text->setColor({0, 1, 0, 1});

    GameObject* r = world.createObject("UI Root (2D)");
    root = r->addComponent<UIRoot>();
    root->manualWidth = kW;
    root->manualHeight = kH;
    GameObject* c = world.createObject("Camera", &r->transform());
    c->addComponent<UICamera>();
    Transform* anchor = &world.createObject("Anchor", &c->transform())->transform();
    anchor->gameObject().addComponent<UIAnchor>();
    GameObject* box = world.createObject("Box", anchor);
    box->transform().setLocalPosition({0, 70, 0});
    auto* s = box->addComponent<UISprite>();
    s->width = 80;
    s->height = 30;
    s->color = {1, 0.5f, 0, 1};
    GameObject* label = world.createObject("Label", anchor);
    label->transform().setLocalPosition({0, -70, 0});
    auto* l = label->addComponent<UILabel>();
    l->width = 100;
    l->height = 30;
    l->color = {1, 1, 1, 1};
    l->setFontSize(24);
    l->setText("SCORE 12");
  }
  void TearDown() override {
    window.reset();
    Overlay::clear();
  }
  void quad(const char* name, Vec3 at, Vec2 size, const std::string& texture) {
    GameObject* o = world.createObject(name);
    o->transform().setLocalPosition(at);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = std::make_shared<Mesh>(quadMesh(size, ShapeFacing::Back, {1, 1, 1, 1}));
    r->setMaterial(std::make_shared<Material>(std::string(name) + "Material"));
    r->material()->setMainTexture(texture);
  }
  RgbaImage draw(Renderer& renderer) {
    renderer.drawWorld(world, kW, kH);
    Overlay::strip(ScreenEdge::Top, 12, {1, 1, 1, 0.5f});
    renderer.drawOverlays(kW, kH);
    RgbaImage img = readFramebuffer(kW, kH);
    window->swap();
    renderer.endFrame();
    return img;
  }
  static RendererOptions options(bool whenUsed, ProgramCache* cache = nullptr) {
    RendererOptions o{ShaderDialect::Gl330Core, GM_FONT_DIR};
    o.programsWhenUsed = whenUsed;
    o.programCache = cache;
    return o;
  }
};

// The widget roots draw before the camera (depth below it: the widget pass
// links the shared text program first) or after it (the world text does).
TEST_F(LatePrograms, DrawTheSamePictureAsProgramsLinkedUpFront) {
  for (int depth : {-1, 100}) {
    SCOPED_TRACE("widget root depth " + std::to_string(depth));
    root->depth = depth;
    RgbaImage upFront;
    {
      Renderer eager(options(false));
      upFront = draw(eager);
    }
    Renderer late(options(true));
    EXPECT_TRUE(draw(late).pixels == upFront.pixels) << "the first frame, linking as it draws";
    while (late.buildNextProgram()) {
    }
    EXPECT_TRUE(draw(late).pixels == upFront.pixels) << "a later frame";
  }
}

TEST_F(LatePrograms, TheRestFollowOneACallAndEachIsLinkedOnce) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("gm-late-programs-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ProgramCache cache(folder, &loadGl);
  if (!cache.enabled()) GTEST_SKIP() << "this driver has no program binaries";
  {
    Renderer late(options(true, &cache));
    EXPECT_EQ(cache.stats().misses, 0) << "nothing is linked before a draw needs it";
    world.find("UI Root (2D)")->setActive(false);  // no sprite in the first frame
    draw(late);
    const int linkedByTheFrame = cache.stats().misses;
    EXPECT_GT(linkedByTheFrame, 0);
    EXPECT_LT(linkedByTheFrame, kPrograms);
    int calls = 0;
    while (late.buildNextProgram()) ++calls;
    EXPECT_EQ(calls, kPrograms - linkedByTheFrame);
    world.find("UI Root (2D)")->setActive(true);
    draw(late);
    EXPECT_FALSE(late.buildNextProgram());
    // The text program serves the widget pass too: five programs, five links.
    EXPECT_EQ(cache.stats().misses, kPrograms);
    // An error an earlier draw left behind does not keep a program out of the cache.
    gl::glBindTexture(GL_TEXTURE_2D, 0xdead);
    cache.storePending();
    EXPECT_EQ(cache.stats().stored, kPrograms);
  }
  fs::remove_all(folder);
}

// A program that does not link says so and is never taken for built: each
// ask tries again and fails the same way.
TEST_F(LatePrograms, OneThatDoesNotLinkIsNeverTakenForBuilt) {
  // Both stages compile; the fragment stage calls a function no stage defines.
  static const ShaderProgramSource broken{
      "broken", "layout(location = 0) in vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition, 1.0); }\n",
      "vec4 shade();\nout vec4 fragColor;\nvoid main() { fragColor = shade(); }\n"};
  LazyProgram program(broken, ShaderDialect::Gl330Core, {"uColor"});
  for (int ask = 0; ask < 2; ++ask) {
    try {
      program.get();
      ADD_FAILURE() << "linked on ask " << ask;
    } catch (const ProgramError& e) {
      EXPECT_NE(std::string(e.what()).find("the broken program does not link"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(program.built());
  }
}

}  // namespace
}  // namespace gm
