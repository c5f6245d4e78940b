// Casts that only ask whether anything is hit give linecast's answer, with
// or without a hint of what the last one hit: over random boxes and ground
// strips on two layers, sensors among them, long pieces and far parked ones,
// and while colliders move, come, go and change layer between steps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "tests/support/alloc_counter.h"

namespace gm {
namespace {

// A gently rolling ground strip over [x0, x0 + length] x [-24, 24].
MeshPtr strip(float x0, float length, float phase) {
  auto m = std::make_shared<Mesh>();
  const int cells = 16;
  for (int i = 0; i <= cells; ++i)
    for (float z : {-24.f, 24.f}) {
      const float x = x0 + length * float(i) / cells;
      m->positions.push_back({x, 3 * std::sin(x / 40 + phase) + z / 16, z});
    }
  for (uint32_t i = 0; i < uint32_t(cells); ++i) m->indices.insert(m->indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1});
  return m;
}

struct CastAny : ::testing::Test {
  PhysicsWorld physics;
  World world;
  std::mt19937 rng{2026};
  std::vector<Collider*> colliders;
  PhysicsWorld::CastHint hint;

  void SetUp() override {
    Log::clear();
    world.setPhysics(&physics);
    world.addFixedStepSystem(&physics);
  }
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  int layer() { return uniform(0, 1) < 0.6f ? 9 : 2; }

  void addBox(float x) {
    GameObject* o = world.createObject("Box");
    o->setLayer(layer());
    o->transform().setPosition({x, uniform(-5, 5), uniform(-30, 30)});
    auto* c = o->addComponent<BoxCollider>();
    // Now and then longer than the sweep's long pieces.
    c->size = Vec3{uniform(0, 1) < 0.1f ? uniform(70, 400) : uniform(1, 30), uniform(0.5f, 8), uniform(2, 20)};
    c->isTrigger = uniform(0, 1) < 0.2f;
    colliders.push_back(c);
  }
  void addStrip(float x) {
    GameObject* o = world.createObject("Strip");
    o->setLayer(layer());
    auto* c = o->addComponent<MeshCollider>();
    c->mesh = strip(x, uniform(20, 60), uniform(0, 6));
    colliders.push_back(c);
  }
  void step() { world.frame(double(world.time().fixedDeltaTime())); }

  // Every cast agrees, down, slanted and along the track, on each mask (one
  // mask after another, as a caller mostly keeps to one).
  static constexpr uint32_t kGround = 1u << 9;
  int compare(int casts, const char* when, std::vector<uint32_t> masks = {kGround, kGround | (1u << 2), kAllLayers}) {
    struct Cast {
      Vec3 from, to;
    };
    std::vector<Cast> list;
    for (int k = 0; k < casts; ++k) {
      const float x = uniform(-50, 650), z = uniform(-35, 35);
      Vec3 from{x, 40, z}, to{x, -40, z};
      const float kind = uniform(0, 1);
      if (kind < 0.2f) to = {x + uniform(-30, 30), -40, z + uniform(-10, 10)};
      else if (kind < 0.3f) from = {x, uniform(-5, 5), z}, to = {x + uniform(-200, 200), from.y, z};
      list.push_back({from, to});
    }
    int hits = 0;
    for (uint32_t mask : masks)
      for (SensorHits sensors : {SensorHits::Include, SensorHits::Ignore})
        for (const Cast& c : list) {
          RaycastHit hit;
          const bool expected = physics.linecast(c.from, c.to, mask, hit, sensors);
          EXPECT_EQ(physics.linecastAny(c.from, c.to, mask, sensors), expected)
              << when << ": from " << c.from.x << ", " << c.from.y << ", " << c.from.z << " to " << c.to.x << ", "
              << c.to.y << ", " << c.to.z << ", mask " << mask;
          // The hint is kept from cast to cast and through every change, so
          // it is often another mask's, a sensor, gone or far off.
          EXPECT_EQ(physics.linecastAny(c.from, c.to, mask, sensors, hint), expected)
              << when << ", with the last hit's hint: from " << c.from.x << ", " << c.from.y << ", " << c.from.z
              << " to " << c.to.x << ", " << c.to.y << ", " << c.to.z << ", mask " << mask;
          hits += expected;
        }
    return hits;
  }
};

TEST_F(CastAny, AnswersAsALinecastWhateverChanged) {
  for (int i = 0; i < 60; ++i) addBox(uniform(0, 600));
  for (int i = 0; i < 25; ++i) addStrip(uniform(0, 600));
  for (int i = 0; i < 10; ++i) addBox(uniform(-1100, -1000));  // parked far away
  step();
  const int hits = compare(400, "standing");
  // Both answers well represented, or the comparison shows little.
  EXPECT_GT(hits, 400);
  EXPECT_LT(hits, 6 * 400 - 400);

  // Moved without a step in between, in and out of the index's order, and
  // read by the step after it; cast on one mask all along, so that what the
  // query keeps of that mask is put to the test.
  compare(50, "ground only", {kGround});
  for (int i = 0; i < 15; ++i) {
    Collider* c = colliders[size_t(uniform(0, float(colliders.size()) - 1))];
    c->transform().setPosition(c->transform().position() + Vec3{uniform(-300, 300), 0, uniform(-5, 5)});
  }
  compare(300, "moved, before the step", {kGround});
  step();
  compare(300, "moved, after the step", {kGround});

  // Come, gone, disabled and on another layer between casts.
  addStrip(300), addBox(310);
  colliders[3]->setEnabled(false);
  colliders[7]->gameObject().setActive(false);
  colliders[11]->gameObject().setLayer(colliders[11]->gameObject().layer() == 9 ? 2 : 9);
  world.destroy(&colliders[62]->gameObject());  // a strip, perhaps the hint's
  compare(300, "changed between casts", {kGround});
  step();
  compare(200, "changed, after the step");
}

// A hint whose collider has gone is passed over, however it went, even where
// another collider has taken its place in the world's list: here a sensor
// over the same ground, which a cast that ignores sensors does not see.
TEST_F(CastAny, AHintWhoseColliderHasGoneIsPassedOver) {
  struct Way {
    const char* name;
    void (*remove)(World&, Collider&);
    bool destroys;
  } ways[] = {
      {"disabled", [](World&, Collider& c) { c.setEnabled(false); }, false},
      {"deactivated", [](World&, Collider& c) { c.gameObject().setActive(false); }, false},
      {"destroyed", [](World& w, Collider& c) { w.destroy(&c.gameObject()); }, true},
  };
  for (const Way& way : ways) {
    GameObject* ground = world.createObject("Ground");
    ground->setLayer(9);
    auto* piece = ground->addComponent<MeshCollider>();
    piece->mesh = strip(0, 40, 0);
    GameObject* cover = world.createObject("Cover");
    cover->setLayer(9);
    cover->transform().setPosition({25, 0, 0});  // behind the strip in the list, which is by x
    auto* sensor = cover->addComponent<BoxCollider>();
    sensor->size = Vec3{60, 20, 60};
    sensor->isTrigger = true;
    step();
    const Vec3 from{20, 40, 0}, to{20, -40, 0};
    PhysicsWorld::CastHint hint;
    ASSERT_TRUE(physics.linecastAny(from, to, kGround, SensorHits::Ignore, hint)) << way.name;
    way.remove(world, *piece);
    step();
    EXPECT_FALSE(physics.linecastAny(from, to, kGround, SensorHits::Ignore, hint)) << way.name;
    world.destroy(cover);
    if (!way.destroys) world.destroy(ground);
    step();
  }
}

// Pieces of ground are added as patches are built, long ones and short ones:
// a cast that rebuilds the index for more pieces than it held allocates
// nothing while the world's own list of them has room.
TEST_F(CastAny, ACastAfterPiecesAreAddedAllocatesNothing) {
  auto addPiece = [&](float x, bool isLong) {
    GameObject* o = world.createObject("Piece");
    o->setLayer(9);
    o->transform().setPosition({x, 0, 0});
    o->addComponent<BoxCollider>()->size = {isLong ? 900.f : 20.f, 1, 64};
  };
  auto castOver = [&](int pieces) {
    int hits = 0;
    for (int i = 0; i < pieces; ++i) hits += physics.linecastAny({float(i) * 100, 10, 0}, {float(i) * 100, -10, 0}, kGround, SensorHits::Ignore);
    return hits;
  };
  for (int i = 0; i < 12; ++i) addPiece(float(i) * 100, i % 2);
  step();
  EXPECT_EQ(castOver(12), 12);
  for (int i = 12; i < 15; ++i) addPiece(float(i) * 100, true);
  ASSERT_LE(physics.colliderCount(), 16u) << "the test needs the world's list to have room for the new pieces";
  testing::AllocationCounter::arm();
  const int hits = castOver(15);
  const size_t allocations = testing::AllocationCounter::disarm();
  EXPECT_EQ(hits, 15);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace gm
