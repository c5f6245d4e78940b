// The runner's reachable states over small made-up stretches: what one lane
// change, a jump or a duck gets through, and what nothing does.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/track/passability.h"

namespace gm {
namespace {

using passability::Box;
using passability::Reach;

// Boxes by lane (-1, 0, 1) at an along, with ground missing over pits.
struct Stretch : passability::Course {
  std::vector<Box> list;
  std::vector<std::pair<float, float>> pits;
  const std::vector<Box>& boxes() const override { return list; }
  bool ground(float along, int) override {
    for (auto [a, b] : pits)
      if (along >= a && along < b) return false;
    return true;
  }
  Stretch& in(int lane, float along, float y0, float y1, float length = 2) {
    const float l = -16.f * float(lane);
    list.push_back({along - length / 2, along + length / 2, l - 7, l + 7, y0, y1});
    std::sort(list.begin(), list.end(), [](const Box& x, const Box& y) { return x.a0 < y.a0; });
    return *this;
  }
  Stretch& allLanes(float along, float y0, float y1) { return in(-1, along, y0, y1).in(0, along, y0, y1).in(1, along, y0, y1); }
  Stretch& pit(float from, float to) {
    pits.push_back({from, to});
    return *this;
  }
};

constexpr float kHurdle[2] = {0, 6}, kBar[2] = {9, 30}, kWall[2] = {0, 30};

bool passes(Stretch& s, float speed = 200) {
  Reach reach;
  Reach::Masks states = Reach::runningAnyLane();
  return passability::firstDeadEnd(reach, s, states, 0, 700, speed) < 0;
}

struct PassCase {
  const char* name;
  Stretch stretch;
  bool passable;
};

TEST(Passability, WhatAJumpADuckOrALaneGetsThrough) {
  PassCase cases[] = {
      {"open track", Stretch{}, true},
      {"hurdles across every lane", Stretch{}.allLanes(300, kHurdle[0], kHurdle[1]), true},
      {"duck bars across every lane", Stretch{}.allLanes(300, kBar[0], kBar[1]), true},
      {"walls across every lane", Stretch{}.allLanes(300, kWall[0], kWall[1]), false},
      {"walls in two lanes", Stretch{}.in(-1, 300, kWall[0], kWall[1]).in(0, 300, kWall[0], kWall[1]), true},
      {"a pit a jump clears", Stretch{}.pit(300, 340), true},
      {"a pit longer than any jump", Stretch{}.pit(300, 600), false},
      {"duck bars at the lip of a pit", Stretch{}.allLanes(298, kBar[0], kBar[1]).pit(300, 340), false},
      {"duck bars just after a pit", Stretch{}.pit(300, 340).allLanes(350, kBar[0], kBar[1]), false},
      {"duck bars well after a pit", Stretch{}.pit(300, 340).allLanes(560, kBar[0], kBar[1]), true},
      {"a hurdle then a duck bar 20 apart in each lane",
       Stretch{}.allLanes(300, kHurdle[0], kHurdle[1]).allLanes(320, kBar[0], kBar[1]), false},
      {"the same with one lane free of both",
       Stretch{}.in(-1, 300, kHurdle[0], kHurdle[1]).in(0, 300, kHurdle[0], kHurdle[1]).in(-1, 320, kBar[0], kBar[1]).in(0, 320, kBar[0], kBar[1]),
       true},
  };
  for (PassCase& c : cases) EXPECT_EQ(passes(c.stretch), c.passable) << c.name;
}

TEST(Passability, TheJumpArcIsTheControllers) {
  Reach reach;
  // 185 up, 500 down, the height stepped at 1/1.4 of the speed: about 0.74 s
  // in the air and some 24 units at the top.
  EXPECT_NEAR(reach.jumpSteps() * 0.02f, 0.74f, 0.03f);
  float top = 0;
  for (int k = 1; k <= reach.jumpSteps(); ++k) top = std::max(top, reach.jumpHeight(k));
  EXPECT_NEAR(top, 24.f, 1.f);
  EXPECT_EQ(reach.jumpPhaseFor(185 - 10 * 7), reach.firstJumpPhase() + 6);
}

TEST(Passability, OneStateStepsOnlyByItsAction) {
  Reach reach;
  Stretch open;
  Reach::Masks block, next;
  reach.blocked(open, 100, block);
  reach.stepOne({0, 0, 0}, passability::Action::Right, block, next);
  EXPECT_EQ(next, Reach::single({1, 1, 0}));  // a tenth of the way to the right lane
  reach.stepOne({0, 0, 0}, passability::Action::Jump, block, next);
  EXPECT_EQ(next, Reach::single({0, 0, Reach::kTakeOff}));  // off the ground a step later
  reach.stepOne({0, 0, Reach::kTakeOff}, passability::Action::None, block, next);
  EXPECT_EQ(next, Reach::single({0, 0, reach.firstJumpPhase()}));
  reach.stepOne({10, 1, 0}, passability::Action::Right, block, next);
  EXPECT_EQ(next, Reach::single({10, 1, 0})) << "no lane beyond the right one";
}

TEST(Passability, TheFrontSensorSitsWhereTheControllerPutsIt) {
  // A wall in the right lane 7 ahead of a runner settled in the middle one:
  // the front sensor meets it only when it is moved that way or that far.
  struct Case {
    float frontAlong, frontLateral;
    bool blocked;
  } cases[] = {{7, 0, false}, {7, -12, true}, {7, 12, false}, {2, -12, false}};
  Reach reach;
  const passability::State middle{0, 0, 0};
  for (const Case& c : cases) {
    Stretch s;
    s.in(1, 107, kWall[0], kWall[1]);
    Reach::Masks block;
    reach.blocked(s, 100, block, c.frontAlong, c.frontLateral);
    EXPECT_EQ((block[0] & Reach::single(middle)[0]) != 0, c.blocked) << c.frontAlong << ", " << c.frontLateral;
  }
}

}  // namespace
}  // namespace gm
