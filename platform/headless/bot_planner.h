// The autoplay bot's planner: every state the runner can be in over the next
// 140 physics steps (lane and strafe, running, a jump's or a duck's
// phase), stepped one physics step at a time against the obstacles and the
// ground ahead, with the ground's heights: a jump down a slope stays up
// longer and lands further on, a jump up one comes down sooner, and an
// obstacle on lower ground is cleared by more.
//
// One plan is a backward pass from the far end: for each step ahead, the set
// of states from which some way goes on to the end. Between plans the bot
// asks it, frame by frame, which key keeps the runner inside those sets, so a
// plan is only made again when something changes (a take-off, a landing, new
// obstacles, the far end coming near).
//
// Track frame: `along` is distance on the path from the runner's position
// where the plan starts, `lateral` the offset along the path's left normal
// from its centre line (lane +1 at -16); heights are world heights.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "game/track/passability.h"

namespace gm::bot {

struct Obstacle {
  float a0, a1, l0, l1;
  float y0, y1;  // above the obstacle's own ground
  float ground;  // that ground's height
};

class Track {
 public:
  virtual ~Track() = default;
  // Sorted by a0.
  virtual const std::vector<Obstacle>& obstacles() const = 0;
  // Whether there is ground under `along` in the middle of lane -1, 0 or 1,
  // and its height there.
  virtual bool ground(float along, int lane, float& height) = 0;
  // The same in lanes 0, -1 and 1, asked in that order: bit lane + 1 is set
  // where there is ground, its height in heights[lane + 1].
  virtual uint8_t groundAcross(float along, std::array<float, 3>& heights) {
    uint8_t lanes = 0;
    for (int lane : {0, -1, 1})
      if (ground(along, lane, heights[size_t(lane + 1)])) lanes |= uint8_t(1 << (lane + 1));
    return lanes;
  }
  // Where the patches the runner is on and heads for end, nearest first
  // (at most two); the runner crossing one moves a step's length further
  // than its speed that step.
  virtual int patchEnds(std::array<float, 2>& /*ends*/) const { return 0; }
};

using Action = passability::Action;  // the same actions as the track's model

// The runner as the controller has it at the start of a plan.
struct Start {
  int q = 0;       // strafe position in tenths of a lane (lateral = q x -1.6)
  int target = 0;  // the lane it heads for
  bool inAir = false;   // in a jump (or falling), the plan's current jump
  float y = 0.6f;       // the character's height (in the air)
  float upward = 0;     // its upward speed (in the air)
  bool inJump = false;  // a jump's forward push is on (in the air)
  float forwardStep = 3;  // units moved a step now
  float walkSpeed = 150;  // units a second the runner eases toward on the ground
  float walkAcceleration = 0, endingWalkSpeed = 150;  // and how it grows
  float lip = 0;          // the last ground height under the runner
};

// A state of the plan: q and target as in Start, `phase` the planner's own.
struct State {
  int q = 0, target = 0, phase = 0;
};

class Planner {
 public:
  static constexpr int kHorizon = 140;  // steps a plan looks ahead
  // Phase counts: a jump's steps (long enough for one down a ramp), the
  // slide's, and the steps after a landing in which the jump's extra speed
  // dies away, after a first jump and after one taken on its landing.
  // A slide begun during a lane change ends this many steps after the
  // strafe reaches its lane.
  static constexpr int kSlideFadeSteps = 6;
  static constexpr int kJumpSteps = 54, kDuckSteps = 32, kLandedSteps = 60, kLandedAgainSteps = 30;
  static constexpr int kPhases = 2 + kJumpSteps + kDuckSteps + kLandedSteps + kDuckSteps + 1 + kJumpSteps +
                                 kLandedAgainSteps + kDuckSteps + 2;
  using Masks = std::array<uint64_t, kPhases>;  // per phase, bits (target + 1) x 21 + q + 10

  explicit Planner(const passability::RunnerShape& shape = {}, float margin = 1);

  // A new plan from `start`, its front sensor `frontAlong` ahead and
  // `frontLateral` to the side of the character.
  void plan(const Start& start, Track& track, float frontAlong, float frontLateral);

  // Phases as the bot observes them.
  // kJumpPending: running, a jump key already taken; the next step is the
  // take-off (kTakeOff: the last step on the ground).
  static constexpr int kRunning = 0, kTakeOff = 1, kJumpPending = kPhases - 2, kCurrentJump = kPhases - 1;
  int duckPhase(int stepsLeft) const;
  int jumpPhase(int k) const { return jump0_ + k - 1; }
  int jumpSteps() const { return flatJumpSteps_; }  // in the air on level ground

  // Whether some way goes on to the end of the plan from `s` at step `n`.
  bool safe(const State& s, int n) const;
  // The state a step after `s` at step `n` under `a`; false when it is blocked.
  bool step(State& s, int n, Action a) const;
  // The key to press now from `s` at step `n`, read `delay` steps later. It
  // keeps a way open with the longest wait after it (running on before a jump
  // or a duck before a lane); with time to spare it heads for `wantedLane`;
  // with no way open it takes the one that lasts longest.
  Action choose(const State& s, int n, int delay, int wantedLane) const;
  // How many steps past `n` some way stays open after `a` (kHorizon - n: all).
  int stepsKeptOpen(const State& s, int n, int delay, Action a) const;

  // Where the plan puts the running baseline `n` steps on.
  float along(int n) const { return placed(along_[size_t(n)]); }
  // Where it puts a runner in state `s` at step `n`.
  float along(const State& s, int n) const { return position(s.phase, n); }
  bool airborne(int phase) const { return phases_[size_t(phase)].inAir; }
  bool ducked(int phase) const { return phases_[size_t(phase)].ducked; }
  // The character's height in the air in `phase` at step `n`.
  float airHeight(int phase, int n) const;

 private:
  // A jump carries the runner ahead of the running baseline, and that lead
  // stays with it: a jump taken right after a landing starts from it, and
  // running on after a landing keeps it. The lead of the first jump and of
  // one taken on its landing is worked out per plan from the speed the
  // baseline has when it takes off (a jump soon after the jump under way
  // lands starts with that jump's extra speed): a phase of such a chain at
  // step i is `offset` steps after the first take-off, which was at i - offset.
  enum class LeadFrom : uint8_t { Fixed, Air0, Ground0, Air1, Ground1 };
  struct Phase {
    int next = 0;         // a step later, not landing and without a key
    int jumpTo = -1;      // where a jump key leads (-1: not taken)
    int duckTo = -1;      // where a duck key leads
    int landTo = -1;      // in the air: where meeting the ground leads
    int arriveTo = -1;    // in a slide begun during a lane change: where the strafe reaching its lane leads
    int laneTo = -1;      // in a slide: where a lane key leads (it ends the slide)
    bool ducked = false;  // the sensors at half size; a lane key ends the duck
    bool inAir = false;
    bool falling = false;
    int k = 0;            // in the air: steps since the take-off
    int tier = 0;         // which take-off (0 from running or a duck, 1 after a landing)
    float height = 0;     // above the take-off's running height
    float lead = 0;       // along, ahead of the running baseline (LeadFrom::Fixed)
    LeadFrom leadFrom = LeadFrom::Fixed;
    int offset = 0, index = 0;  // the steps since the first take-off, and the step in its chain
    float kernel = 0;           // what a unit of extra step length at the first take-off adds to the lead
  };
  float leadOf(int phase, int i) const;
  // Where a phase's runner is at step i (the patch ends' extra steps included).
  float position(int phase, int i) const { return placed(along_[size_t(i)] + leadOf(phase, i)); }
  float placed(float raw) const;
  void computeLeads();
  void buildPhases();
  void sampleGround(Track& track, float lip);
  size_t cellIndex(float along) const;
  bool groundAt(float along, uint8_t& lanes, float& height, float& lip) const;
  void computeBlocked(int i, Track& track, float frontAlong, float frontLateral);
  void computeLanding(int i) const;
  // Which states of each phase at step i - 1 are on the ground at step i.
  // Worked out when first read, a row or a single phase: a plan reads only
  // those of the phases its backward pass searches and those the bot's keys
  // go through.
  const Masks& landing(int i) const {
    if (!landKnown_[size_t(i)]) computeLanding(i);
    return land_[size_t(i)];
  }
  uint64_t landingOf(int i, int phase) const {
    if (landKnown_[size_t(i)]) return land_[size_t(i)][size_t(phase)];
    const int l = landerOf_[size_t(phase)];
    return l < 0 ? 0 : landerLanding(i, phase, l);
  }
  uint64_t landerLanding(int i, int phase, int lander) const;  // landingOf for a phase of landing_
  bool takesJump(int phase) const { return phases_[size_t(phase)].jumpTo >= 0; }
  // Where a duck key leads from `phase` for a state whose strafe arrives in
  // that step, and for the others.
  int duckInto(int phase, bool arriving) const {
    const int to = phases_[size_t(phase)].duckTo;
    return to >= 0 && arriving ? phases_[size_t(to)].arriveTo : to;
  }
  // The phase a step after `phase` for the states in `m` (landing ones go
  // to its landing phase), no key pressed.
  int nextPhase(int phase, uint64_t m, int toStep) const;

  passability::RunnerShape shape_;
  float margin_;
  int flatJumpSteps_ = 0, jump0_ = 0, duck0_ = 0, landed0_ = 0, landedDuck0_ = 0;
  int takeOffAgain_ = 0, jumpAgain0_ = 0, landedAgain0_ = 0, landedDuckAgain0_ = 0;
  float maxFixedLead_ = 0, maxLead_ = 0;
  std::array<Phase, kPhases> phases_{};
  std::array<int, kPhases> firstStep_{};
  std::array<int, 2> takeOffOf_{};  // the take-off phase of each tier

  // The plan.
  std::array<float, kHorizon + 1> along_{};  // without the patch ends' extra steps
  std::array<float, kHorizon + 1> speed_{}, walk_{};  // the baseline's step length, and the walk speed it eases to
  struct PatchEnd {
    float at = 0, extra = 0;  // where (with the earlier ends' extras) and how much further
  };
  std::array<PatchEnd, 2> patchEnds_{};
  int patchEndCount_ = 0;
  std::array<float, kHorizon + 1> extra_{};  // the baseline's step beyond the walk's, by step
  struct Lead {
    float lead = 0, kernel = 0;
    int offset = 0;
    bool ducked = false, inAir = false;
  };
  float extraLow_ = 0, extraHigh_ = 0;  // the range of extra_ (0 included)
  // The phases by how far their leads can put them ahead of the baseline in
  // this plan, in buckets kLeadBucket wide (a phase in each bucket its range
  // meets): a box near a step is checked only against the phases whose
  // lead can bring them near it.
  // Each bucket lists its phases in three runs, by what a box's height is
  // tested against (in the air, standing, ducked): a box above or below the
  // ground sensors skips a whole run. A run has two parts, the phases whose
  // first bucket it is and then those carried from an earlier one, each by
  // order index: a part ends at the first phase not yet reachable.
  static constexpr float kLeadBucket = 4;
  static constexpr int kSensorKinds = 3;
  struct BucketEntry {
    int16_t a = 0, phase = 0, offset = 0;  // order index, phase, as in leads
    float lead = 0, kernel = 0;            // as in leads
  };
  float leadFloor_ = 0;
  int leadBuckets_ = 0;
  std::vector<int> bucketStart_, bucketFill_;  // by bucket x kSensorKinds + kind
  std::vector<int> bucketCarried_;            // where each run's carried part begins
  std::vector<BucketEntry> bucketPhases_;
  void bucketLeads();
  // What the backward pass reads of each phase.
  struct Link {
    int16_t next, landTo, jumpTo, duckTo, duckArriving, laneTo, arriveTo;
    bool ducked;
  };
  std::array<Link, kPhases> links_{};
  // Sets of phases, a bit each. The backward pass works out only the phases
  // of a step that something blocks or whose ways on a step later are not
  // all safe (the phases before those, `before_`); every other phase that
  // can be there is safe in every state.
  static constexpr int kPhaseWords = (kPhases + 63) / 64;
  using PhaseSet = std::array<uint64_t, kPhaseWords>;
  std::array<PhaseSet, kPhases> before_{};  // the phases whose next, landing, lane or arrival phase it is
  std::array<PhaseSet, kHorizon + 1> blockedPhases_{}, unsafePhases_{};  // unsafe: some state not safe
  void linkPhases();
  // The phases by the first step they can be reached at, and how many of
  // them can be reached by each step: a step's loops run over a prefix.
  // It depends on nothing but whether a plan starts in the air (the jump
  // under way is there from the first step or never), so both are made once.
  struct Ordering {
    std::array<int16_t, kPhases> order{};
    std::array<Lead, kPhases> leads{};  // by order
    std::array<int, kHorizon + 1> reachable{};
    std::array<PhaseSet, kHorizon + 1> reachablePhases{};  // the same as sets
  };
  std::array<Ordering, 2> orderings_{};  // starting on the ground, in the air
  int orderingOf_ = 0;                   // this plan's
  const Ordering& ordering() const { return orderings_[size_t(orderingOf_)]; }
  void orderPhases(Ordering& out) const;
  std::array<std::array<float, kHorizon + 1>, 2> takeOffGround_{};  // per tier, under each step's take-off
  std::array<float, kHorizon + 1> currentY_{};                      // the jump under way
  std::array<bool, kHorizon + 1> currentFalling_{};
  struct Cell {
    uint8_t lanes = 0;  // bit lane + 1: ground there
    float height = 0, lip = 0;
  };
  static constexpr float kCell = 5;
  float cell0_ = 0;
  std::vector<Cell> cells_;
  std::vector<int> incomplete_;  // cells before each without ground in every lane
  std::vector<Masks> blocked_, safe_;
  mutable std::vector<Masks> land_;
  mutable std::array<bool, kHorizon + 1> landKnown_{};
  std::array<bool, kHorizon + 1> blockedAny_{}, open_{};  // open: every state safe
  // A phase that may land in this plan, and what computeLanding reads of
  // the phase it goes on to; by the first step it can be reached at.
  struct Lander {
    int first = 0;
    int16_t phase = 0, to = 0, tier = 0, k = 0;
    float height = 0;
    bool last = false, current = false;
  };
  std::vector<Lander> landing_;
  std::array<int, kPhases> landerOf_{};  // its index in landing_ (-1: it does not land in this plan)
  mutable std::array<PhaseSet, kHorizon + 1> landPhaseKnown_{};  // phases of a row worked out on their own
  mutable std::array<float, kHorizon + 1> highest_{};            // the highest ground a runner can reach at a step
  mutable std::array<bool, kHorizon + 1> highestKnown_{};
  float highestUnder(int i) const;
  // The states a lander's phase has on the ground at step i.
  uint64_t landed(const Lander& e, int i) const;
  // Per obstacle of the plan, the lateral states its box meets, by the
  // sensors' full and ducked size; worked out when first needed.
  struct LateralMasks {
    uint64_t sides[2] = {0, 0}, front[2] = {0, 0};
    bool known = false;
  };
  std::vector<LateralMasks> lateral_;
};

}  // namespace gm::bot
