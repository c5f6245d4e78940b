// The way-through model's runner against the real player controller: the
// same keys at the same steps give the same distance ahead of a plain run,
// the same time in the air and the same end of a duck (or one a step earlier,
// never later).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/track/passability.h"
#include "tests/game/run_fixture.h"

namespace gm {
namespace {

using passability::Action;
using passability::Reach;
using testing::RunWorld;

constexpr int kSettle = 150;  // steps for the launch's speed-up to settle
constexpr int kSteps = 260;

struct Trace {
  std::vector<float> distance;  // covered after each step
  std::vector<bool> inAir, ducked, settled;  // settled: the model's running phase
};


// The controller, one physics step a frame, a key pressed in the frame
// before the step that takes it.
Trace playController(const std::map<int, Action>& keys) {
  RunWorld r;
  r.launch();
  for (int i = 0; i < kSettle; ++i) r.physicsStep();
  Trace t;
  float covered = 0;
  for (int i = 0; i < kSteps; ++i) {
    auto k = keys.find(i);
    r.physicsStep(k != keys.end() ? passability::controllerKey(k->second) : nullptr);
    covered += r.ctrl->getCurrentForwardSpeed();
    t.distance.push_back(covered);
    t.inAir.push_back(r.ctrl->bInAir);
    t.ducked.push_back(r.ctrl->bInDuck);
  }
  return t;
}

// The model: one state stepped by the same keys; a jump key in the air is
// kept for the landing, as the controller keeps it.
Trace playModel(const std::map<int, Action>& keys, float speed) {
  Reach reach;
  passability::State s;
  Reach::Masks block = Reach::none(), next;
  Trace t;
  bool queuedJump = false;
  for (int i = 0; i < kSteps; ++i) {
    Action a = Action::None;
    if (auto k = keys.find(i); k != keys.end()) a = k->second;
    if (a == Action::Jump && !reach.takesJump(s.vertical)) queuedJump = true, a = Action::None;
    if (a == Action::None && queuedJump && reach.takesJump(s.vertical)) queuedJump = false, a = Action::Jump;
    reach.stepOne(s, a, block, next);
    for (int v = 0; v < reach.verticalCount(); ++v)
      if (next[size_t(v)]) {
        const int bit = __builtin_ctzll(next[size_t(v)]);
        s = {bit % Reach::kLateral - 10, bit / Reach::kLateral - 1, v};
        break;
      }
    t.distance.push_back(speed * 0.02f * float(i + 1) + reach.alongLead(s.vertical));
    t.inAir.push_back(reach.airborne(s.vertical));
    t.ducked.push_back(reach.ducked(s.vertical));
    t.settled.push_back(s.vertical == 0);
  }
  return t;
}

TEST(RunnerModel, FollowsTheControllersLeadAirAndDuck) {
  // Settled again after a landing, the model's runner drops the lead the
  // jump left (about 23.7): a settled runner further on is the same runner
  // some steps later, so only such a drop while running is allowed, and the
  // lead is compared as of the drop. What is left of the jump's excess when
  // it settles goes with the lead, about 4 units a landing behind the
  // controller. Each landing may come a step apart.
  struct Case {
    const char* name;
    std::map<int, Action> keys;
    float leadError;
    int stepsApart;
    bool slideOffered = true;
  } cases[] = {
      {"one jump, then running on", {{10, Action::Jump}}, 5.5f, 1},
      {"a jump pressed in the air, taken on the landing", {{10, Action::Jump}, {40, Action::Jump}}, 8.5f, 2},
      {"a jump a few steps after a landing", {{10, Action::Jump}, {52, Action::Jump}}, 7.5f, 2},
      {"three jumps in a row", {{10, Action::Jump}, {40, Action::Jump}, {80, Action::Jump}}, 10.5f, 3},
      {"a slide after a landing", {{10, Action::Jump}, {50, Action::Duck}}, 4.5f, 1},
      {"a lane key in a slide ends it", {{10, Action::Duck}, {18, Action::Right}}, 0.5f, 1},
      {"a lane key late in a slide", {{10, Action::Duck}, {35, Action::Left}}, 0.5f, 1},
      // The controller's slide ends part-way through its 33rd step; the
      // model's 32 are the short side.
      {"a slide from running", {{10, Action::Duck}}, 0.5f, 1},
      // Begun while strafing, the run clip crossfades in over the slide
      // once the strafe reaches its lane: the slide ends 5 or 6 steps later.
      {"a slide begun early in a lane change", {{10, Action::Right}, {12, Action::Duck}}, 0.5f, 1},
      {"a slide begun late in a lane change", {{10, Action::Left}, {17, Action::Duck}}, 0.5f, 1},
      {"a slide begun on the step the strafe arrives", {{10, Action::Left}, {19, Action::Duck}}, 0.5f, 1},
      {"a slide begun a step after the strafe arrives", {{10, Action::Left}, {20, Action::Duck}}, 0.5f, 1},
      // After a landing the model offers no slide while strafing.
      {"a slide begun while strafing after a landing", {{10, Action::Jump}, {48, Action::Left}, {50, Action::Duck}}, 5.5f, 1,
       false},
  };
  const Trace plain = playController({});
  const float speed = (plain.distance.back() - plain.distance.front()) / float(kSteps - 1) / 0.02f;
  for (const Case& c : cases) {
    const Trace ctrl = playController(c.keys), model = playModel(c.keys, speed);
    int airMismatch = 0, duckMismatch = 0, duckTooLong = 0, modelDucked = 0, dropsElsewhere = 0;
    float worstLead = 0, dropped = 0;
    for (int i = 0; i < kSteps; ++i) {
      const float ctrlLead = ctrl.distance[size_t(i)] - plain.distance[size_t(i)];
      float modelLead = model.distance[size_t(i)] - speed * 0.02f * float(i + 1);
      if (i > 0) {
        const float step = model.distance[size_t(i)] - model.distance[size_t(i - 1)];
        if (step < 0) (model.settled[size_t(i)] ? dropped : worstLead) += speed * 0.02f - step, dropsElsewhere += !model.settled[size_t(i)];
      }
      modelLead += dropped;
      worstLead = std::max(worstLead, std::fabs(ctrlLead - modelLead));
      airMismatch += ctrl.inAir[size_t(i)] != model.inAir[size_t(i)];
      duckMismatch += ctrl.ducked[size_t(i)] != model.ducked[size_t(i)];
      duckTooLong += model.ducked[size_t(i)] && !ctrl.ducked[size_t(i)];
      modelDucked += model.ducked[size_t(i)];
      if (std::getenv("GM_TRACE"))
        std::printf("%s %3d ctrl %6.2f %d%d model %6.2f %d%d\n", c.name, i, ctrlLead, int(ctrl.inAir[size_t(i)]),
                    int(ctrl.ducked[size_t(i)]), modelLead, int(model.inAir[size_t(i)]), int(model.ducked[size_t(i)]));
    }
    EXPECT_EQ(dropsElsewhere, 0) << c.name << ": the lead drops only once settled";
    EXPECT_LE(worstLead, c.leadError) << c.name;
    EXPECT_LE(airMismatch, c.stepsApart) << c.name;
    // A model that slides where the runner no longer does would pass bars
    // the runner hits.
    EXPECT_EQ(duckTooLong, 0) << c.name << ": the model slides where the controller runs";
    if (c.slideOffered) EXPECT_LE(duckMismatch, 1) << c.name;
    else EXPECT_EQ(modelDucked, 0) << c.name;
  }
}

}  // namespace
}  // namespace gm
