// Path checkpoints: the spline, headings, the step along the path with its
// patch change, world points by percent, and the preparation of records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "game/track/check_points_main.h"
#include "game/track/path_line_drawer.h"
#include "game/track/path_spline.h"
#include "game/track/patches_randomizer.h"
#include "track_fixture.h"

namespace gm {
namespace {

using pathspline::Interp;

void expectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// --- spline and headings -----------------------------------------------------

TEST(TrackSpline, InterpEndsAndExtrapolation) {
  // Evenly spaced on a line: the spline is the line itself.
  std::vector<Vec3> pts{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}};
  expectNear(Interp(pts, -0.5f), pts[1]);  // clamped below to 0: the second point
  expectNear(Interp(pts, 0.f), pts[1]);
  expectNear(Interp(pts, 1.f), pts[4]);    // the second-to-last point
  expectNear(Interp(pts, 0.5f), {25, 0, 0});
  // Beyond 1 the last segment continues: 1.5 lies 1.5 sections past its start.
  expectNear(Interp(pts, 1.5f), {55, 0, 0});
  expectNear(Interp(pts, 7.f), Interp(pts, 2.f));  // clamped above to 2
  EXPECT_EQ(Interp({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0.5f), Vec3{});  // too few points
}

TEST(TrackSpline, InterpPassesThroughControlPointsOfACurve) {
  std::vector<Vec3> pts{{0, 0, 0}, {10, 0, 5}, {20, 0, -3}, {30, 0, 8}, {40, 0, 0}};
  // Two sections: t = 0.5 is the third point exactly.
  expectNear(Interp(pts, 0.5f), pts[2]);
}

// The point and direction are Interp's to the bit: inside sections, with the
// three points across a section's border, at both clamps and past the end.
TEST(TrackSpline, PointAndDirectionAreInterpsToTheBit) {
  const std::vector<Vec3> pts{{0, 0, 0}, {10, 0, 5}, {20, 1, -3}, {30, 0, 8}, {40, -2, 0}, {47, 0, 3}, {60, 0, 1}};
  auto sameBits = [](Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  // 0.25 and 0.5 are section borders of these four sections.
  for (float t : {-0.5f, -0.001f, 0.f, 0.0005f, 0.1f, 0.2495f, 0.25f, 0.2505f, 0.4999f, 0.5f, 0.73f, 0.999f, 1.f, 1.0005f,
                  1.4f, 1.9995f, 2.f, 3.f}) {
    const pathspline::PointAndDirection got = pathspline::pointAndDirection(pts, t);
    EXPECT_TRUE(sameBits(got.point, Interp(pts, t))) << t;
    EXPECT_TRUE(sameBits(got.direction, Interp(pts, t + 0.001f) - Interp(pts, t - 0.001f))) << t;
  }
  const pathspline::PointAndDirection none = pathspline::pointAndDirection({{1, 2, 3}, {4, 5, 6}}, 0.5f);
  EXPECT_EQ(none.point, Vec3{});  // too few points
  EXPECT_EQ(none.direction, Vec3{});
}

struct HeadingCase {
  const char* name;
  Vec3 direction;
  float positive;  // PosAngleofVector
  float stored;    // as CurrentAngle / WaypointAngle hold it
};

class TrackHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(TrackHeading, UsesTheGamesDegreesPerRadian) {
  const HeadingCase& c = GetParam();
  EXPECT_NEAR(pathspline::PosAngleofVector(c.direction), c.positive, 2e-3f);
  EXPECT_NEAR(pathspline::signedHeading(pathspline::PosAngleofVector(c.direction)), c.stored, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(Directions, TrackHeading,
                         ::testing::Values(HeadingCase{"PlusZ", {0, 0, 1}, 90.0066f, 90.0066f},
                                           HeadingCase{"MinusX", {-1, 0, 0}, 180.0133f, -179.9867f},
                                           HeadingCase{"MinusZ", {0, 0, -1}, 269.9934f, -90.0066f},
                                           HeadingCase{"PlusX", {1, 0, 0}, 0.f, 0.f},
                                           HeadingCase{"Zero", {0, 0, 0}, 0.f, 0.f},
                                           HeadingCase{"StraightUp", {0, 7, 0}, 0.f, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackSpline, RotateY0VectorTurnsTheFlatPart) {
  Vec3 r = pathspline::RotateY0Vector({1, 5, 0}, 90);
  // 90 / 57.3 is a hair more than a right angle.
  EXPECT_NEAR(r.x, std::cos(90 / 57.3f), 1e-6f);
  EXPECT_NEAR(r.z, std::sin(90 / 57.3f), 1e-6f);
  EXPECT_EQ(r.y, 0.f);
}

// --- preparing records -----------------------------------------------------------

TEST(TrackRecord, PreparedRecordHas53PointsOnTheCurveAndItsLength) {
  std::vector<Vec3> markers;
  for (int i = 0; i <= 20; ++i) {
    float x = 150.f * float(i);
    markers.push_back({x, 7.f, 100.f * std::sin(x / 3000.f * 6.2831853f)});
  }
  pathspline::PreparedPath p = pathspline::preparePath(markers);
  ASSERT_EQ(p.points.size(), 53u);
  for (auto& q : p.points) EXPECT_EQ(q.y, 0.f);  // heights dropped
  // Ends on the first and last markers; the pads extrapolate beyond them.
  expectNear(p.points[1], {0, 0, 0});
  expectNear(p.points[51], {3000, 0, 0}, 1e-2f);
  expectNear(p.points[0], p.points[1] * 2.f - p.points[2]);
  // Resampled points are about evenly spaced along the curve.
  const float spacing = p.length / 50.f;
  for (int i = 2; i < 50; ++i) EXPECT_NEAR(distance(p.points[size_t(i)], p.points[size_t(i + 1)]), spacing, spacing * 0.02f) << i;
  EXPECT_GT(p.length, 3000.f);
  EXPECT_LT(p.length, 3100.f);
}

// The resampling walk as plainly written: a million Interp calls. The
// prepared records are stored with the templates, so a faster walk must
// give these points to the bit.
std::vector<Vec3> resampledByInterp(const std::vector<Vec3>& padded) {
  const float segment = pathspline::PathLength(padded) / 50.f;
  std::vector<Vec3> points(51);
  points.front() = padded[1];
  points.back() = padded[padded.size() - 2];
  int next = 1;
  float accumulated = 0;
  Vec3 previous = Interp(padded, 0.f);
  for (int i = 1; i <= 1000000 && next < 50; ++i) {
    Vec3 p = Interp(padded, float(i) / 1000000.f);
    accumulated += distance(previous, p);
    previous = p;
    if (accumulated >= segment) {
      points[size_t(next++)] = p;
      accumulated = 0;
    }
  }
  for (; next < 50; ++next) points[size_t(next)] = points.back();
  return pathspline::PathControlPointGenerator(points);
}

TEST(TrackRecord, ResamplingGivesInterpsPointsToTheBit) {
  struct Case {
    const char* name;
    std::vector<Vec3> markers;
  };
  std::vector<Case> cases{{"a straight of four markers", {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}}}, {"a wave", {}}, {"a tight bend", {}}};
  for (int i = 0; i <= 20; ++i) {
    const float x = 150.f * float(i);
    cases[1].markers.push_back({x, 0, 130.f * std::sin(x / 3000.f * 6.2831853f) - 40.f * std::sin(x / 700.f)});
    cases[2].markers.push_back({400.f * std::cos(0.15f * float(i)), 0, 400.f * std::sin(0.15f * float(i))});
  }
  for (const Case& c : cases) {
    const std::vector<Vec3> padded = pathspline::PathControlPointGenerator(c.markers);
    const std::vector<Vec3> expected = resampledByInterp(padded), got = pathspline::ParameterizeCPs(padded);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << c.name << ", point " << i;
  }
}

TEST(TrackRecord, ClosedLoopWrapsItsPads) {
  std::vector<Vec3> loop{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {0, 0, 0}};
  std::vector<Vec3> padded = pathspline::PathControlPointGenerator(loop);
  ASSERT_EQ(padded.size(), 7u);
  EXPECT_EQ(padded.front(), padded[padded.size() - 3]);
  EXPECT_EQ(padded.back(), padded[2]);
}

TEST(TrackRecord, SetCPValuesSortsMarkersByNameAndRejectsTooFew) {
  test::TrackWorld tw;
  World& w = tw.world;
  GameObject* patch = w.createObject("Patch");
  patch->transform().setPosition({500, 0, 0});  // records are patch-local
  GameObject* group = w.createObject("CheckPoints", &patch->transform());
  auto* record = group->addComponent<PathLineDrawerCS>();
  // Authored out of order; "CP_10" sorts after "CP_09".
  for (int i : {3, 1, 10, 2, 9, 4, 5, 6, 7, 8}) {
    char name[8];
    std::snprintf(name, sizeof name, i < 10 ? "CP_0%d" : "CP_%d", i);
    GameObject* m = w.createObject(name, &group->transform());
    m->transform().setLocalPosition({300.f * float(i - 1), 12.f, 0});
  }
  ASSERT_TRUE(record->SetCPValues());
  ASSERT_EQ(record->Parameterized_CPPositions.size(), 53u);
  expectNear(record->Parameterized_CPPositions[1], {0, 0, 0});
  expectNear(record->Parameterized_CPPositions[51], {2700, 0, 0}, 1e-2f);
  EXPECT_NEAR(record->fPathLength, 2700.f, 1.f);

  GameObject* lonely = w.createObject("CheckPoints_Lonely", &patch->transform());
  auto* bad = lonely->addComponent<PathLineDrawerCS>();
  w.createObject("CP_01", &lonely->transform());
  Log::clear();
  EXPECT_FALSE(bad->SetCPValues());
  EXPECT_TRUE(Log::contains("Patch/CheckPoints_Lonely"));
  EXPECT_EQ(bad->Parameterized_CPPositions.size(), 53u);  // left as it was
}

// --- following the path ------------------------------------------------------------

// The player with the path component and the randomizer over straight patches.
struct PathFixture : ::testing::Test {
  test::TrackWorld tw;
  std::vector<std::unique_ptr<test::CodeTemplate>> templates;
  CheckPointsMainCS* cp = nullptr;
  PatchesRandomizerCS* pr = nullptr;

  void build(std::vector<test::PatchOptions> options) {
    for (size_t i = 0; i < options.size(); ++i) templates.push_back(test::patchTemplate("Patch_" + std::to_string(i), options[i]));
    cp = tw.add<CheckPointsMainCS>();
    pr = tw.add<PatchesRandomizerCS>();
    for (auto& t : templates) pr->patchesPrefabs.push_back(t.get());
    tw.frames(1);
  }
};

TEST_F(PathFixture, StartLoadsPatchZeroAndShiftsTheNextByOnePatch) {
  build({{}});
  EXPECT_EQ(cp->PatchNumber, 1);
  EXPECT_FLOAT_EQ(cp->CPPositions[1].x, 0.f);
  EXPECT_FLOAT_EQ(cp->NextCPPositions[1].x, 3000.f);
  EXPECT_EQ(cp->CurrentAngle, 90.f);  // until the first step
  EXPECT_EQ(CheckPointsMainCS::fPathLength, 3000.f);
}

TEST_F(PathFixture, StepReturnsTheNewDistanceWithAFreshPointHeadingAndDirection) {
  build({{}});
  float d = cp->SetNextMidPointandRotation(50, 3);
  EXPECT_FLOAT_EQ(d, 53.f);
  EXPECT_NEAR(cp->Current_MidPoint.x, 53.f, 1e-3f);
  EXPECT_NEAR(cp->Current_MidPoint.y, 0.f, 1e-4f);
  EXPECT_NEAR(cp->CurrentAngle, 0.f, 1e-4f);
  // The direction is a parameter difference (0.002 of the path), not a unit vector.
  EXPECT_NEAR(cp->CurrentDir.x, 6.f, 1e-2f);
}

TEST_F(PathFixture, DirectionAtTheVeryStartIsOneSidedButForward) {
  build({{}});
  cp->SetNextMidPointandRotation(0, 0);
  EXPECT_NEAR(cp->CurrentDir.x, 3.f, 1e-2f);  // between 0.001 and 0 only
  EXPECT_NEAR(cp->CurrentAngle, 0.f, 1e-4f);
}

TEST_F(PathFixture, LandingExactlyOnTheEndSwitchesPatchesAndReturnsTheSpeed) {
  build({{}});
  float d = cp->SetNextMidPointandRotation(2997, 3);
  EXPECT_FLOAT_EQ(d, 3.f);
  EXPECT_EQ(cp->PatchNumber, 2);
  EXPECT_NEAR(cp->Current_MidPoint.x, 3003.f, 1e-2f);
  EXPECT_FLOAT_EQ(cp->NextCPPositions[1].x, 6000.f);  // patch 2 is its record shifted by 6000
  EXPECT_FLOAT_EQ(pr->getCoveredDistance(), 3000.f);
}

TEST_F(PathFixture, ASpeedLongerThanTheNewPatchSwitchesOnceAndExtrapolates) {
  build({{.length = 3000}});
  // The first patch change brings in a 3000 patch; a step of 4000 from its
  // start overshoots its whole length but changes patch only once.
  float d = cp->SetNextMidPointandRotation(2990, 4000);
  EXPECT_EQ(cp->PatchNumber, 2);
  EXPECT_FLOAT_EQ(d, 3990.f + 4000.f);
  EXPECT_GT(cp->CurrentPercent, 1.f);
  EXPECT_NEAR(cp->Current_MidPoint.x, 3000.f + std::min(cp->CurrentPercent, 2.f) * 3000.f, 0.5f);
}

TEST_F(PathFixture, WorldPointsByPercentSetTheWaypointAngle) {
  build({{.zOffset = 0}});
  // A path heading along +z for the next patch: build its record by hand.
  cp->NextCPPositions.clear();
  for (int i = -1; i <= 51; ++i) cp->NextCPPositions.push_back({3000, 0, 60.f * float(i)});
  Vec3 p = cp->getNextWSPointBasedOnPercent(0.5f);
  EXPECT_NEAR(p.z, 1500.f, 1e-2f);
  EXPECT_NEAR(cp->getWaypointAngle(), 90.0066f, 2e-3f);
  cp->getCurrentWSPointBasedOnPercent(0.5f);
  EXPECT_NEAR(cp->getWaypointAngle(), 0.f, 1e-4f);
}

TEST_F(PathFixture, APatchWithoutCheckpointGroupReusesThePreviousPathShifted) {
  build({{.checkpointGroup = false}});
  // Neither start patch had a group: nothing to follow, reported once.
  EXPECT_TRUE(Log::contains("has no child whose name contains \"CheckPoints\""));
  EXPECT_FALSE(cp->hasCurrentPath());
  EXPECT_FLOAT_EQ(cp->SetNextMidPointandRotation(10, 3), 13.f);
}

TEST(TrackPathFailures, AGroupLessPatchLoadsThePreviousRecordEvenAfterItsPatchIsGone) {
  test::TrackWorld tw;
  auto good = test::patchTemplate("Patch_Good", {.zOffset = 7});
  auto bare = test::patchTemplate("Patch_Bare", {.checkpointGroup = false});
  auto* cp = tw.add<CheckPointsMainCS>();
  auto* pr = tw.add<PatchesRandomizerCS>();
  pr->patchesPrefabs = {good.get()};
  tw.frames(1);
  // From now on only group-less patches come.
  pr->patchesPrefabs = {bare.get()};
  Log::clear();
  float d = 0;
  for (int change = 0; change < 3; ++change) {
    d = cp->SetNextMidPointandRotation(2999, 3);
    tw.player->transform().setPosition({cp->Current_MidPoint.x, 0, cp->Current_MidPoint.y});
    tw.frames(2);  // past the removal line: the good patches are destroyed
  }
  EXPECT_TRUE(Log::contains("Patch_Bare"));
  EXPECT_EQ(cp->PatchNumber, 4);
  // Patch 3 follows the last good record (z = 7), shifted to 9000.
  EXPECT_NEAR(cp->CPPositions[1].x, 9000.f, 1e-2f);
  EXPECT_NEAR(cp->Current_MidPoint.y, 7.f, 1e-3f);
  EXPECT_FLOAT_EQ(d, 5.f);
}

TEST(TrackPathFailures, ARecordWithFewerThanFourPointsIsReportedAndNotLoaded) {
  test::TrackWorld tw;
  auto tiny = std::make_unique<test::CodeTemplate>("Patch_Tiny", [](World& w, Transform* parent) {
    GameObject* patch = w.newObject("Patch_Tiny", parent);
    GameObject* group = w.newObject("CheckPoints", &patch->transform());
    group->addComponent<PathLineDrawerCS>()->Parameterized_CPPositions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    return patch;
  });
  auto* cp = tw.add<CheckPointsMainCS>();
  auto* pr = tw.add<PatchesRandomizerCS>();
  pr->patchesPrefabs = {tiny.get()};
  Log::clear();
  tw.frames(1);
  EXPECT_TRUE(Log::contains("holds 3 points (at least four are needed)"));
  EXPECT_FALSE(cp->hasCurrentPath());
}

}  // namespace
}  // namespace gm
