// The generator's track model answers the ground under each lane as the
// physics world has it, whichever way the question comes: lane by lane, a
// run of leads at once, or learned first and read back from its table.
// The fixture's ground lacks one lane at a time in places, so an answer
// read from the wrong lane or from a cell only partly known shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/path_line_drawer.h"
#include "game/track/track_ahead.h"
#include "tests/game/track_fixture.h"

namespace gm {
namespace {

// Stretches of x without ground in one lane (or all three, lane 2), on
// cell edges so that every cell has one answer throughout.
struct Gap {
  int lane;  // -1, 0, 1, or 2 for every lane
  float x0, x1;
};
const Gap kGaps[] = {
    {1, 100, 115},     // the right lane only, three cells
    {0, 200, 205},     // the middle lane only, one cell
    {2, 300, 310},     // a pit across the road
    {-1, 2995, 3005},  // the left lane, across the end of the current patch
    {0, 3500, 3520},   // the middle lane on the next patch
};
constexpr float kGroundFrom = -400, kGroundTo = 6000;

bool groundIn(float x, int lane) {
  for (const Gap& g : kGaps)
    if ((g.lane == lane || g.lane == 2) && x >= g.x0 && x < g.x1) return false;
  return x >= kGroundFrom && x < kGroundTo;
}

uint8_t expected(float x) {
  if (x < -TrackAhead::kBehind) return 7;  // before the kept stretch counts as ground
  return uint8_t(groundIn(x, -1) | groundIn(x, 0) << 1 | groundIn(x, 1) << 2);
}

struct TrackAheadFixture : ::testing::Test {
  test::TrackWorld tw;
  CheckPointsMainCS* points = nullptr;

  TrackAheadFixture() {
    points = tw.add<CheckPointsMainCS>();
    // Lane l runs at z = -16 l along +x: a strip of boxes for each lane.
    for (int lane = -1; lane <= 1; ++lane) {
      std::vector<float> edges{kGroundFrom};
      for (const Gap& g : kGaps)
        if (g.lane == lane || g.lane == 2) edges.push_back(g.x0), edges.push_back(g.x1);
      edges.push_back(kGroundTo);
      for (size_t i = 0; i + 1 < edges.size(); i += 2) addGround(edges[i], edges[i + 1], -16.f * float(lane));
    }
    tw.frames(1);
    points->CPPositions = test::straightRecord();
    points->NextCPPositions = test::straightRecord();
    for (Vec3& p : points->NextCPPositions) p.x += CheckPointsMainCS::fPathLength;
  }
  void addGround(float x0, float x1, float z) {
    GameObject* ground = tw.world.createObject("Ground");
    ground->setLayer(ElementsGeneratorCS::kGroundLayer);
    ground->transform().setLocalPosition({(x0 + x1) / 2, -0.5f, z});
    ground->addComponent<BoxCollider>()->size = {x1 - x0, 1, 16};
  }
};

// Leads in a cell's inside only, out of order, several in one cell and
// cells visited twice apart: before the kept stretch, its first cell, each
// gap and its neighbours, both sides of the patch end and beyond.
const std::vector<float> kLeads = {
    -402.5f, -397.5f, -396, 97.5f,  102.5f, 104, 112.5f, 117.5f, 102.5f, 197.5f, 202.5f,
    207.5f,  297.5f,  302.5f, 307.5f, 312.5f, 2992.5f, 2997.5f, 3002.5f, 3007.5f, 2997.5f, 4500.5f,
};

constexpr float kAlong = 0.5f;  // with each lead, inside a cell (x = along + lead)

TEST_F(TrackAheadFixture, RunsOfLeadsAnswerAsTheGroundIsWhateverWasKnownBefore) {
  // What the model knew before the run of leads is asked.
  struct Case {
    const char* name;
    void (*before)(TrackAhead&, const std::vector<float>&);
  } cases[] = {
      {"nothing known", [](TrackAhead&, const std::vector<float>&) {}},
      {"every lane known from an earlier run",
       [](TrackAhead& t, const std::vector<float>& leads) {
         std::vector<uint8_t> ignored(leads.size());
         t.groundAt(kAlong, leads.data(), leads.size(), ignored.data());
       }},
      {"learned without answers", [](TrackAhead& t, const std::vector<float>& leads) { t.learnGround(kAlong, leads.data(), leads.size()); }},
      {"the middle lane known in each cell",
       [](TrackAhead& t, const std::vector<float>& leads) {
         for (float lead : leads) t.ground(kAlong + lead, 0);
       }},
      {"the outer lanes known in each cell",
       [](TrackAhead& t, const std::vector<float>& leads) {
         for (float lead : leads) t.ground(kAlong + lead, -1), t.ground(kAlong + lead, 1);
       }},
  };
  for (const Case& c : cases) {
    TrackAhead runs(*points, &tw.physics), laneByLane(*points, &tw.physics);
    c.before(runs, kLeads);
    c.before(laneByLane, kLeads);
    std::vector<uint8_t> got(kLeads.size()), plain(kLeads.size());
    runs.groundAt(kAlong, kLeads.data(), kLeads.size(), got.data());
    laneByLane.passability::Course::groundAt(kAlong, kLeads.data(), kLeads.size(), plain.data());
    for (size_t i = 0; i < kLeads.size(); ++i) {
      const float x = kAlong + kLeads[i];
      EXPECT_EQ(int(got[i]), int(expected(x))) << c.name << ", run of leads at " << x;
      EXPECT_EQ(int(plain[i]), int(expected(x))) << c.name << ", lane by lane at " << x;
    }
  }
}

TEST_F(TrackAheadFixture, GroundIsKnownOnlyWhereAskedAndEverywhereOnlyWhereNoLaneLacksIt) {
  TrackAhead track(*points, &tw.physics);
  const std::vector<float> leads{100.5f, 105.5f, 110.5f, 115.5f, 120.5f};  // four cells with one lane missing, one open
  EXPECT_FALSE(track.groundKnown(100, 124)) << "nothing asked yet";
  EXPECT_TRUE(track.groundKnown(-500, -401)) << "before the kept stretch";
  track.ground(125.5f, 0);
  EXPECT_FALSE(track.groundKnown(125, 129)) << "one lane asked of the cell";
  track.learnGround(0, leads.data(), leads.size());
  EXPECT_TRUE(track.groundKnown(100, 124));
  EXPECT_FALSE(track.groundKnown(100, 125));
  EXPECT_FALSE(track.groundEverywhere(100, 124)) << "the right lane lacks ground";
  EXPECT_TRUE(track.groundEverywhere(115, 124));
  track.patchFinished(CheckPointsMainCS::fPathLength);
  EXPECT_FALSE(track.groundKnown(100, 124)) << "forgotten when the patches move on";
}

// A run of leads asked again at one along reads what it was told, until the
// patches move on: then the same along is another stretch of track.
TEST_F(TrackAheadFixture, ARunAskedAgainAnswersAsTheGroundIsNowWhenThePatchesMoveOn) {
  TrackAhead track(*points, &tw.physics);
  const size_t n = kLeads.size();
  std::vector<uint8_t> first(n), again(n), moved(n), otherLeads(n);
  track.groundAt(kAlong, kLeads.data(), n, first.data());
  track.groundAt(kAlong, kLeads.data(), n, again.data());
  // The runner goes on to the next patch, whose track lies 3000 further on.
  track.patchFinished(CheckPointsMainCS::fPathLength);
  points->CPPositions = points->NextCPPositions;
  for (Vec3& p : points->NextCPPositions) p.x += CheckPointsMainCS::fPathLength;
  track.groundAt(kAlong, kLeads.data(), n, moved.data());
  // The same leads, but one: the run kept for the others must not answer.
  std::vector<float> shifted = kLeads;
  shifted[3] = 505;  // x 3505.5 now: the middle lane lacks ground
  track.groundAt(kAlong, shifted.data(), n, otherLeads.data());
  for (size_t i = 0; i < n; ++i) {
    const float x = kAlong + kLeads[i];
    EXPECT_EQ(int(again[i]), int(expected(x))) << "asked again at " << x;
    if (kAlong + shifted[i] >= 0) {
      EXPECT_EQ(int(otherLeads[i]), int(expected(kAlong + shifted[i] + 3000))) << "other leads at " << kAlong + shifted[i];
    }
    // Behind the current patch's start the model reads its path's first
    // point, which the fixture's ground under x + 3000 does not show.
    if (x >= 0) {
      EXPECT_EQ(int(moved[i]), int(expected(x + 3000))) << "after the patches moved on, at " << x;
    }
  }
}

// The next patch's track is its own record's length long: the model reads
// the record of whichever group is next, as it stands when asked.
TEST_F(TrackAheadFixture, TheNextPatchIsMeasuredByTheRecordOfTheGroupThatIsNext) {
  auto group = [&](const char* name, float length) {
    GameObject* g = tw.world.createObject(name);
    g->addComponent<PathLineDrawerCS>()->fPathLength = length;
    return g;
  };
  GameObject* half = group("Half", 1500);
  GameObject* whole = group("Whole", 3000);
  GameObject* bare = tw.world.createObject("Bare");
  TrackAhead track(*points, &tw.physics);
  // x = 3000 + (along - 3000) x 3000 / length: the middle lane lacks ground
  // over x 3500 .. 3520.
  points->tNextCPsGroup = &half->transform();
  EXPECT_FALSE(track.ground(3252.5f, 0)) << "x 3505 over a record of 1500";
  EXPECT_TRUE(track.ground(3252.5f, 1));
  points->tNextCPsGroup = &whole->transform();
  EXPECT_FALSE(track.ground(3507.5f, 0)) << "x 3507.5 over the new group's 3000, not 4015 over the old one's 1500";
  points->tNextCPsGroup = &half->transform();
  half->getComponent<PathLineDrawerCS>()->fPathLength = 1000;
  EXPECT_FALSE(track.ground(3171, 0)) << "x 3513 over the record's new length";
  points->tNextCPsGroup = &bare->transform();
  EXPECT_FALSE(track.ground(3512.5f, 0)) << "a group without a record: the current patch's length";
  bare->addComponent<PathLineDrawerCS>()->fPathLength = 1500;
  EXPECT_FALSE(track.ground(3257.5f, 0)) << "the record given to it since: x 3515";
}

}  // namespace
}  // namespace gm
