// The runner's reachable states over small made-up stretches: what one lane
// change, a jump or a duck gets through, and what nothing does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "game/track/passability.h"
#include "tests/support/alloc_counter.h"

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

TEST(Passability, AStepOfEveryStateIsEveryActionOfEachStateWithTheBlockedLeftOut) {
  // The walk steps all states at once; the search steps one state by one
  // action. Over random states and random blocked states (about one in
  // eight, in every phase) the two must agree, state by state and for sets.
  Reach reach;
  std::mt19937_64 rng(20261224);
  std::uniform_int_distribution<int> q(-10, 10), lane(-1, 1), vertical(0, reach.verticalCount() - 1);
  constexpr passability::Action kActions[] = {passability::Action::None, passability::Action::Jump, passability::Action::Duck,
                                              passability::Action::Left, passability::Action::Right};
  for (int trial = 0; trial < 200; ++trial) {
    Reach::Masks block = Reach::none();
    for (int v = 0; v < reach.verticalCount(); ++v) block[size_t(v)] = rng() & rng() & rng();
    Reach::Masks from = Reach::none(), expected = Reach::none(), got, one;
    for (int k = 0; k < 1 + trial % 12; ++k) {
      const passability::State s{q(rng), lane(rng), vertical(rng)};
      from[size_t(s.vertical)] |= Reach::single(s)[size_t(s.vertical)];
      for (passability::Action a : kActions) {
        reach.stepOne(s, a, block, one);
        for (size_t v = 0; v < one.size(); ++v) expected[v] |= one[v];
      }
    }
    reach.stepAll(from, block, got);
    EXPECT_EQ(got, expected) << "trial " << trial;
  }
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

// --- walking long stretches ---------------------------------------------------------

// A course that learns its ground as it is asked, a cell of 5 units at a
// time and at the spot first asked about, as the generator's does: so the
// spots asked first decide what it knows. Pits are in every lane.
struct LearningCourse : passability::Course {
  std::vector<Box> list;
  std::vector<std::pair<float, float>> pits;
  std::map<long, bool> cells;
  std::vector<float> firstAsked;  // where each cell was learned, in order

  const std::vector<Box>& boxes() const override { return list; }
  static long cellOf(float along) { return long(std::floor(along / 5)); }
  bool ground(float along, int) override {
    auto [it, fresh] = cells.try_emplace(cellOf(along), true);
    if (fresh) {
      firstAsked.push_back(along);
      for (auto [a, b] : pits)
        if (along >= a && along < b) it->second = false;
    }
    return it->second;
  }
  bool groundEverywhere(float from, float to) override {
    for (long c = cellOf(from); c <= cellOf(to); ++c)
      if (auto it = cells.find(c); it == cells.end() || !it->second) return false;
    return true;
  }
  bool groundKnown(float from, float to) override {
    for (long c = cellOf(from); c <= cellOf(to); ++c)
      if (!cells.count(c)) return false;
    return true;
  }
  void add(const Box& b) {
    list.insert(std::upper_bound(list.begin(), list.end(), b.a0, [](float a, const Box& x) { return a < x.a0; }), b);
  }
};

// The walk as plainly written: every step looked at and stepped.
float stepByStep(const Reach& reach, passability::Course& course, Reach::Masks& states, float along0, float along1,
                 float speed) {
  Reach::Masks block, next;
  for (float along = along0; along < along1;) {
    along += speed * reach.stepSeconds();
    reach.blocked(course, along, block);
    reach.stepAll(states, block, next);
    states = next;
    if (Reach::empty(states)) return along;
  }
  return -1;
}

// Made-up tracks with hurdles, duck bars, walls and pits, dense enough that
// some stretches are blocked.
LearningCourse randomCourse(std::mt19937& rng) {
  std::uniform_real_distribution<float> along(0, 1400), unit(0, 1);
  LearningCourse c;
  const int boxes = int(unit(rng) * 40);
  for (int i = 0; i < boxes; ++i) {
    const float a = along(rng), length = 2 + 10 * unit(rng), pick = unit(rng);
    const float y0 = pick < 0.4f ? 0 : (pick < 0.8f ? 9 : 0), y1 = pick < 0.4f ? 6 : 30;
    const int lane = int(unit(rng) * 3) - 1;
    const float l = -16.f * float(lane), width = unit(rng) < 0.3f ? 30 : 7;
    c.add({a, a + length, l - width, l + width, y0, y1});
  }
  for (int i = int(unit(rng) * 4); i > 0; --i) {
    const float a = along(rng);
    c.pits.push_back({a, a + 10 + 200 * unit(rng)});
  }
  return c;
}

TEST(Passability, AWalkAnswersAndAsksAsOneStepAtATime) {
  std::mt19937 rng(20261224);
  std::uniform_real_distribution<float> unit(0, 1);
  const Reach reach(passability::RunnerShape{}, 1.0f);
  int deadEnds = 0;
  for (int trial = 0; trial < 300; ++trial) {
    LearningCourse plain = randomCourse(rng), walked = plain;
    const float along0 = 400 * unit(rng), along1 = along0 + 40 + 700 * unit(rng), speed = 150 + 80 * unit(rng);
    // From running in every lane, and from one state somewhere in a jump,
    // a duck or a lane change.
    Reach::Masks start = Reach::runningAnyLane();
    if (trial % 2) start = Reach::single({int(unit(rng) * 21) - 10, int(unit(rng) * 3) - 1, int(unit(rng) * float(reach.verticalCount()))});
    Reach::Masks expected = start, got = start;
    const float dead = stepByStep(reach, plain, expected, along0, along1, speed);
    EXPECT_EQ(passability::firstDeadEnd(reach, walked, got, along0, along1, speed), dead) << "trial " << trial;
    EXPECT_EQ(got, expected) << "trial " << trial;
    EXPECT_EQ(walked.firstAsked, plain.firstAsked) << "trial " << trial << ": the ground learned elsewhere";
    if (trial % 2 == 0) {
      // The check from every lane: the walk of every state alone (no search),
      // a search that mostly gives up, the game's, and one that never does
      // within these stretches (where it stalls it may still prove a dead
      // end); each on ground unknown, and again on ground half learned by a
      // walk over the first part.
      LearningCourse fresh = plain;
      fresh.cells.clear(), fresh.firstAsked.clear();
      LearningCourse half = fresh;
      Reach::Masks halfStates = Reach::runningAnyLane();
      stepByStep(reach, half, halfStates, along0, (along0 + along1) / 2, speed);
      for (const LearningCourse* base : {&fresh, &half}) {
        LearningCourse byStep = *base;
        Reach::Masks states = Reach::runningAnyLane();
        stepByStep(reach, byStep, states, along0, along1, speed);
        for (int budget : {0, 40, passability::kSearchNodes, 1 << 20}) {
          LearningCourse checked = *base;
          EXPECT_EQ(passability::getsThroughFromAnyLane(reach, checked, along0, along1, speed, nullptr, budget), dead < 0)
              << "trial " << trial << ", search budget " << budget;
          EXPECT_EQ(checked.firstAsked, byStep.firstAsked)
              << "trial " << trial << ", search budget " << budget << ": the ground learned elsewhere";
        }
      }
    }
    deadEnds += dead >= 0;
  }
  // Both answers are well represented, or the comparison shows little.
  EXPECT_GT(deadEnds, 30);
  EXPECT_LT(deadEnds, 270);
}

TEST(Passability, ARepeatedWalkAnswersAsAFreshOne) {
  // One spot tried again and again while boxes come and go anywhere on the
  // course, as the generator tries obstacles: the remembered walk gives the
  // answer a fresh walk gives.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  const Reach reach(passability::RunnerShape{}, 1.0f);
  int refused = 0, tries = 0;
  for (int trial = 0; trial < 40; ++trial) {
    LearningCourse course = randomCourse(rng);
    passability::WalkMemo memo, walkOnly;
    const float along0 = 300 * unit(rng), along1 = along0 + 520, speed = 150 + 80 * unit(rng);
    for (int k = 0; k < 12; ++k, ++tries) {
      if (unit(rng) < 0.3f && !course.list.empty()) {
        course.list.erase(course.list.begin() + std::ptrdiff_t(unit(rng) * float(course.list.size())));
      } else if (unit(rng) < 0.25f) {
        const float a = along0 + 520 * unit(rng);
        course.add({a, a + 4, -40, 40, 0, 30});  // a wall across the track
      } else {
        const float a = along0 + 520 * unit(rng), lane = -16.f * float(int(unit(rng) * 3) - 1);
        course.add({a, a + 4, lane - 7, lane + 7, unit(rng) < 0.5f ? 0.f : 9.f, unit(rng) < 0.5f ? 6.f : 30.f});
      }
      LearningCourse fresh = course;
      const bool expected = passability::getsThroughFromAnyLane(reach, fresh, along0, along1, speed, nullptr, 0);
      EXPECT_EQ(passability::getsThroughFromAnyLane(reach, course, along0, along1, speed, &memo), expected)
          << "trial " << trial << ", try " << k;
      EXPECT_EQ(passability::getsThroughFromAnyLane(reach, course, along0, along1, speed, &walkOnly, 0), expected)
          << "trial " << trial << ", try " << k << ", the walk alone";
      refused += !expected;
    }
  }
  EXPECT_GT(refused, tries / 10);
  EXPECT_LT(refused, tries - tries / 10);
}

TEST(Passability, AMemoWithRoomForTheWalkChecksWithoutAllocating) {
  // Checks of one spot and of the next, by the search and by the walk of
  // every state, as boxes come: with room made for their steps and boxes,
  // not one allocates, from the first on.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0, 1);
  const Reach reach(passability::RunnerShape{}, 1.0f);
  passability::WalkMemo memo, walkOnly;
  const float speed = 150, span = 520;
  memo.reserve(size_t(span / (speed * reach.stepSeconds())) + 2, 64);
  walkOnly.reserve(size_t(span / (speed * reach.stepSeconds())) + 2, 64);
  size_t allocations = 0;
  int refused = 0;
  for (int trial = 0; trial < 12; ++trial) {
    const LearningCourse made = randomCourse(rng);
    Stretch course;
    course.list.reserve(64);
    course.list.assign(made.list.begin(), made.list.begin() + std::ptrdiff_t(std::min<size_t>(made.list.size(), 40)));
    course.pits = made.pits;
    const float along0 = 300 * unit(rng);
    for (int k = 0; k < 6; ++k) {
      const float a = along0 + span * unit(rng);
      course.in(int(unit(rng) * 3) - 1, a, unit(rng) < 0.5f ? 0.f : 9.f, 30);
      testing::AllocationCounter::arm();
      const bool searched = passability::getsThroughFromAnyLane(reach, course, along0, along0 + span, speed, &memo);
      const bool walked = passability::getsThroughFromAnyLane(reach, course, along0, along0 + span, speed, &walkOnly, 0);
      allocations += testing::AllocationCounter::disarm();
      EXPECT_EQ(searched, walked) << "trial " << trial << ", try " << k;
      refused += !walked;
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(refused, 3) << "the walk of every state ran to a dead end now and then";
}

}  // namespace
}  // namespace gm
