// What a frame draws, without GL: cameras in depth order, each showing the
// objects on its layers; hidden things (disabled, inactive, no mesh, a text
// whose renderer is off) left out; blended things back to front; where an
// interface camera needs its depth cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/camera.h"
#include "engine/ui/material.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "render/depth_clear.h"
#include "render/draw_list.h"
#include "render/mesh_chunks.h"

namespace gm {
namespace {

// A right triangle with legs of one unit, its corner at the object's origin. Boxes therefore
// extend right and up from their position instead of being centred on it, which the pixel sums and
// the view tests below rely on.
MeshPtr triangle() {
  auto m = std::make_shared<Mesh>();
  m->positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  m->indices = {0, 1, 2};
  return m;
}

bool translucent(const Material& m, const MeshPtr&) { return m.color().a < 1; }

struct DrawListTest : ::testing::Test {
  World world;
  MeshPtr mesh = triangle();

  Camera* camera(const char* name, float depth, uint32_t mask) {
    auto* c = world.createObject(name)->addComponent<Camera>();
    c->depth = depth;
    c->cullingMask = mask;
    return c;
  }
  // Only a box with alpha below 1 gets a material of its own, so colouring it leaves the material
  // of the other boxes alone.
  MeshRenderer* box(const std::string& name, Vec3 at, int layer = 0, float alpha = 1, Transform* parent = nullptr) {
    GameObject* o = world.createObject(name, parent);
    o->transform().setLocalPosition(at);
    o->setLayer(layer);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = mesh;
    if (alpha < 1) r->makeMaterialUnique().setColor({1, 1, 1, alpha});
    return r;
  }
  TextMesh* text(const std::string& name, Vec3 at, const std::string& s) {
    GameObject* o = world.createObject(name);
    o->transform().setLocalPosition(at);
    auto* t = o->addComponent<TextMesh>();
    t->setText(s);
    return t;
  }
  // Gives the pass in drawing order, opaque meshes first and then the blended items, which mix
  // meshes and texts. The indices point into the list's own arrays, so the pass must come from the
  // same list and its latest build.
  std::vector<std::string> names(const DrawList& list, const CameraPass& pass) {
    std::vector<std::string> out;
    for (uint32_t i : pass.opaque) out.push_back(list.meshes()[i].renderer->gameObject().name());
    for (const PassItem& b : pass.blended)
      out.push_back(b.kind == PassItem::Mesh ? list.meshes()[b.index].renderer->gameObject().name()
                                             : list.texts()[b.index].text->gameObject().name());
    return out;
  }
};

TEST_F(DrawListTest, CamerasInDepthOrderShowOnlyTheirLayers) {
  // The HUD camera is created first but has the greater depth, so creation order alone would fail
  // the check. The masks hold bits 8 and 0, which leaves the object on layer 3 to neither camera.
  Camera* hud = camera("HUDCamera", 10, 1u << 8);
  Camera* main = camera("Main Camera", 0, 1u << 0);
  box("World", {0, 0, 5});
  box("Button", {0, 0, 5}, 8);
  box("Layer3", {0, 0, 5}, 3);
  text("Label", {0, 0, 4}, "PLAY")->gameObject().setLayer(8);
  DrawList list;
  list.build(world, translucent);
  ASSERT_EQ(list.passCount(), 2u);
  EXPECT_EQ(list.passes()[0].camera, main);
  EXPECT_EQ(list.passes()[1].camera, hud);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"World"}));
  EXPECT_EQ(names(list, list.passes()[1]), (std::vector<std::string>{"Button", "Label"}));

  // A camera switched off, or on an inactive object, draws nothing.
  hud->setEnabled(false);
  main->gameObject().setActive(false);
  list.build(world, translucent);
  EXPECT_EQ(list.passCount(), 0u);
}

TEST_F(DrawListTest, HiddenThingsAreLeftOut) {
  camera("Main Camera", 0, Camera::kAllLayers);
  box("Shown", {0, 0, 5});
  box("Disabled", {0, 0, 5})->setEnabled(false);
  GameObject* group = world.createObject("Group");
  box("InInactiveGroup", {0, 0, 5}, 0, 1, &group->transform());
  group->setActive(false);
  box("NoMesh", {0, 0, 5})->mesh = nullptr;
  text("Empty", {0, 0, 5}, "");
  text("Text", {0, 0, 5}, "3");
  // A text mesh's renderer switches it: off hides it, as "make its renderer visible" expects.
  TextMesh* counter = text("PauseCounter", {0, 0, 5}, "2");
  counter->gameObject().addComponent<MeshRenderer>()->setEnabled(false);
  TextMesh* off = text("DisabledText", {0, 0, 5}, "1");
  off->setEnabled(false);

  DrawList list;
  list.build(world, translucent);
  ASSERT_EQ(list.passCount(), 1u);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"Shown", "Text"}));
  // The same list is built again, so the change must be picked up from the world. Text and
  // PauseCounter are equally deep and come out in the order they were made.
  counter->gameObject().getComponent<MeshRenderer>()->setEnabled(true);
  list.build(world, translucent);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"Shown", "Text", "PauseCounter"}));
}

TEST_F(DrawListTest, BlendedThingsGoFarthestFirstAfterTheOpaqueOnes) {
  Camera* cam = camera("Main Camera", 0, Camera::kAllLayers);
  // From z = -10 the depths are Far 40, Middle and Sign 20, Near 10. Solid, at 60, is the farthest
  // and still comes first because opaque things are not sorted in with the blended ones.
  cam->transform().setLocalPosition({0, 0, -10});
  box("Near", {0, 0, 0}, 0, 0.5f);
  box("Solid", {0, 0, 50});
  box("Far", {0, 0, 30}, 0, 0.5f);
  text("Sign", {0, 0, 10}, "HI");
  box("Middle", {2, 0, 10}, 0, 0.5f);  // as deep as the sign: the mesh goes first, the text on top
  DrawList list;
  list.build(world, translucent);
  const CameraPass& pass = list.passes()[0];
  EXPECT_EQ(names(list, pass), (std::vector<std::string>{"Solid", "Far", "Middle", "Sign", "Near"}));
  EXPECT_FLOAT_EQ(pass.blended.front().depth, 40.f);

  // Turned round, the order turns round.
  cam->transform().setLocalPosition({0, 0, 60});
  // Looking back from z = 60 the depths become Near 60, Middle and Sign 50, Far 30.
  cam->transform().setLocalEulerAngles({0, 180, 0});
  list.build(world, translucent);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"Solid", "Near", "Middle", "Sign", "Far"}));
}

TEST_F(DrawListTest, NegativeScaleIsMarkedMirrored) {
  camera("Main Camera", 0, Camera::kAllLayers);
  MeshRenderer* flipped = box("Flipped", {0, 0, 5});
  // The sign of the product of the three scales decides: -1 here, which reverses the winding of
  // the triangles, and +1 for the box below.
  flipped->transform().setLocalScale({-1, 1, 1});
  MeshRenderer* doubled = box("Doubled", {0, 0, 5});
  doubled->transform().setLocalScale({-1, -1, 1});  // two flips are a turn
  DrawList list;
  list.build(world, translucent);
  ASSERT_EQ(list.meshes().size(), 2u);
  EXPECT_TRUE(list.meshes()[0].mirrored);
  EXPECT_FALSE(list.meshes()[1].mirrored);
}

TEST_F(DrawListTest, WhatLiesOutsideTheViewIsLeftOut) {
  Camera* cam = camera("Main Camera", 0, Camera::kAllLayers);
  // The camera stands at the origin looking along +z, so z = 150 is past the far plane and z = -5
  // is behind the eye.
  cam->farClip = 100;
  box("InView", {0, 0, 5});
  box("Behind", {0, 0, -5});
  box("BeyondFar", {0, 0, 150});
  // At depth 5 an offset of 80 is far outside the view. ReachingIn spans x from -20 to -20 + 25 =
  // 5, so it crosses the middle of the view.
  box("FarToTheSide", {80, 0, 5});
  // Its middle is out of view, its stretched end reaches in.
  box("ReachingIn", {-20, 0, 5})->transform().setLocalScale({25, 1, 1});
  text("Sign", {0, 0, 5}, "HI");
  text("SignBehind", {0, 0, -5}, "HI");
  TextMesh* unknown = text("Unknown", {0, 0, -5}, "??");
  // Supplies build with the bounds of a text: a one-unit box, or nothing for the one text whose
  // size is to count as unknown.
  auto glyphs = [unknown](const TextMesh& t) -> std::optional<Box> {
    if (&t == unknown) return std::nullopt;  // not laid out: always drawn
    return Box{{0, 0, 0}, {1, 1, 0}};
  };
  DrawList list;
  list.build(world, translucent, glyphs);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"InView", "ReachingIn", "Sign", "Unknown"}));

  // Turned round, the camera sees what was behind it and not what it saw.
  cam->transform().setLocalEulerAngles({0, 180, 0});
  list.build(world, translucent, glyphs);
  const std::vector<std::string> seen = names(list, list.passes()[0]);
  auto has = [&](const char* name) { return std::find(seen.begin(), seen.end(), name) != seen.end(); };
  EXPECT_TRUE(has("Behind") && has("SignBehind") && has("Unknown"));
  EXPECT_FALSE(has("InView") || has("Sign") || has("BeyondFar") || has("FarToTheSide"));
}

TEST_F(DrawListTest, AnInterfaceClearsDepthUnderWhatItDrawsOrElseEverywhere) {
  world.input().setScreen(200, 200);
  Camera* hud = camera("HUDCamera", 1, Camera::kAllLayers);
  // orthographicSize is half the view height: 20 units fill 200 pixels, so one unit is 10 pixels
  // and the world's origin lands on pixel 100.
  hud->orthographic = true;
  hud->orthographicSize = 10;  // 10 pixels a unit
  hud->nearClip = 0.3f;
  hud->farClip = 1000;
  const PixelBox screen{0, 0, 200, 200};
  // The unit triangle at (x, y) covers pixels 100 + 10x .. 110 + 10x across, the same up.
  auto covered = [](float x, float y) {
    // Score at (-8, 6) gives the box from (20, 160) to (30, 170). The item's whole bounding box is
    // used, not only the half that the triangle fills.
    return PixelBox{int(100 + 10 * x), int(100 + 10 * y), 10, 10};
  };
  auto inside = [](const PixelBox& in, const PixelBox& r) {
    return r.x >= in.x && r.y >= in.y && r.x + r.w <= in.x + in.w && r.y + r.h <= in.y + in.h;
  };
  box("Score", {-8, 6, 500});
  box("Coins", {-7.5f, 6.5f, 500});  // overlaps Score: one rectangle
  box("Pause", {7, 7, 40}, 0, 0.5f);
  DrawList list;
  std::vector<PixelBox> rects;
  list.build(world, translucent);
  // True means clearing the listed rectangles is enough; false means clearing everywhere. Score
  // and Coins merge into (20, 160) to (35, 175), and Pause stays separate at (170, 170).
  ASSERT_TRUE(depthClearRects(list.passes()[0], list, screen, rects));
  ASSERT_EQ(rects.size(), 2u);
  for (auto [x, y] : {std::pair{-8.f, 6.f}, {-7.5f, 6.5f}, {7.f, 7.f}}) {
    EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const PixelBox& r) { return inside(r, covered(x, y)); }))
        << "the item at " << x << ", " << y;
  }
  long area = 0;
  for (const PixelBox& r : rects) {
    EXPECT_TRUE(inside(screen, r));
    area += r.area();
  }
  // With one extra pixel on each side the merged box is 17 x 17 = 289 and Pause 12 x 12 = 144,
  // together 433. The bound leaves a little room yet is far below the 40000 pixels of the screen.
  EXPECT_LT(area, 600);  // three items of 50 pixels, merged two by their boxes, a pixel wider round

  struct Case {
    const char* what;
    std::function<std::vector<GameObject*>()> add;  // what it adds, hidden again after
  };
  const Case everywhere[] = {
      {"a text of unknown size", [&] { return std::vector{&text("Label", {0, 0, 100}, "GO")->gameObject()}; }},
      {"more rectangles than pay",
       [&] {
         // The dots stand 22 pixels apart and are 10 wide, so they do not overlap; the two
         // rectangles already there come on top of them.
         std::vector<GameObject*> dots;
         for (int i = 0; i < int(kMaxDepthClearRects); ++i)
           dots.push_back(&box("Dot", {-9.f + 2.2f * float(i), -8, 100})->gameObject());
         return dots;
       }},
      {"most of the viewport",
       [&] {
         // The scaled triangle's box is 180 pixels each way, 32400 of the 40000 on the screen.
         MeshRenderer* panel = box("Panel", {-9, -9, 100});
         panel->transform().setLocalScale({18, 18, 1});
         return std::vector{&panel->gameObject()};
       }},
  };
  for (const Case& c : everywhere) {
    SCOPED_TRACE(c.what);
    const std::vector<GameObject*> added = c.add();
    list.build(world, translucent);
    EXPECT_FALSE(depthClearRects(list.passes()[0], list, screen, rects));
    for (GameObject* o : added) o->setActive(false);
  }
  list.build(world, translucent);
  EXPECT_TRUE(depthClearRects(list.passes()[0], list, screen, rects)) << "the cases leave the first three alone";
  // Seen in perspective from inside its bounds: no footprint to speak of.
  hud->orthographic = false;
  box("AroundTheEye", {0, 0, 0})->transform().setLocalScale({4, 4, 4});
  list.build(world, translucent);
  EXPECT_FALSE(depthClearRects(list.passes()[0], list, screen, rects));
}

// A road-like strip: unit squares along z from -squares/2, lying flat.
MeshPtr longStrip(int squares = 2000) {
  // Each square has four vertices of its own and two triangles, so square i uses vertices 4i to 4i
  // + 3. The default runs from z = -1000 to 1000 with 4000 triangles.
  auto m = std::make_shared<Mesh>();
  for (int i = 0; i < squares; ++i) {
    const auto base = uint32_t(m->positions.size());
    const float z = float(i - squares / 2);
    m->positions.insert(m->positions.end(), {{-1, 0, z}, {1, 0, z}, {-1, 0, z + 1}, {1, 0, z + 1}});
    m->indices.insert(m->indices.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
  }
  return m;
}

TEST(MeshChunks, RunsCoverEveryDrawableTriangleOnceInOrderWithinTheirBounds) {
  struct Case {
    const char* what;
    MeshPtr mesh;
    size_t chunks;
  };
  auto broken = std::make_shared<Mesh>(*triangle());
  broken->indices = {0, 1, 2, 0, 7, 2, 2, 1, 0, 1, 2};  // a corner past the vertices, then half a triangle
  // The run counts follow from rounding up. 4000 / 64 = 62.5 makes 63 triangles to a run, so 63
  // full runs hold 3969 and the last holds 31. 300 / 16 = 18.75 makes 19 runs.
  const Case cases[] = {
      {"one triangle", triangle(), 1},
      {"a broken triangle and a half one left out", broken, 1},
      {"long strip: 4000 triangles in the most runs, 64 of 63", longStrip(), 64},
      {"a patch's strip: 300 triangles, 16 to a run", longStrip(150), 19},
      {"no triangles", std::make_shared<Mesh>(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs count positions in this filtered index list, not in the mesh's own indices, which still
    // contain the broken and half triangles.
    const std::vector<uint32_t> drawable = drawableIndices(*c.mesh);
    const std::vector<MeshChunk> chunks = meshChunks(*c.mesh);
    EXPECT_EQ(chunks.size(), c.chunks);
    uint32_t next = 0;
    for (const MeshChunk& chunk : chunks) {
      // A run has to start where the one before ended, so together with the total checked after
      // the loop there can be neither gap nor overlap.
      EXPECT_EQ(chunk.firstIndex, next);
      EXPECT_EQ(chunk.indexCount % 3, 0u);
      next += chunk.indexCount;
      for (uint32_t k = chunk.firstIndex; k < chunk.firstIndex + chunk.indexCount; ++k)
        EXPECT_LE((c.mesh->positions[drawable[k]] - chunk.bounds.center).magnitude(), chunk.bounds.radius + 1e-4f);
    }
    EXPECT_EQ(next, drawable.size());
    for (uint32_t i : drawable) EXPECT_LT(i, c.mesh->positions.size());
  }
  // The triangle after the broken one keeps its own corners.
  EXPECT_EQ(drawableIndices(*broken), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
}

TEST_F(DrawListTest, OfALongMeshOnlyTheRunsThatReachIntoTheViewAreDrawn) {
  Camera* cam = camera("Main Camera", 0, Camera::kAllLayers);
  cam->farClip = 300;
  cam->transform().setLocalPosition({0, 3, 0});
  MeshRenderer* road = box("Road", {0, 0, 0});
  road->mesh = longStrip();
  const std::vector<MeshChunk> chunks = meshChunks(*road->mesh);
  DrawList list;
  // Straight ahead, turned, and stretched: every triangle with a corner on
  // screen has its run drawn, and runs far behind or past the far plane are not.
  for (auto [turn, scale] : {std::pair{0.f, 1.f}, std::pair{170.f, 1.f}, std::pair{-40.f, 2.5f}}) {
    SCOPED_TRACE(turn);
    road->transform().setLocalEulerAngles({0, turn, 0});
    road->transform().setLocalScale({scale, 1, scale});
    list.build(world, translucent);
    const CameraPass& pass = list.passes()[0];
    ASSERT_EQ(pass.opaque.size(), 1u);
    // Bit k stands for run k. opaqueChunks runs parallel to opaque, so entry 0 belongs to the
    // road.
    const ChunkMask drawn = pass.opaqueChunks[0];
    const Mat4 toClip = pass.matrices.viewProjection * list.meshes()[0].model;
    int onScreen = 0, dropped = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
      bool seen = false;
      for (uint32_t i = chunks[k].firstIndex; i < chunks[k].firstIndex + chunks[k].indexCount; ++i) {
        float w = 0;
        // The test is made before dividing by w: a point is on screen when x, y and z lie within
        // -w to w, and w > 0 rules out points behind the eye. The mesh's own indices can be read
        // here because the strip has no broken triangles, so they match the filtered list.
        const Vec3 p = toClip.transformPoint(road->mesh->positions[road->mesh->indices[i]], &w);
        seen = seen || (w > 0 && std::abs(p.x) <= w && std::abs(p.y) <= w && std::abs(p.z) <= w);
      }
      if (seen) {
        ++onScreen;
        // The demand goes one way only: a run may be drawn without a corner on screen, since its
        // bounds can reach in where its corners do not.
        EXPECT_TRUE(drawn >> k & 1) << "run " << k << " is on screen";
      }
      if (!(drawn >> k & 1)) ++dropped;
    }
    EXPECT_GT(onScreen, 0);
    EXPECT_GT(dropped, int(chunks.size()) / 2);
  }
}

TEST_F(DrawListTest, ComponentsAddedOrDestroyedBetweenFramesAreSeen) {
  camera("Main Camera", 0, Camera::kAllLayers);
  box("First", {0, 0, 5});
  DrawList list;
  list.build(world, translucent);
  box("Second", {0, 0, 6});
  list.build(world, translucent);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"First", "Second"}));
  world.destroy(world.find("First"));
  world.frame(0);
  list.build(world, translucent);
  EXPECT_EQ(names(list, list.passes()[0]), (std::vector<std::string>{"Second"}));
  // Another world's list is its own, whatever was seen before.
  World other;
  other.createObject("Cam")->addComponent<Camera>();
  // The list last built from the first world is reused here; it must not carry over that world's
  // boxes.
  list.build(other, translucent);
  EXPECT_TRUE(list.passes()[0].opaque.empty());
}

}  // namespace
}  // namespace gm
