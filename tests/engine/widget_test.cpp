// The widget toolkit: the virtual screen on different aspect ratios, anchors,
// rectangles with pivots and scales, clicks (press and release on the same
// topmost button), fills and slider values, and scene values with their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/content/content_library.h"
#include "engine/content/settings.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_draw_list.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// Counts its clicks. With `hideParent` set it also switches its parent object off from inside the
// handler, so a test can see whether the remaining handlers still run once the button's hierarchy
// is inactive.
struct Clicks : Component, WidgetClickHandler {
  GM_COMPONENT(Clicks)
 public:
  int count = 0;
  bool hideParent = false;
  void onClick() override {
    ++count;
    if (hideParent) transform().parent()->gameObject().setActive(false);
  }
};

// Fails on each click with a known text, which a test then looks for in the log.
struct Throws : Component, WidgetClickHandler {
  GM_COMPONENT(Throws)
 public:
  void onClick() override { throw std::runtime_error("broken handler"); }
};

// "UI Root/Camera/Anchor" with the screen at w x h pixels.
struct WidgetWorld {
  World world;
  UIRoot* root;
  UICamera* camera;
  UIAnchor* anchor;
  // Builds one chain of objects, each the parent of the next, so a widget's place is the sum of
  // the local offsets above it. The screen size goes into the world's input, where `at()` reads it
  // back.
  WidgetWorld(int w, int h) {
    world.input().setScreen(w, h);
    GameObject* r = world.createObject("UI Root");
    root = r->addComponent<UIRoot>();
    GameObject* c = world.createObject("Camera", &r->transform());
    camera = c->addComponent<UICamera>();
    GameObject* a = world.createObject("Anchor", &c->transform());
    anchor = a->addComponent<UIAnchor>();
  }
  // Without a `parent` the widget hangs from the anchor. The order of calls matters: at equal
  // depth a widget made later lies on top, and the click tests rely on that.
  template <class W>
  W* widget(const char* name, Vec2 at, Vec2 size, Transform* parent = nullptr) {
    GameObject* o = world.createObject(name, parent ? parent : &anchor->transform());
    o->transform().setLocalPosition({at.x, at.y, 0});
    W* w = o->addComponent<W>();
    w->width = size.x;
    w->height = size.y;
    return w;
  }
  // A button: a sprite with a UIButton and a click counter.
  Clicks* button(const char* name, Vec2 at, Vec2 size, Transform* parent = nullptr) {
    UISprite* s = widget<UISprite>(name, at, size, parent);
    s->gameObject().addComponent<UIButton>();
    return s->gameObject().addComponent<Clicks>();
  }
  // A virtual point to screen pixels for this world's screen.
  Vec2 at(Vec2 v) {
    // Virtual points are counted from the screen's centre. At 540 x 960 one unit is half a pixel,
    // so {150, 0} becomes x = 270 + 75 = 345, y = 480.
    return root->screenFor(world.input().screenWidth(), world.input().screenHeight()).toScreen(v);
  }
  // Drives the camera directly, without input events or a frame, so the counts can be checked as
  // soon as it returns.
  void click(Vec2 v) {
    camera->press(at(v));
    camera->release(at(v));
  }
};

TEST(WidgetScreenTest, ReferenceScreenStaysWhollyVisibleOnEveryAspect) {
  struct Case {
    int w, h;
    float ppu, virtualW, virtualH;
  };
  // The expected scale is the smaller of w / 1080 and h / 1920, and the virtual size is the pixels
  // divided by it. For 1920 x 1080 that is min(1.78, 0.5625) = 0.5625, giving 1920 / 0.5625 =
  // 3413.33 by 1080 / 0.5625 = 1920.
  const Case cases[] = {
      {1080, 1920, 1.f, 1080, 1920},  // the reference
      {540, 960, 0.5f, 1080, 1920},   // the desktop window
      {1080, 2400, 1.f, 1080, 2400},  // 20:9: taller
      {1440, 1920, 1.f, 1440, 1920},  // 4:3: wider
      {1920, 1080, 0.5625f, 3413.33f, 1920},  // landscape
  };
  // `screenFor` works from its arguments and the root's own fields, so this root needs no world or
  // object around it.
  UIRoot root;
  for (const Case& c : cases) {
    WidgetScreen s = root.screenFor(c.w, c.h);
    EXPECT_NEAR(s.pixelsPerUnit, c.ppu, 1e-4) << c.w << "x" << c.h;
    // The tolerance has to cover the table's rounding: 3413.33 stands for 3413.3333.
    EXPECT_NEAR(s.width, c.virtualW, 0.05) << c.w << "x" << c.h;
    EXPECT_NEAR(s.height, c.virtualH, 0.05) << c.w << "x" << c.h;
    // The centre maps to the screen's centre, and back.
    Vec2 mid = s.toScreen(Vec2{0, 0});
    EXPECT_FLOAT_EQ(mid.x, c.w / 2.f);
    EXPECT_FLOAT_EQ(mid.y, c.h / 2.f);
    // A point off the centre with unequal coordinates shows a swapped axis or a wrong scale, which
    // the centre alone would not.
    Vec2 back = s.toVirtual(s.toScreen(Vec2{120, -300}));
    EXPECT_NEAR(back.x, 120, 1e-3);
    EXPECT_NEAR(back.y, -300, 1e-3);
  }
}

TEST(WidgetScreenTest, AnchorsFollowTheSidesAndWidgetsTheirPivotAndScale) {
  WidgetWorld ui(1080, 2400);
  ui.anchor->side = AnchorSide::TopLeft;
  ui.anchor->pixelOffset = {40, -20};
  UISprite* s = ui.widget<UISprite>("Header", {100, -50}, {200, 80});
  s->pivot = TextAnchor::UpperLeft;
  // Side and offset reach the anchor's transform in `layout`, which is called by hand because no
  // frame runs in this test.
  ui.root->layout(1080, 2400);
  // The scale is 1 here, so the top left corner is half the screen from the centre, at {-540,
  // 1200}, and the pixel offset adds to it unchanged.
  EXPECT_EQ(ui.anchor->transform().localPosition(), (Vec3{-540 + 40, 1200 - 20, 0}));
  // Rectangles are given by their lower left corner, with y growing upwards. The widget's point is
  // at x = 0 + 40 + 100 = 140, y = 2400 - 20 - 50 = 2330. An upper left pivot puts the bottom one
  // height lower, at 2250.
  WidgetScreen screen = ui.root->screenFor(1080, 2400);
  // Top-left pivot: the rectangle hangs right and down from its point.
  EXPECT_EQ(ui.root->screenRect(*s, screen), (WidgetRect{0 + 40 + 100, 2400 - 20 - 50 - 80, 200, 80}));
  // A scaled parent scales the child's offset and size.
  ui.anchor->side = AnchorSide::Center;
  ui.anchor->pixelOffset = {};
  ui.root->layout(1080, 2400);
  ui.anchor->transform().setLocalScale({2, 2, 1});
  s->pivot = TextAnchor::MiddleCenter;
  // The parent's scale of 2 turns the offset {100, -50} into {200, -100} and the size into 400 x
  // 160. The middle is then at {740, 1100}, and taking off half the size gives the corner {540,
  // 1020}.
  EXPECT_EQ(ui.root->screenRect(*s, screen), (WidgetRect{540 + 200 - 200, 1200 - 100 - 80, 400, 160}));
}

TEST(WidgetClickTest, PressAndReleaseOnTheSameTopmostActiveButton) {
  WidgetWorld ui(540, 960);
  // Below covers x from -200 to 200 and Above from 0 to 200, so x = 150 lies on both and x = -150
  // on Below alone.
  Clicks* below = ui.button("Below", {0, 0}, {400, 200});
  Clicks* above = ui.button("Above", {100, 0}, {200, 200});
  ui.click({150, 0});  // both cover it: the later one is on top
  EXPECT_EQ(above->count, 1);
  EXPECT_EQ(below->count, 0);
  // Depth beats scene order.
  below->gameObject().getComponent<UISprite>()->depth = 5;
  ui.click({150, 0});
  EXPECT_EQ(below->count, 1);
  EXPECT_EQ(above->count, 1);
  // Pressing one button and releasing over another clicks neither.
  below->gameObject().getComponent<UISprite>()->depth = 0;
  ui.camera->press(ui.at({-150, 0}));
  ui.camera->release(ui.at({150, 0}));
  // Only Below is checked here. Above is covered by the later count of 2, which would be higher
  // had this release, or the click outside, counted for it.
  EXPECT_EQ(below->count, 1);
  // Outside every button: nothing.
  ui.click({0, 400});
  // An inactive button, or a disabled UIButton, is not hit; the one under it is.
  below->gameObject().setActive(false);
  ui.click({150, 0});
  EXPECT_EQ(above->count, 2);
  // Below is still inactive, so with this button disabled no button is left at the point and both
  // counts must stay as they are.
  above->gameObject().getComponent<UIButton>()->setEnabled(false);
  ui.click({150, 0});
  EXPECT_EQ(above->count, 2);
  EXPECT_EQ(below->count, 1);
}

// A root drawn over another (a prompt over a menu) takes the pointer
// wherever it shows a widget, buttons or not.
TEST(WidgetClickTest, ARootDrawnOverAnotherTakesThePointerWhereItShows) {
  WidgetWorld menu(540, 960);
  Clicks* play = menu.button("Play", {0, 0}, {400, 200});
  // A second root in the same world, with a camera of its own. Its panel covers x from 0 to 200,
  // the right half of Play, and has a sprite but no UIButton.
  GameObject* prompts = menu.world.createObject("Prompts");
  auto* promptRoot = prompts->addComponent<UIRoot>();
  promptRoot->depth = UIRoot::kDefaultDepth + 1;
  GameObject* cam = menu.world.createObject("Camera", &prompts->transform());
  auto* promptCamera = cam->addComponent<UICamera>();
  GameObject* panel = menu.world.createObject("Panel", &cam->transform());
  panel->transform().setLocalPosition({100, 0, 0});
  auto* sprite = panel->addComponent<UISprite>();
  sprite->width = 200;
  sprite->height = 200;

  menu.click({150, 0});  // under the prompt's panel
  EXPECT_EQ(play->count, 0);
  EXPECT_TRUE(menu.camera->coveredAt(menu.at({150, 0})));
  EXPECT_FALSE(promptCamera->coveredAt(menu.at({150, 0}))) << "nothing is drawn over the prompt";
  menu.click({-150, 0});  // beside it
  EXPECT_EQ(play->count, 1);
  // Drawn under the menu, the same panel takes nothing; hidden, neither.
  promptRoot->depth = UIRoot::kDefaultDepth - 1;
  menu.click({150, 0});
  EXPECT_EQ(play->count, 2);
  // Back on top, so that only the panel being inactive can let the next click through.
  promptRoot->depth = UIRoot::kDefaultDepth + 1;
  panel->setActive(false);
  menu.click({150, 0});
  EXPECT_EQ(play->count, 3);
}

TEST(WidgetClickTest, PointerEventsClickAndAFailingHandlerDoesNotStopTheOthers) {
  // The log is shared by the whole process, so older lines are dropped before the search for the
  // handler's message.
  Log::clear();
  Log::setEcho(false);
  WidgetWorld ui(540, 960);
  GameObject* panel = ui.world.createObject("Panel", &ui.anchor->transform());
  panel->addComponent<UIPanel>();
  Clicks* close = ui.button("Close", {0, 0}, {200, 100}, &panel->transform());
  // The failing handler sits between the two counters on one object, so `second` counts only if
  // the handlers after a throw are still called.
  close->gameObject().addComponent<Throws>();
  Clicks* second = close->gameObject().addComponent<Clicks>();
  // The first handler hides the panel holding the button, so the other two are called on an object
  // that is no longer active.
  close->hideParent = true;
  Input& in = ui.world.input();
  Vec2 p = ui.at({10, 10});
  // Each pointer event goes between `beginFrame` and the world's frame that handles it. Press and
  // release fall in separate frames, so the pressed state can be seen in between.
  in.beginFrame();
  in.pointerDown(p);
  ui.world.frame(1.0 / 60);
  EXPECT_TRUE(close->gameObject().getComponent<UIButton>()->isPressed());
  in.beginFrame();
  in.pointerUp(p);
  ui.world.frame(1.0 / 60);
  EXPECT_EQ(close->count, 1);
  EXPECT_EQ(second->count, 1);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(Log::contains("broken handler"));
  // Reached even when a check above fails, since EXPECT carries on, so later tests get their echo
  // back.
  Log::setEcho(true);
}

TEST(WidgetDrawTest, DrawOrderPanelAlphaFillAndSliderClamps) {
  WidgetWorld ui(1080, 1920);
  GameObject* panel = ui.world.createObject("Panel", &ui.anchor->transform());
  panel->addComponent<UIPanel>()->alpha = 0.5f;
  UISprite* back = ui.widget<UISprite>("Back", {0, 0}, {500, 500}, &panel->transform());
  // The label is a child of Back, yet with Back's depth raised it must be drawn first: depth
  // outranks the hierarchy.
  UILabel* label = ui.widget<UILabel>("Label", {0, 0}, {400, 100}, &back->transform());
  UISprite* hidden = ui.widget<UISprite>("Hidden", {0, 0}, {10, 10});
  hidden->gameObject().setActive(false);
  back->depth = 1;  // above the label despite coming first
  WidgetDrawList list;
  list.build(ui.world, 1080, 1920);
  // An ASSERT, because the lines below index the list. Hidden is inactive and adds no item.
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[0].label, label);
  EXPECT_EQ(list.items()[1].sprite, back);
  // Nothing here changes Back's own colour; the half alpha comes down from the panel.
  EXPECT_FLOAT_EQ(list.items()[1].color.a, 0.5f);

  UISprite* bar = ui.widget<UISprite>("Bar", {0, 0}, {300, 20});
  GameObject* sliderObject = ui.world.createObject("Progress Bar", &ui.anchor->transform());
  UISlider* slider = sliderObject->addComponent<UISlider>();
  slider->foreground = &bar->gameObject();
  // The first element names the pair type and the others convert to it. NaN has its own case
  // because every ordered comparison with it is false, so a plain clamp would let it through; here
  // it must become 0.
  for (auto [in, out] : {std::pair{0.25f, 0.25f}, {1.7f, 1.f}, {-3.f, 0.f}, {std::nanf(""), 0.f}}) {
    slider->setValue(in);
    EXPECT_FLOAT_EQ(slider->value(), out);
    // Read without a frame in between: `setValue` must pass the clamped value to the bar at once.
    EXPECT_FLOAT_EQ(bar->fillAmount(), out);
  }
}

struct WidgetContentTest : ::testing::Test {
  // The process id keeps test processes running side by side out of each other's files. Tests in
  // one process share the folder, so SetUp empties it first.
  fs::path dir = fs::temp_directory_path() / ("gm-widgets-" + std::to_string(::getpid()));
  ComponentRegistry registry;
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    registerEngineComponents(registry);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a library reads it.
    std::ofstream(dir / "scenes/build.json") << R"({"scenes": [{"name": "S", "file": "scenes/s.json"}]})";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Builds a scene of one widget root holding `widgets`; returns the error or "".
  std::string load(World& w, const std::string& widgets) {
    // The J delimiter is needed because the name "UI Root (2D)" contains a bracket followed by a
    // quote, which would end a plain raw string. `widgets` is pasted in as it is, so it must be
    // one JSON object or several separated by commas.
    std::ofstream(dir / "scenes/s.json") << R"J({"objects": [{"name": "UI Root (2D)", "components": [{"type": "UIRoot"}],
      "children": [{"name": "Camera", "components": [{"type": "UICamera"}], "children": [
        {"name": "Anchor", "components": [{"type": "UIAnchor", "side": "Top"}], "children": [)J" +
                                                  widgets + "]}]}]}]}";
    ContentLibrary lib(dir, registry);
    // Outside the try: an error thrown here ends the test instead of being returned as the scene's
    // error.
    lib.load();
    w.setContent(&lib);
    try {
      // The scene is built before `adopt` is called, so after a ContentError from the build the
      // world has adopted nothing.
      w.adopt(lib.buildScene(w, "scenes/s.json"));
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(WidgetContentTest, WidgetsLoadFromSceneFiles) {
  World w;
  ASSERT_EQ(load(w, R"J({"name": "Meter", "position": [0, -100, 0], "children": [
      {"name": "Fill", "components": [{"type": "UISprite", "width": 300, "height": 30, "color": "#40c0ff",
        "cornerRadius": 15, "fillAmount": 0.5, "pivot": "MiddleLeft", "depth": 2}]},
      {"name": "Progress Bar", "components": [{"type": "UISlider", "foreground": {"object": "UI Root (2D)/Camera/Anchor/Meter/Fill"}, "value": 0.3}]},
      {"name": "Text", "components": [{"type": "UILabel", "text": "SCORE", "fontSize": 60, "alignment": "Left", "wrap": true}]},
      {"name": "Button", "components": [{"type": "UISprite"}, {"type": "UIButton", "pressedTint": "#c0c0c0"}]}]})J"),
            "");
  // The slider hands its value to Fill when it starts, so the frame has to come before the check
  // that 0.3 has replaced the file's 0.5.
  w.frame(1.0 / 60);
  auto* fill = w.findComponent<UISprite>("UI Root (2D)/Camera/Anchor/Meter/Fill");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->pivot, TextAnchor::MiddleLeft);
  EXPECT_EQ(fill->depth, 2);
  EXPECT_FLOAT_EQ(fill->cornerRadius, 15);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.3f);  // the slider's value wins once it starts
  auto* text = w.findComponent<UILabel>("UI Root (2D)/Camera/Anchor/Meter/Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "SCORE");
  EXPECT_TRUE(text->wrap());
  EXPECT_EQ(text->alignment(), TextAlignment::Left);
}

TEST_F(WidgetContentTest, BadValuesNameTheFieldAndWhatWasExpected) {
  // Each fragment has one bad value, paired with a part of the message that must name its field.
  // For the enumerations only the start of the list of choices is compared.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name": "A", "components": [{"type": "UISprite", "fillAmount": 2}]})", "fillAmount: expected a fill amount from 0 to 1"},
      {R"({"name": "A", "components": [{"type": "UISprite", "width": -5}]})", "width: expected a size of 0 or more"},
      {R"({"name": "A", "components": [{"type": "UISprite", "pivot": "Middle"}]})", "pivot: expected one of"},
      {R"({"name": "A", "components": [{"type": "UILabel", "fontSize": 0}]})", "fontSize: expected a font size"},
      {R"({"name": "A", "components": [{"type": "UIAnchor", "side": "Up"}]})", "side: expected one of \"Center\""},
      {R"({"name": "A", "components": [{"type": "UIPanel", "alpha": 1.5}]})", "alpha: expected an alpha from 0 to 1"},
  };
  for (auto [scene, message] : cases) {
    World w;
    std::string e = load(w, scene);
    // `load` returns an empty string on success, so a bad value that is accepted fails here too.
    EXPECT_NE(e.find(message), std::string::npos) << e;
    EXPECT_NE(e.find("scenes/s.json"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace gm

namespace gm {
namespace {

// A scene built with one of several fragments, as a setting chooses.
TEST_F(WidgetContentTest, ASettingChoosesTheFragmentASceneIsBuiltWith) {
  std::ofstream(dir / "scenes/a.json") << R"({"objects": [{"name": "FromA"}]})";
  std::ofstream(dir / "scenes/b.json") << R"({"objects": [{"name": "FromB"}]})";
  // Takes the place of the scene file that `load` writes for the other tests; this test builds its
  // scenes without `load`.
  std::ofstream(dir / "scenes/s.json") << R"({"include": [{"choose": "interface", "default": "text",
      "files": {"text": "scenes/a.json", "widgets": "scenes/b.json"}}], "objects": [{"name": "Base"}]})";
  // Loaded once for all the builds below, so the fragment must be chosen when a scene is built,
  // not when the library loads.
  ContentLibrary lib(dir, registry);
  lib.load();
  // The return type is spelled out because the two returns differ, a C string and a std::string,
  // and could not be deduced. A null `value` leaves the setting unset, which is not the same as
  // setting it to the default.
  auto build = [&](const char* value) -> std::string {
    World w;
    Settings settings;
    if (value) settings.set("interface", value);
    w.setSettings(&settings);
    try {
      w.adopt(lib.buildScene(w, "scenes/s.json"));
    } catch (const ContentError& e) {
      return e.what();
    }
    // Starts from a std::string because two C strings cannot be added. An unexpected second
    // fragment would show up as "Base+A+B".
    return std::string(w.find("Base") ? "Base" : "") + (w.find("FromA") ? "+A" : "") + (w.find("FromB") ? "+B" : "");
  };
  EXPECT_EQ(build(nullptr), "Base+A");  // the default
  EXPECT_EQ(build("text"), "Base+A");
  EXPECT_EQ(build("widgets"), "Base+B");
  // A value with no file must be refused rather than fall back to the default. The error has to
  // give the place of the include, the setting with its value, and a name that would have been
  // accepted.
  std::string e = build("holo");
  EXPECT_NE(e.find("scenes/s.json: /include/0"), std::string::npos) << e;
  EXPECT_NE(e.find("\"interface\" is \"holo\""), std::string::npos) << e;
  EXPECT_NE(e.find("\"widgets\""), std::string::npos) << e;
}

}  // namespace
}  // namespace gm
