// Where a runner can be: every state the player controller's rules allow
// (lane and strafe position, running, the phase of a jump or a duck), stepped
// one physics step at a time along a stretch of track with its obstacle boxes
// and its ground. A stretch where no state survives cannot be passed by any
// lane and any action. The passability checker walks whole generated tracks
// with it; the autoplay bot asks it which action keeps a way open.
//
// Track frame: `along` runs with the path, `lateral` along the path's left
// normal (lane +1, the right one, is at lateral -16), heights are above the
// ground under the point.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gm::passability {

struct Box {
  float a0, a1;  // along
  float l0, l1;  // lateral
  float y0, y1;  // above the ground
};

// The runner as the player controller and its two sensors make it.
struct RunnerShape;

// The forward speed's excess over running and the lead it has given, a step
// at a time as the controller moves: in the air the excess eases toward the
// jump's gain at one step length a step, on the ground back at two; the
// lead stays when the excess is gone.
struct RunnerMotion {
  float excess = 0, lead = 0;
  RunnerMotion inAir(const RunnerShape& r) const;
  RunnerMotion onGround(const RunnerShape& r) const;
};

// A jump's height above the running height, stepped as the controller
// steps it: the upward speed first, then the height.
struct JumpArc {
  float upward, height = 0;
  explicit JumpArc(const RunnerShape& r);
  void step(const RunnerShape& r);
};

struct RunnerShape {
  float laneWidth = 16;
  float strafePerStep = 0.1f;  // of a lane, each 0.02 s step
  float runHeight = 0.6f;      // the character's origin above the ground
  float jumpPush = 185, gravity = 500, jumpSlowdown = 1.4f;
  int duckSteps = 32;  // the slide clip (0.9 s) played at 1.4
  // A slide begun during a lane change is cut short: when the strafe reaches
  // its lane the run clip crossfades in over the slide, which ends 5 or 6
  // steps after that step (the shorter, the safe side).
  int laneSlideSteps = 5;
  // In the air the forward speed eases (by the step length a step) toward
  // 50 units a second more, and back on the ground (twice as fast) after it:
  // a jump carries the runner further than running would.
  float jumpSpeedGain = 50;
  int landedSteps = 25;  // steps after a landing in which the speed's excess is kept apart
  // A jump taken soon after a landing starts from that landing's lead and
  // with its excess, so it carries further: the model keeps a tier of phases
  // per jump in a row, each tier's jump the one taken on the landing before
  // it (a jump from the top tier's landing starts that tier's jump again).
  // Once the steps after a landing are over the runner is settled, and a
  // settled runner further on is the same runner a few steps later, so the
  // lead is dropped there.
  int leadTiers = 3;
  // Sensors: the sides box around the character, the front box 7 ahead; both
  // span 0 .. 10 above the origin and shrink to half about its middle (5) in a duck.
  float sidesHalfAlong = 4, sidesHalfLateral = 4.5f;
  float frontAhead = 7, frontHalfAlong = 3, frontHalfLateral = 2.5f;
  float sensorHeight = 10;
  float step = 0.02f;
};

inline RunnerMotion RunnerMotion::inAir(const RunnerShape& r) const {
  RunnerMotion m = *this;
  m.excess += (r.jumpSpeedGain - m.excess) * r.step;
  m.lead += m.excess * r.step;
  return m;
}
inline RunnerMotion RunnerMotion::onGround(const RunnerShape& r) const {
  RunnerMotion m = *this;
  m.excess -= m.excess * 2 * r.step;
  m.lead += m.excess * r.step;
  return m;
}
inline JumpArc::JumpArc(const RunnerShape& r) : upward(r.jumpPush) {}
inline void JumpArc::step(const RunnerShape& r) {
  upward = std::max(upward - r.gravity * r.step, -r.jumpPush);
  height += upward * (r.step / r.jumpSlowdown);
}

enum class Action : uint8_t { None, Jump, Duck, Left, Right };
// The key the player controller reads for an action (null for None).
inline const char* controllerKey(Action a) {
  switch (a) {
    case Action::Jump: return "up";
    case Action::Duck: return "down";
    case Action::Left: return "left";
    case Action::Right: return "right";
    case Action::None: break;
  }
  return nullptr;
}

// The strafe states (bit q + 10 for q = -10 .. 10, lateral = q x -laneWidth / 10)
// in which a sensor of half width halfWidth, `offset` beside the runner,
// overlaps the lateral span [l0, l1] widened by margin.
inline uint64_t lateralOverlap(float l0, float l1, float halfWidth, float offset, float laneWidth, float margin) {
  uint64_t g = 0;
  for (int q = -10; q <= 10; ++q) {
    const float l = -laneWidth * float(q) / 10 + offset;
    if (l0 - margin <= l + halfWidth && l1 + margin >= l - halfWidth) g |= uint64_t(1) << (q + 10);
  }
  return g;
}

// One state: strafe position q (tenths of a lane, -10 .. 10, lateral = q x
// -1.6), the lane it heads for (-1, 0, 1) and the vertical phase: 0 running,
// 1 about to take off (the controller takes off at the end of the step after
// the key), then the jump's steps in the air, the duck's steps, and the
// steps just after a landing.
struct State {
  int q = 0;
  int target = 0;
  int vertical = 0;
};

class Walk;

// What the stretch ahead holds, read by the steps.
class Course {
 public:
  virtual ~Course() = default;
  // Boxes sorted by a0.
  virtual const std::vector<Box>& boxes() const = 0;
  // Whether there is ground at `along` in lane -1, 0 or 1.
  virtual bool ground(float along, int lane) = 0;
  // True only when ground() is already known to answer true for every lane
  // anywhere in [from, to] and asking it would look nothing new up, so the
  // questions may be skipped. Knowing nothing is always a safe answer.
  virtual bool groundEverywhere(float /*from*/, float /*to*/) { return false; }
  // True only when asking ground() anywhere in [from, to] would look nothing
  // new up (whatever it answers), so the questions may be put in any order.
  virtual bool groundKnown(float /*from*/, float /*to*/) { return false; }
  // The ground at along + each of `leads`, asked in that order, lane by
  // lane (-1, 0, 1): bit lane + 1 of each answer is set where there is
  // ground. A course that knows its ground by cells may answer a run of
  // leads within one cell at once.
  virtual void groundAt(float along, const float* leads, size_t count, uint8_t* answers);
  // What groundAt() would learn, without the answers (asked where they are
  // not all needed, as a search that stands on a few leads of a step).
  virtual void learnGround(float along, const float* leads, size_t count);
};

class Reach {
 public:
  static constexpr int kLateral = 21;  // q = -10 .. 10
  static constexpr int kMaxVertical = 352;
  static constexpr int kMaxTiers = 3;
  using Masks = std::array<uint64_t, kMaxVertical>;  // per vertical phase, bits (target + 1) x 21 + q + 10

  explicit Reach(const RunnerShape& shape = {}, float margin = 0);

  int verticalCount() const { return verticalCount_; }
  int jumpSteps() const { return jumpSteps_; }
  float stepSeconds() const { return shape_.step; }
  // Height above the running height after k steps of a jump (k = 1 .. jumpSteps).
  float jumpHeight(int k) const { return jumpHeight_[size_t(k)]; }
  static constexpr int kTakeOff = 1;
  int firstJumpPhase() const { return 2; }
  int firstDuckPhase() const { return 2 + jumpSteps_; }
  int firstLandedPhase() const { return firstDuckPhase() + shape_.duckSteps; }
  // How far ahead of the shared `along` a runner in this phase is.
  float alongLead(int vertical) const { return phases_[size_t(vertical)].lead; }
  // Whether a jump key takes off from this phase (in the air it is queued
  // for the landing instead).
  bool takesJump(int vertical) const { return phases_[size_t(vertical)].canAct || phases_[size_t(vertical)].ducked; }
  bool airborne(int vertical) const { return phases_[size_t(vertical)].inAir; }
  bool ducked(int vertical) const { return phases_[size_t(vertical)].ducked; }
  // The vertical phase in the air at an upward speed (as the controller
  // keeps it), and in a duck with so many seconds of the slide left.
  int jumpPhaseFor(float upward) const;
  // Coming down: the phase at this height above the ground below (which may
  // lie lower than where the jump began, as on the far side of a ramp).
  int fallingPhaseAt(float height) const;
  int duckPhaseFor(float secondsLeft) const;

  // The states blocked by the course at `along` (obstacles, and missing
  // ground where the runner must stand), per vertical phase.
  void blocked(Course& course, float along, Masks& out) const { blocked(course, along, out, shape_.frontAhead, 0); }
  // The same with the front sensor at `frontAlong` ahead and `frontLateral`
  // to the side of the character: it keeps a fixed offset in world axes, so
  // on a heading other than the world's x axis it sits off the lane's line.
  void blocked(Course& course, float along, Masks& out, float frontAlong, float frontLateral) const;

  // One step from `from` with every action available, into `to`; `block`
  // are the blocked states where the step ends.
  void stepAll(const Masks& from, const Masks& block, Masks& to) const;
  // One step of a single state under one action (the rest of the step as stepAll).
  void stepOne(const State& s, Action a, const Masks& block, Masks& to) const;

  static Masks none();
  // Running in any lane, settled in it.
  static Masks runningAnyLane();
  static Masks single(const State& s);
  static bool empty(const Masks& m);
  static int bitOf(int q, int target) { return (target + 1) * kLateral + q + 10; }

 private:
  // The strafe moves every state one tenth toward its target.
  static uint64_t strafe(uint64_t m);
  // Lane changes: every state's target one lane to the left or right.
  static uint64_t towardLeft(uint64_t m);
  static uint64_t towardRight(uint64_t m);
  // The lane keys' targets: every state a lane key moves (none beyond the
  // outer lanes).
  static uint64_t laneMoved(uint64_t m);
  // `firstBox` is where the search of the sorted boxes starts; boxes before
  // it are wholly behind, and it moves on past any more that are. Walking
  // forward, a caller keeps it from step to step.
  void blocked(Course& course, float along, Masks& out, float frontAlong, float frontLateral, size_t& firstBox) const;
  // Adds the states missing ground blocks at `along`; false when it blocks none.
  bool blockedByGround(Course& course, float along, Masks& out) const;
  // Whether a box lies within the sensors' reach of a step at `along`
  // (moving `firstBox` on as blocked() does); when none does, only the ground
  // can block that step.
  bool boxesNear(const Course& course, float along, float frontAlong, size_t& firstBox) const;
  float reachAhead(float along, float frontAlong) const;
  float reachBehind(float along) const;
  // One step where nothing is blocked.
  void stepFree(const Masks& from, Masks& to) const { step<false>(from, from, to); }
  // One step; when `withBlock`, the states `block` holds are left out of each
  // phase as it is written, so no second pass over the phases is needed.
  template <bool withBlock>
  void step(const Masks& from, const Masks& block, Masks& to) const;
  friend class Walk;
  friend class OneWay;
  // Whether the course blocks the state of phase v and bit `bit` at `along`
  // (as blocked() works it out for that state alone), boxes searched from
  // `firstBox` on; `lanes` are the lanes with ground under the phase's lead (7: all).
  bool blocksState(const Course& course, float along, int v, int bit, size_t firstBox, uint8_t lanes) const;

  struct Phase {
    int next = 0;            // the phase a step later without an action
    int jumpTo = -1, duckTo = -1;  // where a jump key and a duck key lead
    int laneTo = -1;         // in a duck: where a lane key leads (it ends the duck)
    // A duck key on a state still strafing leads here (-1: the model offers
    // none, as after a landing, where it keeps no cut-short slide).
    int duckOffLaneTo = -1;
    // In a slide begun during a lane change: where its states go once their
    // strafe has reached the lane (-1: they go on to `next` like the rest).
    int settledTo = -1;
    bool canAct = false;     // jump and duck keys are taken (lanes always are)
    bool ducked = false;     // the sensors at half size
    bool needsGround = true;
    bool inAir = false;
    float height = 0;        // above the running height
    float lead = 0;          // along, ahead of the shared along
    float sensorLow = 0, sensorHigh = 0;  // the heights the sensors span, with the margin
  };

  RunnerShape shape_;
  float margin_;
  int jumpSteps_ = 0;  // steps in the air; the step after them lands
  int verticalCount_ = 0;
  std::vector<float> jumpHeight_;
  std::vector<Phase> phases_;
  float maxLead_ = 0;
  // The leads at which phases that stand on the ground read it, and their span.
  float minGroundLead_ = 0, maxGroundLead_ = 0;
  // The leads the ground is read at, in the order the phases read them, and
  // which of them each phase stands at (-1: in the air, it needs none).
  std::vector<float> groundLeads_;
  std::array<int16_t, kMaxVertical> groundLeadOf_{};
  // The same with the phases in the air at one past the last lead, whose
  // answer is taken as ground in every lane, so that no phase is passed over.
  std::array<uint16_t, kMaxVertical> groundSlotOf_{};
  // By phase, all ones where a jump key (a duck key) is taken, where the
  // states move on to the phase after it and where a lane key keeps the
  // phase; the tier a jump or duck key leads into; the phases that move
  // elsewhere.
  Masks jumpKey_{}, duckKey_{}, toNext_{}, laneKeeps_{};
  std::array<uint8_t, kMaxVertical> jumpTier_{}, duckTier_{};  // slots of the two lists below
  std::vector<int> jumpTargets_, duckTargets_;
  std::vector<int> duckOffLaneTargets_;  // by duck slot, where its states still strafing go (-1: nowhere)
  // The phases a jump (a duck) key is taken in, as runs of phases with one
  // slot: a key's states are the strafe of all those runs' states together.
  struct KeyRun {
    int slot, first, end;
  };
  std::vector<KeyRun> jumpRuns_, duckRuns_;
  // The same for the lane keys that end a duck, by the phase they lead to.
  std::vector<KeyRun> laneRuns_;
  std::vector<int> elsewhere_;
  // Phases [first, end) whose sensors stand alike: one box test serves them
  // all. Kept in the order of their leads.
  struct SensorRun {
    int first, end;
  };
  std::vector<SensorRun> sensorRuns_;
  // By sensor run, what its box tests read, side by side so that the tests
  // of one box against every run go several runs at a time.
  std::vector<float> runLead_, runLow_, runHigh_, runSidesHalf_, runFrontHalf_;
  std::vector<uint8_t> runDucked_;
  // For the test of one state: the lateral of each bit's strafe position (as
  // lateralOverlap works it out), and the sensors' half sizes, standing and ducked.
  std::array<float, 3 * kLateral> lateralOfBit_{};
  struct SensorSize {
    float sidesHalf, frontHalf, sidesWide, frontWide;
  };
  std::array<SensorSize, 2> sensorSize_{};
  float widestSidesHalf_ = 0, widestFrontHalf_ = 0;
  // Running in any lane, then k steps with nothing blocked, by k, up to where
  // it stops growing: the states every walk from the start has while the
  // track before it is open.
  std::vector<Masks> openFromAnyLane_;
};

// A walk that is repeated over a course changed in a few boxes, as when the
// generator tries one obstacle after another at one spot: it keeps the
// states where each blocked run of steps began, so that a repeat starts from
// the last of them the changed boxes cannot have reached. Valid while the
// course's ground answers stay the same; forget() when they may not.
class WalkMemo {
 public:
  void forget() { valid_ = false; }
  // Room for walks of up to `steps` steps over courses of up to `boxes`
  // boxes, so that checks within them allocate nothing.
  void reserve(size_t steps, size_t boxes);

  // Room for the search of one way through, kept from check to check so
  // that a warm check allocates nothing.
  struct SearchRoom {
    struct Node {
      int step;
      int16_t vertical;
      int8_t bit;
      uint8_t tried;  // actions tried so far
    };
    std::vector<float> along;         // by step
    std::vector<uint32_t> firstBox;   // by step
    std::vector<uint8_t> near;        // by step: a box within the sensors' reach
    std::vector<uint8_t> allGround;   // by step: ground under every lead
    std::vector<uint8_t> ground;      // by step, the lanes with ground at each ground lead
    std::vector<Node> path;
    // States met, by (step, phase): the bits of the phase seen there.
    static constexpr size_t kSeenSlots = 8192;
    std::vector<uint32_t> seenKey, seenStamp;
    std::vector<uint64_t> seenBits;
    uint32_t stamp = 0;
    void makeSeenTable();  // sized once
  };

 private:
  friend class Walk;
  friend class OneWay;
  SearchRoom room_;
  struct Mark {
    int step = 0;
    float along = 0;
    int openSteps = -1;  // >= 0: the states are the open walk from any lane of so many steps
    Reach::Masks states;
  };
  bool valid_ = false;
  float along0_ = 0, along1_ = 0, speed_ = 0;
  std::vector<Box> boxes_;
  std::vector<Mark> marks_;
  size_t markCount_ = 0;
};

// Steps `states` over the stretch from `along0` to `along1` at `speed` units
// a second; returns the along of the first step at which no state is left
// (`states` then stays empty), or a negative number when some state gets through.
float firstDeadEnd(const Reach& reach, Course& course, Reach::Masks& states, float along0, float along1, float speed);

// Whether some state running in any lane at `along0` gets to `along1`: the
// answer firstDeadEnd gives from runningAnyLane(), with the same questions
// put to the course, without keeping the states. With a memo a repeat of
// the walk reuses what is unchanged.
//
// Most stretches let a runner through, and one runner's way shows it for a
// fraction of the cost of stepping every state: a search for one way, state
// by state, comes first. It gives up after `searchNodes` states and leaves
// the answer to the walk of every state. Either way the course is asked
// about the same steps in the same order. On the generator's tracks a search
// that has not found a way after some 600 states seldom finds one before
// 1500 (those stretches are shown dead, or walked, either way), so the
// budget is kept short of that with room to spare.
inline constexpr int kSearchNodes = 800;
bool getsThroughFromAnyLane(const Reach& reach, Course& course, float along0, float along1, float speed,
                            WalkMemo* memo = nullptr, int searchNodes = kSearchNodes);

}  // namespace gm::passability
