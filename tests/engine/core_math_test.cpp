// The shared numeric helpers and transforms: the conventions every game
// script leans on (57.3 degrees a radian, clamped Lerp, yaw sense, hierarchy).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/world.h"

namespace gm {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(CoreMath, LerpClampsItsFactor) {
  struct Case {
    float a, b, t, expected;
  } cases[] = {{0, 10, 0.5f, 5}, {0, 10, -1, 0}, {0, 10, 2, 10}, {4, -4, 0.25f, 2}, {3, 3, 0.7f, 3}};
  for (auto& c : cases) EXPECT_FLOAT_EQ(Lerp(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
  expectNear(Lerp(Vec3{0, 0, 0}, Vec3{2, 4, 6}, 1.5f), {2, 4, 6});
}

TEST(CoreMath, DegreesAndRadiansUse57Point3) {
  EXPECT_FLOAT_EQ(degToRad(57.3f), 1.f);
  EXPECT_FLOAT_EQ(radToDeg(1.f), 57.3f);
  EXPECT_NEAR(radToDeg(std::atan2(1.f, 0.f)), 90.0066f, 1e-3f);
}

TEST(CoreMath, PositiveYawTurnsPlusXTowardsMinusZ) {
  expectNear(Quat::euler({0, 90, 0}) * Vec3{1, 0, 0}, {0, 0, -1});
  expectNear(Quat::euler({0, 90, 0}) * Vec3{0, 0, 1}, {1, 0, 0});
  expectNear(Quat::euler({90, 0, 0}) * Vec3{0, 0, 1}, {0, -1, 0});
}

TEST(CoreMath, EulerAnglesRoundTrip) {
  const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {0, 270, 0}, {350, 45, 5}, {30, 200, 100}};
  for (Vec3 e : cases) {
    Quat q = Quat::euler(e);
    Quat back = Quat::euler(q.eulerAngles());
    expectNear(back * Vec3{1, 2, 3}, q * Vec3{1, 2, 3});
  }
}

TEST(CoreMath, TransformHierarchy) {
  World w;
  auto* parent = w.createObject("P");
  auto* kid = w.createObject("K", &parent->transform());
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setLocalEulerAngles({0, 90, 0});
  parent->transform().setLocalScale({2, 2, 2});
  kid->transform().setLocalPosition({1, 0, 0});
  expectNear(kid->transform().position(), {10, 0, -2});
  expectNear(kid->transform().forward(), {1, 0, 0});
  // Setting a world position goes through the parent's frame.
  kid->transform().setPosition({10, 4, 0});
  expectNear(kid->transform().localPosition(), {0, 2, 0});
  // Re-parenting keeps the world pose when asked.
  kid->transform().setParent(nullptr, true);
  expectNear(kid->transform().position(), {10, 4, 0});
  // Angles read back as set, and turning about the own vertical axis adds up.
  parent->transform().setLocalEulerAngles({0, 30, 0});
  parent->transform().rotateY(15);
  EXPECT_NEAR(parent->transform().localEulerAngles().y, 45, 1e-4);
  uint64_t v = kid->transform().version();
  kid->transform().setLocalPosition({1, 1, 1});
  EXPECT_GT(kid->transform().version(), v);
}

// A world position set under a parent is the one read back, however the
// parent is scaled (unscaled parents take a shorter way).
TEST(CoreMath, WorldPositionSetUnderAParentReadsBackForEveryScale) {
  const Vec3 scales[] = {{1, 1, 1}, {2, 1, 1}, {1, 1, 0.5f}, {1, 3, 1}, {2, 3, 0.5f}, {-1, 1, 1}};
  for (Vec3 s : scales) {
    World w;
    auto* parent = w.createObject("P");
    auto* kid = w.createObject("K", &parent->transform());
    parent->transform().setPosition({10, 1, -2});
    parent->transform().setLocalEulerAngles({0, 30, 10});
    parent->transform().setLocalScale(s);
    kid->transform().setPosition({4, 5, 6});
    SCOPED_TRACE(testing::Message() << "scale " << s.x << "," << s.y << "," << s.z);
    expectNear(kid->transform().position(), {4, 5, 6});
  }
}

// The world pose is cached and kept per part: a turn of an object's own
// rotation keeps its position but must still move and turn everything below.
TEST(CoreMath, CachedWorldPoseFollowsEveryKindOfChange) {
  World w;
  Transform& p = w.createObject("P")->transform();
  Transform& k = w.createObject("K", &p)->transform();
  Transform& g = w.createObject("G", &k)->transform();
  p.setPosition({10, 0, 0});
  k.setLocalPosition({1, 0, 0});
  g.setLocalPosition({0, 0, 1});
  expectNear(g.position(), {11, 0, 1});  // everything cached from here
  p.rotateY(90);
  expectNear(p.position(), {10, 0, 0});
  expectNear(k.position(), {10, 0, -1});
  expectNear(g.position(), {11, 0, -1});
  k.setLocalRotation(Quat::euler({0, 90, 0}));
  expectNear(k.position(), {10, 0, -1});
  expectNear(k.forward(), {0, 0, -1});
  expectNear(g.position(), {10, 0, -2});
  k.setLocalEulerAngles({0, 0, 0});
  expectNear(g.forward(), {1, 0, 0});
  p.setLocalScale({2, 2, 2});
  expectNear(k.position(), {10, 0, -2});
  expectNear(g.position(), {12, 0, -2});
  expectNear(g.transformPoint({0, 0, 1}), {14, 0, -2});
}

// Angles set as angles make their rotation when it is first read, and
// setting the angles a transform already has is no change; both must give
// exactly what working the rotation out at once gave.
TEST(CoreMath, AnglesSetAsAnglesGiveTheirRotationAndSameAnglesAreNoChange) {
  auto same = [](Quat a, Quat b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  World w;
  Transform& p = w.createObject("P")->transform();
  Transform& k = w.createObject("K", &p)->transform();
  k.setLocalPosition({0, 0, 1});
  const Vec3 a{10, 20, 30}, b{0, 45, 0};

  // Read through a child before the transform's own rotation is read.
  p.setLocalEulerAngles(a);
  EXPECT_TRUE(same(k.rotation(), Quat::euler(a) * k.localRotation()));
  EXPECT_TRUE(same(p.localRotation(), Quat::euler(a)));
  uint64_t v = p.version();
  p.setLocalEulerAngles(a);
  p.setLocalEulerAngles(a, Quat::euler(a));
  EXPECT_EQ(p.version(), v) << "the same angles again";

  // A rotation set over angles not yet worked out wins; angles left
  // standing by another kind of set are a change.
  p.setLocalEulerAngles({1, 2, 3});
  p.setLocalRotation(Quat::euler(b));
  EXPECT_TRUE(same(p.localRotation(), Quat::euler(b).normalized()));
  p.setLocalEulerAngles(a);
  EXPECT_TRUE(same(p.localRotation(), Quat::euler(a)));
  p.setLocalEulerAngles({0, 30, 0});
  p.rotateY(15);  // reads back 45 degrees, over a rotation made of two turns
  ASSERT_FALSE(same(p.localRotation(), Quat::euler(b))) << "pick angles whose two rotations differ";
  v = p.version();
  p.setLocalEulerAngles(b);
  EXPECT_GT(p.version(), v);
  EXPECT_TRUE(same(p.localRotation(), Quat::euler(b)));
  expectNear(k.position(), Quat::euler(b) * Vec3{0, 0, 1});
}

struct CountingWatcher : TransformWatcher {
  int told = 0;
  void transformChanged() override { ++told; }
};

// An ancestor's change does not walk again below a transform that is out of
// date already, unless something watches down there: every watcher is told
// of every change, however it came under the moving transform, and every
// pose read afterwards is current.
TEST(CoreMath, AncestorChangesReachEveryWatcherBelowAndEveryRead) {
  World w;
  Transform& p = w.createObject("P")->transform();
  Transform& k = w.createObject("K", &p)->transform();
  Transform& g = w.createObject("G", &k)->transform();
  Transform& k2 = w.createObject("K2", &p)->transform();  // nothing watches below it until H comes
  Transform& elsewhere = w.createObject("Elsewhere")->transform();
  Transform& h = w.createObject("H", &elsewhere)->transform();
  g.setLocalPosition({0, 0, 1});
  CountingWatcher onG, onH;
  g.addWatcher(onG);  // under P from the start
  h.addWatcher(onH);
  h.setParent(&k2);   // comes under P with its watcher (and is told of that)
  for (int i = 1; i <= 3; ++i) p.setPosition({float(i), 0, 0});  // nothing read in between
  EXPECT_EQ(onG.told, 3);
  EXPECT_EQ(onH.told, 4);
  expectNear(g.position(), {3, 0, 1});
  p.setPosition({5, 0, 0});
  p.setLocalEulerAngles({0, 90, 0});
  expectNear(g.position(), {6, 0, 0});
  EXPECT_EQ(onG.told, 5);
  // Let go of, or taken elsewhere, it is told no more.
  g.removeWatcher(onG);
  h.setParent(&elsewhere);
  p.setPosition({7, 0, 0});
  EXPECT_EQ(onG.told, 5);
  EXPECT_EQ(onH.told, 7);
  expectNear(g.position(), {8, 0, 0});
  h.removeWatcher(onH);
}

}  // namespace
}  // namespace gm
