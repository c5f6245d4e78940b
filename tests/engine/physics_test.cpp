// Colliders, ray and line casts, sensor contacts, the layer matrix and
// camera rays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "engine/content/content_error.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_bvh.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/ray.h"
#include "engine/physics/shapes.h"

namespace gm {
namespace {

constexpr float kEps = 1e-4f;

void expectNear(Vec3 actual, Vec3 expected, float eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

// A height field over [x0, x1] x [z0, z1]; every cell is split along its
// (i, j)-(i+1, j+1) diagonal, and alternate cells are wound the other way
// round so casts must not depend on winding.
MeshPtr heightField(int cellsX, int cellsZ, float x0, float x1, float z0, float z1,
                    const std::function<float(float, float)>& height) {
  auto m = std::make_shared<Mesh>();
  m->name = "heightField";
  for (int j = 0; j <= cellsZ; ++j)
    for (int i = 0; i <= cellsX; ++i) {
      float x = x0 + (x1 - x0) * float(i) / float(cellsX), z = z0 + (z1 - z0) * float(j) / float(cellsZ);
      m->positions.push_back({x, height(x, z), z});
    }
  auto at = [&](int i, int j) { return uint32_t(j * (cellsX + 1) + i); };
  for (int j = 0; j < cellsZ; ++j)
    for (int i = 0; i < cellsX; ++i) {
      uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if ((i + j) % 2 == 0)
        m->indices.insert(m->indices.end(), {a, b, c, a, c, d});
      else
        m->indices.insert(m->indices.end(), {a, c, b, a, d, c});
    }
  return m;
}

class TriggerLog : public Component {
  GM_COMPONENT(TriggerLog)
 public:
  std::vector<std::string> seen;
  int64_t atStep = -1;
  void onTriggerEnter(Collider& other) override {
    seen.push_back(other.gameObject().name());
    atStep = world().scheduler().stepCounter();
  }
};

class TriggerHook : public Component {
  GM_COMPONENT(TriggerHook)
 public:
  std::function<void(Collider&)> fn;
  void onTriggerEnter(Collider& other) override { fn(other); }
};

class ThrowingHandler : public Component {
  GM_COMPONENT(ThrowingHandler)
 public:
  void onTriggerEnter(Collider&) override { throw std::runtime_error("handler failed"); }
};

// Moves its object to `target` during the FixedUpdate of step `atStep`.
class StepMover : public Component {
  GM_COMPONENT(StepMover)
 public:
  int64_t atStep = 0;
  Vec3 target;
  void fixedUpdate() override {
    if (world().scheduler().stepCounter() == atStep) transform().setPosition(target);
  }
};

struct PhysicsFixture : ::testing::Test {
  PhysicsWorld physics;  // outlives the world's objects
  World world;

  void SetUp() override {
    Log::clear();
    Log::setEcho(false);
    world.setPhysics(&physics);
    world.addFixedStepSystem(&physics);
  }
  void TearDown() override { Log::setEcho(true); }

  BoxCollider* box(const std::string& name, Vec3 position, Vec3 size = {1, 1, 1}, int layer = 0) {
    GameObject* o = world.createObject(name);
    o->setLayer(layer);
    o->transform().setPosition(position);
    auto* c = o->addComponent<BoxCollider>();
    c->size = size;
    return c;
  }
  BoxCollider* sensor(const std::string& name, Vec3 position, int layer = 0) {
    BoxCollider* c = box(name, position, {1, 1, 1}, layer);
    c->isTrigger = true;
    return c;
  }
  MeshCollider* ground(const std::string& name, MeshPtr mesh) {
    auto* c = world.createObject(name)->addComponent<MeshCollider>();
    c->mesh = std::move(mesh);
    return c;
  }
  // One frame of exactly one fixed step.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(double(world.time().fixedDeltaTime()));
  }
  std::string hitName(Vec3 origin, Vec3 direction, float maxDistance = Aabb::kInf, uint32_t mask = kAllLayers,
                      SensorHits sensors = SensorHits::Include) {
    RaycastHit hit;
    if (!physics.raycast(origin, direction, maxDistance, mask, hit, sensors)) return "";
    return hit.collider->gameObject().name();
  }
};

// ------------------------------------------------------------ registration

TEST(PhysicsColliders, PhysicsWorldMayBeMissingOrGoFirst) {
  World world;
  auto* c = world.createObject("Box")->addComponent<BoxCollider>();
  world.frame(0.02);
  EXPECT_FALSE(c->isRegistered());
  {
    PhysicsWorld physics;
    world.setPhysics(&physics);
    c->setEnabled(false);
    c->setEnabled(true);
    EXPECT_TRUE(c->isRegistered());
    EXPECT_EQ(physics.colliderCount(), 1u);
    world.setPhysics(nullptr);
  }
  EXPECT_FALSE(c->isRegistered());
  c->setEnabled(false);  // must not reach the physics world that is gone
}

// ------------------------------------------------------------------ raycasts

using PhysicsRaycast = PhysicsFixture;

TEST_F(PhysicsRaycast, HitsTheNearestBoxWithPointNormalAndDistance) {
  box("Far", {10, 0, 0});  // registered first, so "first found" would be wrong
  BoxCollider* nearBox = box("Near", {5, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(physics.raycast({0, 0, 0}, {2, 0, 0}, Aabb::kInf, kAllLayers, hit));
  EXPECT_EQ(hit.collider, nearBox);
  EXPECT_EQ(hit.transform, &nearBox->transform());
  expectNear(hit.point, {4.5f, 0, 0});
  expectNear(hit.normal, {-1, 0, 0});
  EXPECT_NEAR(hit.distance, 4.5f, kEps);

  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 4.4f), "");
  EXPECT_EQ(hitName({0, 0, 0}, {-1, 0, 0}), "");
  EXPECT_EQ(hitName({0, 0, 0}, {0, 0, 0}), "");
  // Starting inside a box does not hit that box.
  EXPECT_EQ(hitName({5, 0, 0}, {1, 0, 0}), "Far");
}

TEST_F(PhysicsRaycast, CastsTurningFromOneDirectionToAnotherFindTheBoxEachWay) {
  box("East", {5, 0, 0});
  box("West", {-5, 0, 0});
  box("Below", {0, -5, 0});
  box("North", {0, 0, 5});
  box("Slant", {4, 4, 0});
  // In this order, each cast's direction differs from the last or repeats it.
  const struct {
    Vec3 direction;
    const char* expected;
  } casts[] = {{{1, 0, 0}, "East"},  {{1, 0, 0}, "East"},  {{-1, 0, 0}, "West"}, {{0, -1, 0}, "Below"},
               {{0, -2, 0}, "Below"}, {{-0.f, -1, 0}, "Below"}, {{0, 0, 1}, "North"}, {{1, 1, 0}, "Slant"},
               {{1, 0, 0}, "East"},  {{0, 1, 0}, ""},       {{-1, 0, 0}, "West"}};
  for (auto c : casts) {
    SCOPED_TRACE(testing::Message() << "towards " << c.direction.x << ", " << c.direction.y << ", " << c.direction.z);
    EXPECT_EQ(hitName({0, 0, 0}, c.direction), c.expected);
  }
}

TEST_F(PhysicsRaycast, LayerMaskAndSensorOption) {
  box("Near", {5, 0, 0}, {1, 1, 1}, 8);
  box("Far", {10, 0, 0});
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, Aabb::kInf, ~(1u << 8)), "Far");
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, Aabb::kInf, 1u << 8), "Near");
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, Aabb::kInf, 0), "");

  sensor("Sensor", {2, 0, 0});
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}), "Sensor");
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, Aabb::kInf, kAllLayers, SensorHits::Ignore), "Near");
}

TEST_F(PhysicsRaycast, DisabledColliderAndInactiveObjectAreNotHit) {
  GameObject* parent = world.createObject("Parent");
  BoxCollider* nearBox = box("Near", {5, 0, 0});
  nearBox->transform().setParent(&parent->transform(), true);
  box("Far", {10, 0, 0});

  nearBox->setEnabled(false);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}), "Far");
  nearBox->setEnabled(true);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}), "Near");
  parent->setActive(false);
  EXPECT_FALSE(nearBox->isRegistered());
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}), "Far");
  parent->setActive(true);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}), "Near");
}

TEST_F(PhysicsRaycast, RotatedScaledBoxIsAnOrientedBox) {
  GameObject* o = world.createObject("Box");
  const Vec3 p{3, 1, -2};
  o->transform().setPosition(p);
  o->transform().setEulerAngles({0, 30, 0});
  o->transform().setLocalScale({4, 1, 2});
  auto* c = o->addComponent<BoxCollider>();
  c->center = {0.5f, 0, 0};  // world centre p + right * 2
  c->size = {1, 2, 1};       // half extents 2 (right), 1 (up), 1 (forward)
  const Vec3 right = o->transform().right(), up{0, 1, 0};

  RaycastHit hit;
  ASSERT_TRUE(physics.raycast(p + right * 10, -right, 100, kAllLayers, hit));
  expectNear(hit.point, p + right * 4);
  expectNear(hit.normal, right);
  EXPECT_NEAR(hit.distance, 6, kEps);

  ASSERT_TRUE(physics.raycast(p + right * 3 + up * 10, -up, 100, kAllLayers, hit));
  expectNear(hit.point, p + right * 3 + up);
  expectNear(hit.normal, up);

  // Inside the box's world bounds but outside the box itself.
  EXPECT_FALSE(physics.raycast(p + right * 4.5f + up * 10, -up, 100, kAllLayers, hit));
}

TEST_F(PhysicsRaycast, CachedShapeFollowsTransformParentAndFields) {
  GameObject* parent = world.createObject("Parent");
  BoxCollider* b = box("Box", {5, 0, 0});
  b->transform().setParent(&parent->transform());
  RaycastHit hit;
  ASSERT_TRUE(physics.raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, hit));
  EXPECT_NEAR(hit.distance, 4.5f, kEps);

  parent->transform().setPosition({2, 0, 0});
  ASSERT_TRUE(physics.raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, hit));
  EXPECT_NEAR(hit.distance, 6.5f, kEps);

  b->size = {3, 1, 1};
  ASSERT_TRUE(physics.raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, hit));
  EXPECT_NEAR(hit.distance, 5.5f, kEps);
}

// A box keeps its axes and extent while it only moves: after every kind of
// change its shape and bounds are, bit for bit, those of a box made afresh
// with the same changes.
TEST_F(PhysicsRaycast, AMovedBoxKeepsTheShapeOfANewOneAfterEveryChange) {
  GameObject* parent = world.createObject("Parent");
  struct Change {
    const char* what;
    bool ofParent;  // shared: made once
    std::function<void(BoxCollider&)> make;
  };
  const std::vector<Change> changes = {
      {"moved", false, [](BoxCollider& x) { x.transform().setLocalPosition({7, 1, 0}); }},
      {"turned", false, [](BoxCollider& x) { x.transform().setLocalEulerAngles({0, 30, 10}); }},
      {"moved again", false, [](BoxCollider& x) { x.transform().setLocalPosition({9, 1, 2}); }},
      {"parent scaled", true, [](BoxCollider& x) { x.transform().parent()->setLocalScale({2, 1, 0.5f}); }},
      {"parent moved", true, [](BoxCollider& x) { x.transform().parent()->setPosition({-3, 0, 1}); }},
      {"resized", false, [](BoxCollider& x) { x.size = Vec3{1, 4, 1}; }},
      {"recentred", false, [](BoxCollider& x) { x.center = Vec3{0, -1, 0}; }},
      {"turned back", false, [](BoxCollider& x) { x.transform().setLocalEulerAngles({0, 0, 0}); }},
  };
  auto makeBox = [&](const std::string& name) {
    BoxCollider* c = box(name, {5, 0, 0}, {2, 1, 3});
    c->transform().setParent(&parent->transform());
    c->center = Vec3{0.5f, 0, 0};
    return c;
  };
  auto same = [](const auto& a, const auto& e) { return std::memcmp(&a, &e, sizeof(a)) == 0; };
  BoxCollider* b = makeBox("Box");
  for (size_t i = 0; i < changes.size(); ++i) {
    (void)b->worldBounds();  // the shape before the change is built
    changes[i].make(*b);
    BoxCollider* fresh = makeBox(std::string("Fresh ") + changes[i].what);
    for (size_t j = 0; j <= i; ++j)
      if (!changes[j].ofParent) changes[j].make(*fresh);
    const Obb &got = b->worldBox(), &want = fresh->worldBox();
    EXPECT_TRUE(same(got.center, want.center) && same(got.axis, want.axis) && same(got.half, want.half))
        << changes[i].what;
    // Boxes share axes worked out for one rotation: never another's.
    const Quat r = b->transform().rotation();
    const Vec3 axes[3] = {r * Vec3{1, 0, 0}, r * Vec3{0, 1, 0}, r * Vec3{0, 0, 1}};
    EXPECT_TRUE(same(got.axis, axes)) << changes[i].what;
    EXPECT_TRUE(same(b->worldBounds(), fresh->worldBounds())) << changes[i].what;
  }
}

TEST_F(PhysicsRaycast, LinecastStopsAtTheEndPoint) {
  box("Box", {5, 0, 0});
  RaycastHit hit;
  EXPECT_FALSE(physics.linecast({0, 0, 0}, {4.4f, 0, 0}, kAllLayers, hit));
  EXPECT_EQ(hit.collider, nullptr);
  ASSERT_TRUE(physics.linecast({0, 0, 0}, {4.6f, 0, 0}, kAllLayers, hit));
  EXPECT_NEAR(hit.distance, 4.5f, kEps);
  EXPECT_TRUE(physics.linecast({9, 0, 0}, {0, 0, 0}, kAllLayers, hit));
  expectNear(hit.normal, {1, 0, 0});
  EXPECT_FALSE(physics.linecast({0, 0, 0}, {0, 0, 0}, kAllLayers, hit));
}

// ---------------------------------------------------------- mesh colliders

using PhysicsMesh = PhysicsFixture;

TEST_F(PhysicsMesh, GroundStripGivesHeightAndNormalThroughItsTransform) {
  // Local slope y = 0.1 x + 2 over x in [0, 100]; placed at (10, 5, 0) and
  // stretched twice along x, so world y = 7 + 0.05 (x - 10).
  MeshCollider* g = ground("Ground", heightField(10, 1, 0, 100, -5, 5, [](float x, float) { return 0.1f * x + 2; }));
  g->transform().setPosition({10, 5, 0});
  g->transform().setLocalScale({2, 1, 1});

  RaycastHit hit;
  ASSERT_TRUE(physics.raycast({57.3f, 50, 2}, {0, -1, 0}, 100, kAllLayers, hit));
  EXPECT_EQ(hit.collider, g);
  expectNear(hit.point, {57.3f, 7 + 0.05f * 47.3f, 2});
  expectNear(hit.normal, Vec3{-0.05f, 1, 0}.normalized());
  // From below the ground is hit too, the normal facing the ray.
  ASSERT_TRUE(physics.raycast({57.3f, -50, 2}, {0, 1, 0}, 100, kAllLayers, hit));
  expectNear(hit.normal, Vec3{0.05f, -1, 0}.normalized());

  EXPECT_FALSE(physics.raycast({5, 50, 0}, {0, -1, 0}, 100, kAllLayers, hit));    // before the strip
  EXPECT_FALSE(physics.raycast({57, 50, 5.5f}, {0, -1, 0}, 100, kAllLayers, hit));  // beside it
  EXPECT_FALSE(physics.raycast({57.3f, 50, 2}, {0, -1, 0}, 30, kAllLayers, hit));   // too short
}

TEST_F(PhysicsMesh, CurvedPatchMatchesItsTrianglesEverywhere) {
  const int cellsX = 120, cellsZ = 6;
  const float x0 = 0, x1 = 3000, z0 = -25, z1 = 25;
  auto h = [](float x, float z) { return 30 * std::sin(x / 300) + 2 * std::cos(z / 7); };
  ground("Patch", heightField(cellsX, cellsZ, x0, x1, z0, z1, h));
  const float dx = (x1 - x0) / cellsX, dz = (z1 - z0) / cellsZ;
  // Height of the triangulated surface, computed from the grid directly.
  auto surface = [&](float x, float z) {
    int i = std::min(int((x - x0) / dx), cellsX - 1), j = std::min(int((z - z0) / dz), cellsZ - 1);
    float fx = (x - x0) / dx - float(i), fz = (z - z0) / dz - float(j);
    auto hv = [&](int a, int b) { return h(x0 + float(a) * dx, z0 + float(b) * dz); };
    float h00 = hv(i, j), h10 = hv(i + 1, j), h11 = hv(i + 1, j + 1), h01 = hv(i, j + 1);
    return fx >= fz ? h00 + fx * (h10 - h00) + fz * (h11 - h10) : h00 + fz * (h01 - h00) + fx * (h11 - h01);
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> rx(x0 + 0.01f, x1 - 0.01f), rz(z0 + 0.01f, z1 - 0.01f);
  for (int k = 0; k < 500; ++k) {
    float x = rx(rng), z = rz(rng);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({x, 100, z}, {0, -1, 0}, 500, kAllLayers, hit)) << x << ", " << z;
    ASSERT_NEAR(hit.point.y, surface(x, z), 2e-3f) << x << ", " << z;
    ASSERT_GT(hit.normal.y, 0.f);
  }
}

// The tree walk finds what testing every triangle finds, for rays going
// every way: each sign of each axis, and along the axes (the ground casts).
TEST(PhysicsMeshBvh, NearestHitEqualsEveryTriangleTested) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> in(-50, 50), size(0.5f, 12);
  auto soup = std::make_shared<Mesh>();
  for (int t = 0; t < 300; ++t) {
    const Vec3 c{in(rng), in(rng), in(rng)};
    for (int k = 0; k < 3; ++k) {
      soup->positions.push_back(c + Vec3{size(rng) - 6, size(rng) - 6, size(rng) - 6});
      soup->indices.push_back(uint32_t(soup->positions.size() - 1));
    }
  }
  const MeshBvh bvh(*soup);
  std::uniform_int_distribution<int> axis(-1, 1);
  int hits = 0;
  for (int k = 0; k < 3000; ++k) {
    Vec3 dir{in(rng), in(rng), in(rng)};
    if (k % 3 == 0) dir = {float(axis(rng)), float(axis(rng)), float(axis(rng))};  // zero parts
    if (dir.sqrMagnitude() == 0) dir = {0, -1, 0};
    dir = dir.normalized();
    const Vec3 origin = Vec3{in(rng), in(rng), in(rng)} * 1.4f;
    float best = 120;
    bool any = false;
    for (size_t i = 0; i < soup->triangleCount(); ++i) {
      float t;
      const Vec3* p = &soup->positions[3 * i];
      if (rayTriangle(origin, dir, p[0], p[1], p[2], best, t)) best = t, any = true;
    }
    float t = -1;
    uint32_t triangle = 0;
    ASSERT_EQ(bvh.raycast(origin, dir, 120, t, triangle), any) << k;
    if (!any) continue;
    ++hits;
    ASSERT_EQ(t, best) << k;
  }
  EXPECT_GT(hits, 150);  // the rays do meet the soup
}

// A walk hint changes no answer: the same hit, distance and triangle as the
// walk from the root, for rays that follow one another down a bend (as the
// runner's ground cast does), jump about, start exactly on corner
// coordinates, run along the axes (zero parts of either sign), or are cut
// short or endless. A hint left at a node the new ray does not reach only
// through that node would lose hits or report others.
TEST(PhysicsMeshBvh, AWalkHintChangesNoHit) {
  auto bend = std::make_shared<Mesh>();
  constexpr int kRows = 60, kAcross = 5;
  for (int i = 0; i <= kRows; ++i) {
    const float a = float(i) * 1.5707963f / kRows;
    const Vec3 centre{600 * std::sin(a), 2 * std::sin(float(i) * 0.5f), 600 - 600 * std::cos(a)};
    const Vec3 left{-std::sin(a), 0, std::cos(a)};
    for (int j = 0; j < kAcross; ++j) bend->positions.push_back(centre + left * (float(j) * 16 - 32));
  }
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j + 1 < kAcross; ++j) {
      const uint32_t p = uint32_t(i * kAcross + j), q = p + kAcross;
      bend->indices.insert(bend->indices.end(), {p, q, p + 1, p + 1, q, q + 1});
    }
  const MeshBvh tree(*bend);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0, 1), spread(-700, 700);
  std::uniform_int_distribution<size_t> corner(0, bend->positions.size() - 1);
  const float zero[] = {0.f, -0.f};
  const float lengths[] = {120, 0, 1e-3f, 5, std::numeric_limits<float>::infinity()};
  MeshBvh::WalkHint hint;
  int hits = 0, startedBelowTheRoot = 0;
  for (int k = 0; k < 6000; ++k) {
    Vec3 origin, direction{0, -1, 0};
    float length = 120;
    if (k < 3000 || k % 4 == 0) {  // down the bend, a little further each time, in one lane or changing
      const float along = float(k % 3000) / 3000 * 1.5707963f, lane = 16 * std::sin(float(k) * 0.01f);
      origin = Vec3{600 * std::sin(along), 20, 600 - 600 * std::cos(along)} + Vec3{-std::sin(along), 0, std::cos(along)} * lane;
    } else if (k % 4 == 1) {  // anywhere, any way
      origin = {spread(rng), spread(rng) * 0.05f, spread(rng)};
      direction = Vec3{unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f}.normalized();
      length = lengths[k % 5];
    } else if (k % 4 == 2) {  // on the corners' own coordinates, along the axes
      origin = {bend->positions[corner(rng)].x, 20, bend->positions[corner(rng)].z};
      direction = {zero[k % 2], -1, zero[(k / 2) % 2]};
      length = lengths[k % 5];
    } else {  // across, level with the surface
      origin = {bend->positions[corner(rng)].x, bend->positions[corner(rng)].y, spread(rng)};
      direction = {zero[k % 2], zero[(k / 2) % 2], 1};
      length = lengths[k % 5];
    }
    float t = -1, hintedT = -2;
    uint32_t triangle = 0, hintedTriangle = 1;
    const bool hit = tree.walk(origin, direction, length, t, triangle);
    ASSERT_EQ(tree.walk(origin, direction, length, hintedT, hintedTriangle, &hint), hit) << k;
    startedBelowTheRoot += hint.start != 0;
    if (!hit) continue;
    ++hits;
    ASSERT_EQ(std::memcmp(&t, &hintedT, sizeof t), 0) << k;
    ASSERT_EQ(triangle, hintedTriangle) << k;
  }
  EXPECT_GT(hits, 3000);
  EXPECT_GT(startedBelowTheRoot, 3000);  // the hint was used, not just carried

  // One hint taken back and forth between two trees: the bend, and the bend
  // a little lower with more triangles far off, so its nodes split otherwise.
  Mesh lower = *bend;
  for (Vec3& p : lower.positions) p.y -= 1;
  for (int i = 0; i < 90; ++i) {
    const uint32_t first = uint32_t(lower.positions.size());
    lower.positions.insert(lower.positions.end(), {{-900.f - float(i) * 9, 0, 0}, {-895.f - float(i) * 9, 0, 5}, {-895.f - float(i) * 9, 0, -5}});
    lower.indices.insert(lower.indices.end(), {first, first + 1, first + 2});
  }
  const MeshBvh other(lower);
  for (int k = 0; k < 400; ++k) {
    const MeshBvh& either = k % 2 ? other : tree;
    const float along = float(k) / 400 * 1.5707963f;
    const Vec3 origin{600 * std::sin(along), 20, 600 - 600 * std::cos(along)};
    float t = -1, hintedT = -2;
    uint32_t triangle = 0, hintedTriangle = 1;
    const bool hit = either.walk(origin, {0, -1, 0}, 120, t, triangle);
    ASSERT_EQ(either.walk(origin, {0, -1, 0}, 120, hintedT, hintedTriangle, &hint), hit) << k;
    ASSERT_TRUE(hit) << k;
    ASSERT_EQ(triangle, hintedTriangle) << k;
    ASSERT_EQ(std::memcmp(&t, &hintedT, sizeof t), 0) << k;
  }
}

// A collider keeps a walk hint for its tree; a new mesh is a new tree.
TEST_F(PhysicsMesh, AGroundGivenAnotherMeshIsCastAgainstTheNewOne) {
  auto flatAt = [](float y, int cells) { return heightField(cells, 4, 0, 100, -10, 10, [y](float, float) { return y; }); };
  MeshCollider* g = ground("Ground", flatAt(0, 64));
  RaycastHit hit;
  const float heights[] = {5, -3, 0};
  for (float y : heights) {
    ASSERT_TRUE(physics.raycast({60, 20, 1}, {0, -1, 0}, 100, kAllLayers, hit));
    g->mesh = flatAt(y, y > 0 ? 3 : 40);  // a smaller or larger tree than the one the hint knew
    ASSERT_TRUE(physics.raycast({61, 20, 1}, {0, -1, 0}, 100, kAllLayers, hit));
    EXPECT_FLOAT_EQ(hit.point.y, y);
  }
}

// The normal follows the ground's pose: cast again at the same triangle after
// the ground was stretched upward, tilted and put back.
TEST_F(PhysicsMesh, AHitsNormalFollowsTheGroundsPose) {
  MeshCollider* g = ground("Ground", heightField(8, 2, 0, 80, -10, 10, [](float x, float) { return 0.5f * x; }));
  RaycastHit hit;
  auto expectNormal = [&](Vec3 want, const char* what) {
    ASSERT_TRUE(physics.raycast({41, 200, 5}, {0, -1, 0}, 400, kAllLayers, hit)) << what;
    EXPECT_NEAR(hit.normal.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(hit.normal.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(hit.normal.z, want.z, 1e-5f) << what;
  };
  const Vec3 plain = Vec3{-0.5f, 1, 0}.normalized();
  expectNormal(plain, "as made");
  g->transform().setLocalScale({1, 2, 1});
  expectNormal(Vec3{-1, 1, 0}.normalized(), "stretched upward");
  g->transform().setLocalScale({1, 1, 1});
  g->transform().setLocalEulerAngles({5, 0, 0});
  expectNormal(Quat::axisAngle({1, 0, 0}, 5) * plain, "tilted");
  g->transform().setLocalEulerAngles({0, 0, 0});
  expectNormal(plain, "put back");
}

// Casts straight down at a ground that was cast at before each change of its
// pose answer as casts at a ground given that pose from the start: the same
// hit to the bit, and the same answer to whether a short segment meets it.
TEST_F(PhysicsMesh, CastsAtAMovedGroundAnswerAsAtANewOne) {
  const MeshPtr slope = heightField(8, 4, 0, 80, -40, 40, [](float x, float) { return 0.5f * x + 10; });
  MeshCollider* g = ground("Ground", slope);
  struct Pose {
    const char* what;
    Vec3 position, angles, scale;
  };
  const Pose poses[] = {{"as made", {}, {}, {1, 1, 1}},          {"stretched upward", {}, {}, {1, 2, 1}},
                        {"flattened", {}, {}, {1, 0.25f, 1}},   {"tilted", {}, {5, 0, 0}, {1, 1, 1}},
                        {"turned", {}, {0, 30, 0}, {1, 1, 1}},  {"moved", {3, 1, 0}, {}, {1, 1, 1}},
                        {"put back", {}, {}, {1, 1, 1}}};
  const Vec3 from{41, 200, 5}, down{0, -1, 0};
  auto pose = [](Transform& t, const Pose& p) {
    t.setPosition(p.position);
    t.setLocalEulerAngles(p.angles);
    t.setLocalScale(p.scale);
  };
  for (const Pose& p : poses) {
    RaycastHit before;
    ASSERT_TRUE(physics.raycast(from, down, 400, kAllLayers, before)) << p.what;
    pose(g->transform(), p);
    RaycastHit moved;
    ASSERT_TRUE(physics.raycast(from, down, 400, kAllLayers, moved)) << p.what;
    // Segments ending just short of the hit and just past it.
    const bool shortMeets = physics.linecastAny(from, from + down * (moved.distance - 1), kAllLayers);
    const bool longMeets = physics.linecastAny(from, from + down * (moved.distance + 1), kAllLayers);

    g->gameObject().setActive(false);
    MeshCollider* fresh = ground("Fresh", slope);
    pose(fresh->transform(), p);
    RaycastHit want;
    ASSERT_TRUE(physics.raycast(from, down, 400, kAllLayers, want)) << p.what;
    EXPECT_EQ(want.collider, fresh);
    EXPECT_TRUE(sameBits(moved.point, want.point) && sameBits(moved.normal, want.normal)) << p.what;
    EXPECT_EQ(moved.distance, want.distance) << p.what;
    EXPECT_EQ(shortMeets, physics.linecastAny(from, from + down * (moved.distance - 1), kAllLayers)) << p.what;
    EXPECT_EQ(longMeets, physics.linecastAny(from, from + down * (moved.distance + 1), kAllLayers)) << p.what;
    EXPECT_FALSE(shortMeets) << p.what;
    EXPECT_TRUE(longMeets) << p.what;
    world.destroy(&fresh->gameObject());
    step();
    g->gameObject().setActive(true);
  }
}

// Ground pieces lie unturned and unscaled, and a point is taken into their
// space by its offset alone: only where the identity turn would give the
// offset back bit for bit, whichever sign the rotation's zeros have.
TEST(PhysicsMeshPose, AnOffsetIsTakenAsItselfOnlyWhereTheIdentityTurnKeepsIt) {
  const float values[] = {0.f, -0.f, 1.f, -3.5f, 1e-40f, -1e-40f, 3e38f, -3e38f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (Quat identity : {Quat{1, 0, 0, 0}, Quat{1, -0.f, -0.f, -0.f}})
    for (float x : values)
      for (float y : values)
        for (float z : values) {
          const Vec3 v{x, y, z};
          if (identityTurnKeepsBits(v))
            EXPECT_TRUE(sameBits(identity.inverse() * v, v)) << x << ", " << y << ", " << z;
        }
  EXPECT_TRUE(identityTurnKeepsBits({41, -200.5f, 1e-40f}));
  EXPECT_TRUE(identityTurnKeepsBits({0, 3e38f, -5}));
  EXPECT_FALSE(identityTurnKeepsBits({1, -0.f, 1}));
  EXPECT_FALSE(identityTurnKeepsBits({1, 1, std::numeric_limits<float>::infinity()}));
  EXPECT_FALSE(identityTurnKeepsBits({std::numeric_limits<float>::quiet_NaN(), 1, 1}));
}

TEST_F(PhysicsMesh, TrianglesWithMissingVerticesAreLeftOut) {
  auto m = std::make_shared<Mesh>(*heightField(2, 1, 0, 2, 0, 1, [](float, float) { return 0.f; }));
  m->indices.insert(m->indices.end(), {0, 1, 99});
  MeshCollider* g = ground("Ground", m);
  RaycastHit hit;
  EXPECT_TRUE(physics.raycast({1.5f, 1, 0.5f}, {0, -1, 0}, 10, kAllLayers, hit));
  EXPECT_TRUE(Log::contains("do not exist"));

  g->mesh = std::make_shared<Mesh>();  // emptied at runtime: hits nothing
  EXPECT_FALSE(physics.raycast({1.5f, 1, 0.5f}, {0, -1, 0}, 10, kAllLayers, hit));
}

// ------------------------------------------------------------------ contacts

using PhysicsContacts = PhysicsFixture;

TEST_F(PhysicsContacts, EnterIsReportedOnceWhenTheOverlapBegins) {
  BoxCollider* wall = box("Wall", {5, 0, 0});
  BoxCollider* s = sensor("Sensor", {0, 0, 0});
  auto* log = s->gameObject().addComponent<TriggerLog>();
  auto* wallLog = wall->gameObject().addComponent<TriggerLog>();
  step();
  EXPECT_TRUE(log->seen.empty());

  s->transform().setPosition({4.5f, 0, 0});
  step();
  EXPECT_EQ(log->seen, std::vector<std::string>{"Wall"});
  step(3);
  EXPECT_EQ(log->seen.size(), 1u);

  s->transform().setPosition({0, 0, 0});
  step();
  s->transform().setPosition({4.2f, 0.3f, 0});
  step();
  EXPECT_EQ(log->seen.size(), 2u);
  EXPECT_TRUE(wallLog->seen.empty());  // only the sensor's side hears it
}

TEST_F(PhysicsContacts, ReportedInTheStepWhoseFixedUpdateMovedIt) {
  box("Wall", {5, 0, 0});
  BoxCollider* s = sensor("Sensor", {0, 0, 0});
  auto* mover = s->gameObject().addComponent<StepMover>();
  auto* log = s->gameObject().addComponent<TriggerLog>();
  mover->atStep = world.scheduler().stepCounter() + 3;
  mover->target = {5, 0.9f, 0};
  step(5);
  ASSERT_EQ(log->seen.size(), 1u);
  EXPECT_EQ(log->atStep, mover->atStep);
}

TEST_F(PhysicsContacts, EveryEnabledHandlerRunsEvenAfterOneThrows) {
  box("Wall", {5, 0, 0});
  BoxCollider* s = sensor("Sensor", {0, 0, 0});
  s->gameObject().addComponent<ThrowingHandler>();
  auto* log = s->gameObject().addComponent<TriggerLog>();
  auto* disabledLog = s->gameObject().addComponent<TriggerLog>();
  disabledLog->setEnabled(false);
  s->transform().setPosition({5, 0, 0});
  step();
  EXPECT_EQ(log->seen.size(), 1u);
  EXPECT_TRUE(disabledLog->seen.empty());
  EXPECT_TRUE(Log::contains("OnTriggerEnter"));
}

TEST_F(PhysicsContacts, TwoSensorsBothHearIt) {
  BoxCollider* a = sensor("A", {0, 0, 0});
  BoxCollider* b = sensor("B", {0.8f, 0, 0});
  auto* logA = a->gameObject().addComponent<TriggerLog>();
  auto* logB = b->gameObject().addComponent<TriggerLog>();
  step(2);
  EXPECT_EQ(logA->seen, std::vector<std::string>{"B"});
  EXPECT_EQ(logB->seen, std::vector<std::string>{"A"});
}

TEST_F(PhysicsContacts, ColliderDisabledByAHandlerHearsNothingMore) {
  BoxCollider* a = sensor("A", {0, 0, 0});
  BoxCollider* b = sensor("B", {0.8f, 0, 0});
  a->gameObject().addComponent<TriggerHook>()->fn = [&](Collider& other) { other.setEnabled(false); };
  auto* logB = b->gameObject().addComponent<TriggerLog>();
  step();
  EXPECT_FALSE(b->isRegistered());
  EXPECT_TRUE(logB->seen.empty());
}

TEST_F(PhysicsContacts, LayerMatrixIgnoresThePair) {
  box("Wall", {5, 0, 0}, {1, 1, 1}, 4);
  BoxCollider* s = sensor("Sensor", {0, 0, 0}, 3);
  auto* log = s->gameObject().addComponent<TriggerLog>();
  physics.setLayersInteract(4, 3, false);
  EXPECT_FALSE(physics.layersInteract(3, 4));
  s->transform().setPosition({5, 0, 0});
  step(2);
  EXPECT_TRUE(log->seen.empty());
  // Once they interact, the overlap begins.
  physics.setLayersInteract(3, 4, true);
  step();
  EXPECT_EQ(log->seen.size(), 1u);
}

TEST_F(PhysicsContacts, ReenabledColliderBeginsAgain) {
  BoxCollider* wall = box("Wall", {5, 0, 0});
  BoxCollider* s = sensor("Sensor", {5, 0, 0});
  auto* log = s->gameObject().addComponent<TriggerLog>();
  step();
  ASSERT_EQ(log->seen.size(), 1u);

  wall->setEnabled(false);
  step();
  EXPECT_EQ(log->seen.size(), 1u);
  wall->setEnabled(true);
  step();
  EXPECT_EQ(log->seen.size(), 2u);

  s->gameObject().setActive(false);
  step();
  s->gameObject().setActive(true);
  step();
  EXPECT_EQ(log->seen.size(), 3u);

  // Disabled and re-enabled between two steps still begins again.
  wall->setEnabled(false);
  wall->setEnabled(true);
  step();
  EXPECT_EQ(log->seen.size(), 4u);

  s->setEnabled(false);  // a disabled sensor reports nothing
  step(2);
  EXPECT_EQ(log->seen.size(), 4u);
}

TEST_F(PhysicsContacts, SensorBoxTouchingTheGroundMesh) {
  // Slope y = 0.1 x: its bounds reach y = 10, so only the triangles decide.
  ground("Ground", heightField(10, 1, 0, 100, -5, 5, [](float x, float) { return 0.1f * x; }));
  BoxCollider* s = sensor("Sensor", {10, 5, 0});  // surface at y = 1 below it
  auto* log = s->gameObject().addComponent<TriggerLog>();
  step(2);
  EXPECT_TRUE(log->seen.empty());
  s->transform().setPosition({10, 1.4f, 0});
  step();
  EXPECT_EQ(log->seen, std::vector<std::string>{"Ground"});
}

// ------------------------------------------------------------ shape tests

TEST(PhysicsShapes, BoxesSeparatedOnlyByAnEdgeAxis) {
  // A cube turned 45 degrees about z has a ridge along z; one turned about x
  // has a ridge along x. Stacked, the ridges cross: between 1.414 and 1.915
  // apart only the cross axis (z x x = y) separates them.
  Obb a, b;
  Quat qa = Quat::axisAngle({0, 0, 1}, 45), qb = Quat::axisAngle({1, 0, 0}, 45);
  for (int k = 0; k < 3; ++k) {
    Vec3 e{k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f};
    a.axis[k] = qa * e;
    b.axis[k] = qb * e;
  }
  struct Case {
    float height;
    bool overlap;
  };
  for (Case c : {Case{1.3f, true}, Case{1.6f, false}, Case{2.0f, false}}) {
    b.center = {0, c.height, 0};
    EXPECT_EQ(obbOverlap(a, b), c.overlap) << c.height;
    EXPECT_TRUE(a.bounds().overlaps(b.bounds()) || !c.overlap);
  }
}

TEST(PhysicsShapes, BoxAgainstTriangle) {
  const Vec3 t0{-1, 0, -1}, t1{1, 0, -1}, t2{0, 0, 1};
  struct Case {
    Vec3 centre;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0.3f, 0}, false},      // above the plane
      {{0, 0.2f, 0}, true},       // cutting it
      {{0.9f, 0, 0.9f}, false},   // in the plane, beside the slanted edge
      {{0.3f, 0, 0.3f}, true},    // straddling that edge
      {{0, -0.24f, 0}, true},     // touching from below
  };
  for (const Case& c : cases) {
    Obb box;
    box.center = c.centre;
    box.half = {0.25f, 0.25f, 0.25f};
    EXPECT_EQ(obbTriangleOverlap(box, t0, t1, t2), c.overlap) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  }
}

// ------------------------------------------------------------- layer matrix

TEST(PhysicsLayers, LoadsNamesAndIgnoredPairs) {
  PhysicsWorld pw;
  pw.loadLayerMatrix(nlohmann::json::parse(R"({"layerNames": {"9": "Ground", "10": "Pickup"},
                                               "ignore": [[9, 10], ["Pickup", 3]]})"));
  EXPECT_EQ(pw.layers().name(9), "Ground");
  EXPECT_EQ(pw.layers().layerNamed("Pickup"), 10);
  EXPECT_FALSE(pw.layersInteract(10, 9));
  EXPECT_FALSE(pw.layersInteract(3, 10));
  EXPECT_TRUE(pw.layersInteract(9, 3));
  EXPECT_TRUE(pw.layersInteract(9, 9));
  EXPECT_THROW(pw.layersInteract(32, 0), std::out_of_range);

  // Loading again replaces everything.
  pw.loadLayerMatrix(nlohmann::json::parse(R"({"ignore": []})"));
  EXPECT_TRUE(pw.layersInteract(9, 10));
  EXPECT_EQ(pw.layers().layerNamed("Ground"), -1);
}

TEST(PhysicsLayers, ShippedFileLoadsAndIsSymmetric) {
  std::ifstream in(std::string(GM_CONTENT_DIR) + "/physics.json");
  ASSERT_TRUE(in) << "content/physics.json is missing";
  PhysicsWorld pw;
  pw.loadLayerMatrix(nlohmann::json::parse(in));
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) ASSERT_EQ(pw.layersInteract(a, b), pw.layersInteract(b, a)) << a << ", " << b;
}

TEST(PhysicsLayers, BadFilesNameTheJsonPathAndChangeNothing) {
  struct Case {
    const char* json;
    const char* where;
  };
  const Case cases[] = {
      {R"([1, 2])", "physics.json: /:"},
      {R"({"ignores": []})", "/ignores: unknown key"},
      {R"({"layerNames": {"x": "A"}})", "/layerNames/x:"},
      {R"({"layerNames": {"32": "A"}})", "/layerNames/32:"},
      {R"({"layerNames": {"1": "A", "2": "A"}})", "/layerNames/2:"},
      {R"({"layerNames": {"1": 5}})", "/layerNames/1:"},
      {R"({"ignore": [[1, 2], [1, 2, 3]]})", "/ignore/1:"},
      {R"({"ignore": [[1, 40]]})", "/ignore/0/1:"},
      {R"({"ignore": [["Ground", 1]]})", "/ignore/0/0: no layer is named \"Ground\""},
      {R"({"ignore": [[1.5, 1]]})", "/ignore/0/0:"},
  };
  for (const Case& c : cases) {
    PhysicsWorld pw;
    pw.setLayersInteract(1, 2, false);
    try {
      pw.loadLayerMatrix(nlohmann::json::parse(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
    EXPECT_FALSE(pw.layersInteract(1, 2)) << c.json;
  }
}

// -------------------------------------------------------------- camera rays

TEST(PhysicsScreenRay, PerspectiveRaysSpreadByTheFieldOfView) {
  CameraView cam;
  cam.position = {1, 2, 3};
  cam.rotation = Quat::euler({10, 40, 0});
  cam.fieldOfViewDeg = 60;
  const Vec3 forward = cam.rotation * Vec3{0, 0, 1}, up = cam.rotation * Vec3{0, 1, 0},
             right = cam.rotation * Vec3{1, 0, 0};
  const float tanHalf = std::tan(30.f * 3.14159265f / 180.f);

  Ray centre = screenPointToRay(cam, {400, 300}, 800, 600);
  expectNear(centre.origin, cam.position);
  expectNear(centre.direction, forward);

  Ray top = screenPointToRay(cam, {400, 600}, 800, 600);
  expectNear(top.origin, cam.position);
  expectNear(top.direction, (forward + up * tanHalf).normalized());

  Ray bottomRight = screenPointToRay(cam, {800, 0}, 800, 600);
  expectNear(bottomRight.direction, (forward + right * (tanHalf * 800 / 600) - up * tanHalf).normalized());
  EXPECT_NEAR(bottomRight.direction.magnitude(), 1, kEps);
}

TEST(PhysicsScreenRay, OrthographicRaysStartOnTheNearPlane) {
  CameraView cam;
  cam.position = {0, 10, -5};
  cam.rotation = Quat::euler({30, 0, 0});
  cam.orthographic = true;
  cam.orthographicSize = 5;
  cam.nearClip = 0.3f;
  const Vec3 forward = cam.rotation * Vec3{0, 0, 1}, up = cam.rotation * Vec3{0, 1, 0},
             right = cam.rotation * Vec3{1, 0, 0};
  struct Case {
    Vec2 pixel;
    float alongRight, alongUp;
  };
  const Case cases[] = {{{400, 300}, 0, 0}, {{600, 150}, 5 * (800.f / 600) * 0.5f, -2.5f}, {{0, 600}, -5 * 800.f / 600, 5}};
  for (const Case& c : cases) {
    Ray r = screenPointToRay(cam, c.pixel, 800, 600);
    expectNear(r.direction, forward);
    expectNear(r.origin, cam.position + right * c.alongRight + up * c.alongUp + forward * 0.3f);
  }
}

}  // namespace
}  // namespace gm

namespace gm {
namespace {

// Casts between steps see every change at once, whatever the query caches.
TEST_F(PhysicsFixture, CastsBetweenStepsSeeLayerAndColliderChanges) {
  BoxCollider* a = box("A", {10, 0, 0}, {2, 2, 2}, 3);
  step();
  const uint32_t layer3 = 1u << 3;
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "A");
  a->gameObject().setLayer(4);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "") << "a layer change between casts";
  box("B", {20, 0, 0}, {2, 2, 2}, 3);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "B") << "a collider added between casts";
  a->gameObject().setLayer(3);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "A");
  a->setEnabled(false);
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "B") << "a collider disabled between casts";
  a->setEnabled(true);
  a->transform().setPosition({30, 0, 0});
  EXPECT_EQ(hitName({0, 0, 0}, {1, 0, 0}, 100, layer3), "B") << "a collider moved behind another";
}

// A sensor meets colliders that start far before it on the x axis: a long
// one (ground-like) and a wide short one.
TEST_F(PhysicsFixture, SensorsMeetLongAndWideCollidersStartingFarBehind) {
  BoxCollider* s = sensor("Sensor", {1500, 0, 0});
  s->gameObject().addComponent<TriggerLog>();
  box("Long", {1500, -0.4f, 0}, {3000, 1, 40});
  box("Wide", {1470, 0, 0}, {62, 2, 2});
  BoxCollider* other = sensor("OtherSensor", {1500.5f, 0, 0});
  other->gameObject().addComponent<TriggerLog>();
  step();
  auto seen = s->gameObject().getComponent<TriggerLog>()->seen;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Long", "OtherSensor", "Wide"}));
  EXPECT_EQ(other->gameObject().getComponent<TriggerLog>()->seen.size(), 3u);
}

// A step reads only the colliders that changed; every way of changing one
// must still reach the sweep.
TEST_F(PhysicsFixture, ContactsFollowEveryKindOfChangeWhileTheRestStandStill) {
  for (int i = 1; i <= 20; ++i) box("Wall" + std::to_string(i), {float(i * 10), 0, 0});
  BoxCollider* s = sensor("Sensor", {0, 0, 0});
  auto* log = s->gameObject().addComponent<TriggerLog>();
  step();
  // Passing a row of standing walls, each met once and in order.
  for (int x = 1; x <= 205; ++x) {
    s->transform().setPosition({float(x), 0, 0});
    step();
  }
  ASSERT_EQ(log->seen.size(), 20u);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(log->seen[size_t(i - 1)], "Wall" + std::to_string(i));

  struct Case {
    const char* name;
    std::function<void(BoxCollider& far, GameObject& parent)> change;
    std::function<void(BoxCollider& far, GameObject& parent)> before = nullptr;  // ahead of the first step
  };
  physics.setLayersInteract(5, 0, false);
  const Case cases[] = {
      {"size set", [](BoxCollider& far, GameObject&) { far.size = {2, 2, 100}; }},
      {"center set", [](BoxCollider& far, GameObject&) { far.center = {0, 0, -50}; }},
      {"parent moved", [](BoxCollider&, GameObject& parent) { parent.transform().setPosition({205, 0, 0}); }},
      {"grown long from far behind", [](BoxCollider& far, GameObject&) {
         far.center = {0, 0, -50};
         far.transform().setPosition({105, 0, 50});
         far.size = {300, 1, 1};
       }},
      // Long ones are kept apart, with their bounds, and only on layers a sensor meets.
      {"long one moved in", [](BoxCollider&, GameObject& parent) { parent.transform().setPosition({205, 0, 0}); },
       [](BoxCollider& far, GameObject&) { far.size = {300, 1, 1}; }},
      {"long one's layer set to one the sensor meets", [](BoxCollider& far, GameObject&) { far.gameObject().setLayer(6); },
       [](BoxCollider& far, GameObject& parent) {
         far.gameObject().setLayer(5);
         far.size = {300, 1, 1};
         parent.transform().setPosition({205, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* parent = world.createObject("Parent");
    parent->transform().setPosition({205, 0, 50});
    BoxCollider* far = box("Far", {0, 0, 0});
    far->transform().setParent(&parent->transform());
    far->transform().setLocalPosition({0, 0, 0});
    if (c.before) c.before(*far, *parent);
    step();
    log->seen.clear();
    c.change(*far, *parent);
    step();
    EXPECT_EQ(log->seen, std::vector<std::string>{"Far"});
    world.destroy(parent);
    step();
  }

  // A box made a sensor where it stands hears what it overlaps.
  box("Post", {300, 0, 0});
  BoxCollider* late = box("Late", {300, 0, 0.5f});
  auto* lateLog = late->gameObject().addComponent<TriggerLog>();
  step();
  EXPECT_TRUE(lateLog->seen.empty());
  late->isTrigger = true;
  step();
  EXPECT_EQ(lateLog->seen, std::vector<std::string>{"Post"});
}

}  // namespace
}  // namespace gm
