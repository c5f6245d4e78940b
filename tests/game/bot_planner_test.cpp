// The autoplay bot's planner over small made-up stretches: its own choices get
// the runner through what can be passed, and the jump follows the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/bot_planner.h"
#include "tests/game/run_fixture.h"

namespace gm {
namespace {

using bot::Action;
using bot::Obstacle;
using bot::Planner;

// Boxes by lane (-1, 0, 1) at an along, ground falling by `slope` a unit
// ahead, none over pits.
struct Stretch : bot::Track {
  std::vector<Obstacle> list;
  std::vector<std::pair<float, float>> pits;
  float slope = 0;
  const std::vector<Obstacle>& obstacles() const override { return list; }
  float heightAt(float along) const { return -slope * std::max(0.f, along); }
  bool ground(float along, int, float& height) override {
    height = heightAt(along);
    for (auto [a, b] : pits)
      if (along >= a && along < b) return false;
    return true;
  }
  Stretch& in(int lane, float along, float y0, float y1, float length = 2) {
    const float l = -16.f * float(lane);
    list.push_back({along - length / 2, along + length / 2, l - 7, l + 7, y0, y1, heightAt(along)});
    std::sort(list.begin(), list.end(), [](const Obstacle& x, const Obstacle& y) { return x.a0 < y.a0; });
    return *this;
  }
  Stretch& allLanes(float along, float y0, float y1) { return in(-1, along, y0, y1).in(0, along, y0, y1).in(1, along, y0, y1); }
  Stretch& pit(float from, float to) {
    pits.push_back({from, to});
    return *this;
  }
  Stretch& down(float s) {
    slope = s;
    return *this;
  }
};

constexpr float kHurdle[2] = {0, 6}, kBar[2] = {9, 30}, kWall[2] = {0, 30};

bot::Start running() {
  bot::Start s;
  s.forwardStep = 3.2f;
  s.walkSpeed = 160;
  return s;
}

// Plays the stretch with the planner's own keys (no delay, one plan): true
// when the runner is still going at the plan's far end.
bool playsThrough(Stretch& stretch) {
  Planner planner;
  planner.plan(running(), stretch, 7, 0);
  bot::State s;
  if (!planner.safe(s, 0)) return false;
  for (int n = 0; n < Planner::kHorizon; ++n)
    if (!planner.step(s, n, planner.choose(s, n, 0, s.target))) return false;
  return true;
}

TEST(BotPlanner, ItsOwnKeysGetThroughWhatCanBePassed) {
  struct Case {
    const char* name;
    Stretch stretch;
    bool passable;
  } cases[] = {
      {"open track", Stretch{}, true},
      {"hurdles across every lane", Stretch{}.allLanes(200, kHurdle[0], kHurdle[1]), true},
      {"duck bars across every lane", Stretch{}.allLanes(200, kBar[0], kBar[1]), true},
      {"walls across every lane", Stretch{}.allLanes(200, kWall[0], kWall[1]), false},
      {"walls in the middle and left lanes", Stretch{}.in(-1, 200, kWall[0], kWall[1]).in(0, 200, kWall[0], kWall[1]), true},
      {"a pit a jump clears", Stretch{}.pit(200, 240), true},
      {"a pit longer than any jump", Stretch{}.pit(200, 500), false},
      {"hurdles then duck bars 20 apart", Stretch{}.allLanes(200, kHurdle[0], kHurdle[1]).allLanes(220, kBar[0], kBar[1]), false},
      {"hurdles, and hurdles again just past a jump down a slope",
       Stretch{}.down(0.1f).allLanes(100, kHurdle[0], kHurdle[1]).allLanes(300, kHurdle[0], kHurdle[1]), true},
  };
  for (Case& c : cases) EXPECT_EQ(playsThrough(c.stretch), c.passable) << c.name;
}

// Steps from the jump key until the runner is back on the ground.
int stepsInTheAir(Stretch& stretch) {
  Planner planner;
  planner.plan(running(), stretch, 7, 0);
  bot::State s;
  EXPECT_TRUE(planner.step(s, 0, Action::Jump));
  int n = 1;
  for (; n < Planner::kHorizon && (s.phase == Planner::kTakeOff || planner.airborne(s.phase)); ++n)
    EXPECT_TRUE(planner.step(s, n, Action::None));
  return n;
}

TEST(BotPlanner, AJumpLandsWhereItMeetsTheGround) {
  Planner planner;
  Stretch level, downhill, uphill;
  downhill.down(0.1f);
  uphill.down(-0.1f);
  const int flat = stepsInTheAir(level);
  // On level ground as the controller steps it: the take-off step, then the arc.
  EXPECT_EQ(flat, planner.jumpSteps() + 2);
  EXPECT_GT(stepsInTheAir(downhill), flat + 3) << "down a slope the ground drops away under the arc";
  EXPECT_LT(stepsInTheAir(uphill), flat - 3) << "up a slope it comes up to meet it";
}

TEST(BotPlanner, AnObstacleOnLowerGroundIsClearedByMore) {
  // A box 28 high, higher than the top of the arc (24), where a jump from
  // here is at its top: on ground 10 lower its top is under the runner.
  struct Case {
    float ground;
    bool cleared;
  } cases[] = {{0, false}, {-10, true}};
  for (const Case& c : cases) {
    Planner planner;
    Stretch stretch;
    planner.plan(running(), stretch, 7, 0);
    const float top = planner.along(21);  // about the top of a jump keyed now
    stretch.list = {{top - 1, top + 1, -40, 40, 0, 28, c.ground}};
    planner.plan(running(), stretch, 7, 0);
    bot::State s;
    bool alive = planner.step(s, 0, Action::Jump);
    for (int n = 1; alive && n < 45; ++n) alive = planner.step(s, n, Action::None);
    EXPECT_EQ(alive, c.cleared) << "box on ground " << c.ground;
  }
}

TEST(BotPlanner, ALaneKeyInADuckEndsIt) {
  Planner planner;
  Stretch open;
  planner.plan(running(), open, 7, 0);
  bot::State s;
  ASSERT_TRUE(planner.step(s, 0, Action::Duck));
  EXPECT_NE(s.phase, Planner::kRunning);
  ASSERT_TRUE(planner.step(s, 1, Action::Left));
  EXPECT_EQ(s.phase, Planner::kRunning);
  EXPECT_EQ(s.target, -1);
  // So a duck bar just ahead cannot be passed by ducking and changing lane.
  Stretch bar;
  bar.allLanes(30, kBar[0], kBar[1]);
  planner.plan(running(), bar, 7, 0);
  s = {};
  ASSERT_TRUE(planner.step(s, 0, Action::Duck));
  bool alive = planner.step(s, 1, Action::Left);
  for (int n = 2; alive && n < 20; ++n) alive = planner.step(s, n, Action::None);
  EXPECT_FALSE(alive);
}


// The planner's slide against the real controller's, one physics step a
// frame with a key read in the frame before the step that takes it: a slide
// begun during a lane change fades out soon after the strafe reaches its
// lane (the run clip crossfades in over it), whichever step it began on;
// one begun settled plays the whole clip.
TEST(BotPlanner, ASlideEndsWhereTheControllersDoes) {
  constexpr int kSteps = 60;
  struct Case {
    const char* name;
    std::map<int, Action> keys;
  } cases[] = {
      {"a slide from settled running", {{5, Action::Duck}}},
      {"a slide begun three steps before the strafe arrives", {{5, Action::Left}, {11, Action::Duck}}},
      {"a slide begun as the strafe arrives", {{5, Action::Left}, {14, Action::Duck}}},
      {"a slide begun as a lane change starts", {{5, Action::Left}, {6, Action::Duck}}},
  };
  for (const Case& c : cases) {
    testing::RunWorld r;
    r.launch();
    for (int i = 0; i < 150; ++i) r.physicsStep();
    Planner planner;
    Stretch open;
    bot::Start start = running();
    start.forwardStep = r.ctrl->getCurrentForwardSpeed();
    start.walkSpeed = r.ctrl->fCurrentWalkSpeed;
    planner.plan(start, open, 7, 0);
    bot::State s;
    std::string ctrl, model;
    for (int i = 0; i < kSteps; ++i) {
      Action a = Action::None;
      if (auto k = c.keys.find(i); k != c.keys.end()) a = k->second;
      r.physicsStep(passability::controllerKey(a));
      // Ducked in the step after this frame, and in the model's step i + 1.
      ctrl += r.ctrl->bInDuck ? 'D' : '-';
      ASSERT_TRUE(planner.step(s, i, a)) << c.name;
      model += planner.ducked(s.phase) ? 'D' : '-';
    }
    // The slide starts on the same step and ends on the same one or, where
    // the clip ends part-way through a step, one step sooner: a model that
    // thought a slide longer than it is would run into a bar.
    EXPECT_EQ(model.find('D'), ctrl.find('D')) << c.name << "\nmodel " << model << "\nctrl  " << ctrl;
    const long shorter = long(std::count(ctrl.begin(), ctrl.end(), 'D') - std::count(model.begin(), model.end(), 'D'));
    EXPECT_TRUE(shorter == 0 || shorter == 1) << c.name << "\nmodel " << model << "\nctrl  " << ctrl;
  }
}


// The planner's jump against the real controller's, the plan made where the
// bot makes one: on the frame the jump key has been taken. A jump taken
// soon after a landing (or kept for it) starts with the landed jump's extra
// speed and goes further than one from settled running; the take-off is
// the step after the key.
TEST(BotPlanner, AJumpGoesWhereTheControllersDoes) {
  struct Case {
    const char* name;
    std::map<int, Action> keys;  // the plan starts on the first frame after the last key with a take-off pending
  } cases[] = {
      {"a jump from settled running", {{10, Action::Jump}}},
      {"a jump a few steps after a landing", {{10, Action::Jump}, {52, Action::Jump}}},
      {"a jump kept for the landing", {{10, Action::Jump}, {40, Action::Jump}}},
  };
  for (const Case& c : cases) {
    testing::RunWorld r;
    r.launch();
    for (int i = 0; i < 150; ++i) r.physicsStep();
    const int lastKey = c.keys.rbegin()->first;
    Planner planner;
    Stretch open;
    bot::State s;
    bool planned = false;
    int n = 0;
    float covered = 0, worst = 0;
    int airApart = 0;
    for (int i = 0; i < 200 && n < 60; ++i) {
      auto k = c.keys.find(i);
      r.physicsStep(k != c.keys.end() ? passability::controllerKey(k->second) : nullptr);
      if (planned) {
        covered += r.ctrl->getCurrentForwardSpeed();
        ASSERT_TRUE(planner.step(s, n, Action::None)) << c.name;
        ++n;
        worst = std::max(worst, std::fabs(planner.along(s, n) - covered));
        // In the air from the step after the take-off (the flag goes up at the end of the take-off step).
        const bool inAir = r.ctrl->bInAir && r.ctrl->fCurrentUpwardVelocity < r.ctrl->fJumpPush;
        airApart += planner.airborne(s.phase) != inAir;
      } else if (i >= lastKey && r.ctrl->bJumpFlag) {
        bot::Start start;
        start.forwardStep = r.ctrl->getCurrentForwardSpeed();
        start.walkSpeed = r.ctrl->fCurrentWalkSpeed;
        start.walkAcceleration = r.ctrl->fCurrentWalkAccleration;
        start.endingWalkSpeed = r.ctrl->fEndingWalkSpeed;
        planner.plan(start, open, 7, 0);
        s.phase = Planner::kJumpPending;
        planned = true;
      }
    }
    ASSERT_TRUE(planned) << c.name;
    EXPECT_LT(worst, 0.5f) << c.name;
    EXPECT_EQ(airApart, 0) << c.name;
  }
}

// One planner plans stretch after stretch, as the bot's does: what it keeps
// between plans (the boxes' lanes, the phases that may land, the rows it
// works out only when read) must come from the stretch at hand, so it
// answers as a new planner would, and its steps go where a new one's do.
// The walls move to other lanes, there are fewer boxes, and a pit and a
// slope come and go; plans start on the ground and in the air by turns.
TEST(BotPlanner, PlanningAgainAnswersAsANewPlanner) {
  std::vector<Stretch> stretches(4);
  stretches[0].in(0, 60, kWall[0], kWall[1]).in(1, 60, kWall[0], kWall[1]).in(-1, 140, kBar[0], kBar[1]);
  stretches[1].in(-1, 60, kWall[0], kWall[1]).in(0, 60, kWall[0], kWall[1]);
  stretches[2].down(0.2f).pit(90, 130).in(1, 200, kHurdle[0], kHurdle[1]);
  stretches[3].in(1, 45, kWall[0], kWall[1]).allLanes(110, kBar[0], kBar[1]);
  bot::Start inTheAir = running();
  inTheAir.inAir = inTheAir.inJump = true;
  inTheAir.y = 12;
  inTheAir.upward = 40;
  Planner reused;
  for (size_t k = 0; k < stretches.size(); ++k) {
    const bot::Start start = k % 2 ? inTheAir : running();
    reused.plan(start, stretches[k], 7, 0);
    Planner fresh;
    fresh.plan(start, stretches[k], 7, 0);
    int differ = 0, blocked = 0, stepsApart = 0, currentJumpBlocked = 0;
    const int jumpTop = fresh.jumpSteps() / 2, jumpEnd = fresh.jumpSteps();
    for (int n = 0; n < Planner::kHorizon; ++n)
      for (int phase : {int(Planner::kRunning), fresh.duckPhase(20), fresh.duckPhase(5), fresh.jumpPhase(jumpTop),
                        fresh.jumpPhase(jumpEnd), fresh.jumpPhase(jumpEnd + 4), int(Planner::kCurrentJump)})
        for (int target = -1; target <= 1; ++target)
          for (int q = -10; q <= 10; ++q) {
            const bot::State s{q, target, phase};
            differ += reused.safe(s, n) != fresh.safe(s, n);
            blocked += !fresh.safe(s, n);
            currentJumpBlocked += phase == Planner::kCurrentJump && !reused.safe(s, n);
            for (Action a : {Action::None, Action::Jump, Action::Duck, Action::Left}) {
              bot::State x = s, y = s;
              const bool stepped = reused.step(x, n, a);
              stepsApart += stepped != fresh.step(y, n, a) || x.q != y.q || x.target != y.target || x.phase != y.phase;
            }
          }
    EXPECT_EQ(differ, 0) << "stretch " << k;
    EXPECT_EQ(stepsApart, 0) << "stretch " << k;
    EXPECT_GT(blocked, 0) << "stretch " << k;  // each stretch shuts some states out
    // Only a plan begun in the air has the jump under way, and the walls shut some of it out.
    EXPECT_EQ(currentJumpBlocked > 0, start.inAir) << "stretch " << k;
  }
}

}  // namespace
}  // namespace gm
