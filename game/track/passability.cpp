#include "game/track/passability.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gm::passability {

namespace {

constexpr uint64_t kGroup = (uint64_t(1) << Reach::kLateral) - 1;

constexpr uint64_t place(uint64_t g, int target) { return g << ((target + 1) * Reach::kLateral); }
constexpr uint64_t allGroups(uint64_t g) { return place(g, -1) | place(g, 0) | place(g, 1); }

// Whole-word masks over the three target groups: each group's settled bit
// (q = the target lane's own), the bits above it and the bits below it.
constexpr uint64_t settledBits() {
  uint64_t m = 0;
  for (int target = -1; target <= 1; ++target) m |= place(uint64_t(1) << (target * 10 + 10), target);
  return m;
}
constexpr uint64_t aboveBits() {
  uint64_t m = 0;
  for (int target = -1; target <= 1; ++target) m |= place(kGroup & ~((uint64_t(2) << (target * 10 + 10)) - 1), target);
  return m;
}
constexpr uint64_t kSettled = settledBits();
constexpr uint64_t kAbove = aboveBits();
constexpr uint64_t kBelow = allGroups(kGroup) & ~kSettled & ~kAbove;
constexpr uint64_t kLeftGroup = place(kGroup, -1), kMiddleGroup = place(kGroup, 0), kRightGroup = place(kGroup, 1);

// The strafe and the lane keys' targets (Reach::strafe, Reach::laneMoved) for
// one phase's states or for two phases' side by side.
template <class Word>
Word strafed(Word m) {
  return (m & kSettled) | ((m & kAbove) >> 1) | ((m & kBelow) << 1);
}
template <class Word>
Word towardLeftOf(Word m) {
  return (m & kLeftGroup) | ((m >> Reach::kLateral) & (kLeftGroup | kMiddleGroup));
}
template <class Word>
Word towardRightOf(Word m) {
  return (m & kRightGroup) | ((m << Reach::kLateral) & (kMiddleGroup | kRightGroup));
}
template <class Word>
Word laneMovedOf(Word m) {
  return towardLeftOf<Word>(m & ~kLeftGroup) | towardRightOf<Word>(m & ~kRightGroup);
}
using Pair = uint64_t __attribute__((vector_size(16)));
Pair loadPair(const uint64_t* p) {
  Pair x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
void storePair(uint64_t* p, Pair x) { std::memcpy(p, &x, sizeof x); }
// The union of the states of phases [first, end).
uint64_t unionOf(const uint64_t* m, int first, int end) {
  Pair all{0, 0};
  int v = first;
  for (; v + 2 <= end; v += 2) all |= loadPair(m + v);
  return all[0] | all[1] | (v < end ? m[v] : 0);
}

// The states without ground under them, by which of the three lanes have
// it (bit lane + 1): each strafe position stands in the nearest lane,
// halves rounded away from the middle.
constexpr std::array<uint64_t, 8> noGroundMasks() {
  std::array<uint64_t, 8> out{};
  for (unsigned lanes = 0; lanes < 8; ++lanes) {
    uint64_t none = 0;
    for (int q = -10; q <= 10; ++q) {
      const int lane = q <= -5 ? -1 : (q >= 5 ? 1 : 0);
      if (!(lanes & (1u << (lane + 1)))) none |= uint64_t(1) << (q + 10);
    }
    out[lanes] = allGroups(none);
  }
  return out;
}
constexpr std::array<uint64_t, 8> kNoGround = noGroundMasks();

}  // namespace

Reach::Reach(const RunnerShape& shape, float margin) : shape_(shape), margin_(margin) {
  jumpHeight_.push_back(0);
  for (JumpArc arc(shape_);;) {
    arc.step(shape_);
    if (arc.height < -shape_.runHeight) break;  // this step lands
    jumpHeight_.push_back(arc.height);
  }
  jumpSteps_ = int(jumpHeight_.size()) - 1;
  phases_.assign(size_t(kMaxVertical), Phase{});
  const RunnerShape& r = shape_;
  using Motion = RunnerMotion;
  auto air = [&](Motion m) { return m.inAir(r); };
  auto ground = [&](Motion m) { return m.onGround(r); };
  int placed = 0;
  auto take = [&](int count) {
    const int first = placed;
    placed += count;
    return first;
  };
  // A jump's steps from `m` (taken off a step after the key), landing at `landed`.
  auto jumpChain = [&](int first, Motion m, int landed) {
    for (int k = 1; k <= jumpSteps_; ++k) {
      m = air(m);
      Phase& p = phases_[size_t(first + k - 1)];
      const float height = jumpHeight_[size_t(k)];
      p.next = k < jumpSteps_ ? first + k : landed;
      // Coming down below the lip with no ground under it is a fall.
      p.needsGround = k >= 2 && height < jumpHeight_[size_t(k - 1)] && height < 0;
      p.inAir = true, p.height = height, p.lead = m.lead;
    }
    return m;
  };
  // A slide from `m` (the excess dying away under it); a lane key ends it
  // (the strafe is played over it). A slide's sensors are short, so its lead
  // never jumps ahead: one begun late after a landing starts as one begun on it.
  auto duckChain = [&](int first, Motion m, int after, int jumpTo) {
    for (int k = 1; k <= r.duckSteps; ++k) {
      m = ground(m);
      Phase& p = phases_[size_t(first + k - 1)];
      p.next = k < r.duckSteps ? first + k : after;
      p.jumpTo = jumpTo, p.laneTo = after, p.ducked = true, p.lead = m.lead;
    }
  };
  // The steps after a landing; a jump from them is the next tier's, a duck
  // the tier's own. After them the runner runs on as one that never jumped:
  // settled, a runner further on is the same runner a few steps later.
  auto landedChain = [&](int first, Motion m, int jumpTo, int duckTo) {
    std::vector<Motion> out;
    const int steps = std::max(r.landedSteps, 1);
    for (int k = 1; k <= steps; ++k) {
      m = ground(m);
      out.push_back(m);
      Phase& p = phases_[size_t(first + k - 1)];
      p.next = k < steps ? first + k : 0;
      p.jumpTo = jumpTo, p.duckTo = duckTo, p.canAct = true, p.lead = m.lead;
    }
    return out;
  };

  const int steps = std::max(r.landedSteps, 1);
  const int firstSize = 2 + jumpSteps_ + 2 * r.duckSteps + steps, laterSize = 1 + jumpSteps_ + steps + r.duckSteps;
  // A slide begun while strafing: the strafe goes on under it for at most two
  // lanes' worth of steps, then the slide's short end.
  constexpr int kStrafingSlide = 20;
  const int slideEnd = std::max(r.laneSlideSteps, 1), laneSlideSize = kStrafingSlide + slideEnd;
  const int tiers =
      std::clamp(r.leadTiers, 1, std::min(kMaxTiers, 1 + (kMaxVertical - firstSize - laneSlideSize) / laterSize));
  verticalCount_ = firstSize + (tiers - 1) * laterSize + laneSlideSize;
  // Where each tier's take-off will be, so a landing's jump key can lead there.
  std::vector<int> takeOffOf(static_cast<size_t>(tiers));
  takeOffOf[0] = kTakeOff;
  for (int t = 1; t < tiers; ++t) takeOffOf[size_t(t)] = firstSize + (t - 1) * laterSize;
  auto upFrom = [&](int t) { return takeOffOf[size_t(std::min(t + 1, tiers - 1))]; };

  // Tier 0: running, the take-off, the jump, a slide from running, the landing, a slide after it.
  const int run = take(1), takeOff = take(1), jump0 = take(jumpSteps_), duck0 = take(r.duckSteps);
  const int landed0 = take(steps), landedDuck0 = take(r.duckSteps);
  phases_[size_t(run)] = {};
  Phase& runPhase = phases_[size_t(run)];
  runPhase.next = run, runPhase.jumpTo = takeOff, runPhase.duckTo = duck0, runPhase.canAct = true;
  phases_[size_t(takeOff)].next = jump0;
  Motion landing = jumpChain(jump0, Motion{}, landed0);
  duckChain(duck0, Motion{}, run, takeOff);
  std::vector<Motion> after = landedChain(landed0, landing, upFrom(0), landedDuck0);
  duckChain(landedDuck0, after.front(), run, upFrom(0));
  // Later tiers: a jump taken on the landing's first step, its landing and a slide after it.
  for (int t = 1; t < tiers; ++t) {
    const int off = take(1), jump = take(jumpSteps_), landed = take(steps), duck = take(r.duckSteps);
    const Motion atTakeOff = ground(after.front());
    Phase& p = phases_[size_t(off)];
    p.next = jump, p.lead = atTakeOff.lead;
    landing = jumpChain(jump, atTakeOff, landed);
    after = landedChain(landed, landing, upFrom(t), duck);
    duckChain(duck, after.front(), run, upFrom(t));
  }
  // A slide begun from running while the strafe is still on its way: its
  // states slide on until their strafe reaches the lane, then for the short
  // end. After a landing the model offers no such slide: its lead would
  // depend on the step the strafe arrives, and an option left out is the
  // safe side.
  const int strafingSlide = take(kStrafingSlide), endingSlide = take(slideEnd);
  for (int k = 0; k < laneSlideSize; ++k) {
    Phase& p = phases_[size_t(strafingSlide + k)];
    p.next = k + 1 < laneSlideSize ? strafingSlide + k + 1 : run;
    if (k < kStrafingSlide) p.settledTo = endingSlide;
    p.jumpTo = takeOff, p.laneTo = run, p.ducked = true;
  }
  runPhase.duckOffLaneTo = strafingSlide;

  bool anyGround = false;
  const float my = margin_ * 0.3f;
  for (int v = 0; v < verticalCount_; ++v) {
    Phase& p = phases_[size_t(v)];
    // The sensors span 0 .. 10 above the character, a half of it about the
    // middle in a duck; widened by the margin's vertical share.
    const float base = shape_.runHeight + p.height;
    const float y0 = p.ducked ? base + shape_.sensorHeight / 4 : base;
    const float y1 = p.ducked ? base + shape_.sensorHeight * 3 / 4 : base + shape_.sensorHeight;
    p.sensorLow = y0 - my;
    p.sensorHigh = y1 + my;

    maxLead_ = std::max(maxLead_, p.lead);
    groundLeadOf_[size_t(v)] = -1;
    if (!p.needsGround) continue;
    if (groundLeads_.empty() || groundLeads_.back() != p.lead) groundLeads_.push_back(p.lead);
    groundLeadOf_[size_t(v)] = int16_t(groundLeads_.size() - 1);
    minGroundLead_ = anyGround ? std::min(minGroundLead_, p.lead) : p.lead;
    maxGroundLead_ = anyGround ? std::max(maxGroundLead_, p.lead) : p.lead;
    anyGround = true;
  }

  for (int v = 0; v < kMaxVertical; ++v) {
    const int lead = groundLeadOf_[size_t(v)];
    groundSlotOf_[size_t(v)] = uint16_t(v < verticalCount_ && lead >= 0 ? size_t(lead) : groundLeads_.size());
  }

  // Phases whose sensors stand alike: one box test serves them all.
  for (int v = 0; v < verticalCount_; ++v) {
    const Phase& p = phases_[size_t(v)];
    if (!sensorRuns_.empty()) {
      SensorRun& last = sensorRuns_.back();
      const Phase& q = phases_[size_t(last.first)];
      if (q.lead == p.lead && q.height == p.height && q.ducked == p.ducked) {
        last.end = v + 1;
        continue;
      }
    }
    sensorRuns_.push_back({v, v + 1});
  }
  // Kept by lead, so that the runs a box may meet are one stretch of them.
  std::stable_sort(sensorRuns_.begin(), sensorRuns_.end(), [&](const SensorRun& a, const SensorRun& b) {
    return phases_[size_t(a.first)].lead < phases_[size_t(b.first)].lead;
  });
  for (const SensorRun& run : sensorRuns_) {
    const Phase& p = phases_[size_t(run.first)];
    const float half = p.ducked ? 0.5f : 1.f;
    runLead_.push_back(p.lead);
    runLow_.push_back(p.sensorLow);
    runHigh_.push_back(p.sensorHigh);
    runSidesHalf_.push_back(r.sidesHalfAlong * half);
    runFrontHalf_.push_back(r.frontHalfAlong * half);
    runDucked_.push_back(p.ducked ? 1 : 0);
    widestSidesHalf_ = std::max(widestSidesHalf_, runSidesHalf_.back());
    widestFrontHalf_ = std::max(widestFrontHalf_, runFrontHalf_.back());
  }

  for (int bit = 0; bit < 3 * kLateral; ++bit) {
    const int q = bit % kLateral - 10;
    lateralOfBit_[size_t(bit)] = -r.laneWidth * float(q) / 10 + 0.f;
  }
  for (int ducked = 0; ducked < 2; ++ducked) {
    const float half = ducked ? 0.5f : 1.f;
    sensorSize_[size_t(ducked)] = {r.sidesHalfAlong * half, r.frontHalfAlong * half, r.sidesHalfLateral * half,
                                   r.frontHalfLateral * half};
  }

  for (int v = 0; v < verticalCount_; ++v) {
    const Phase& p = phases_[size_t(v)];
    jumpKey_[size_t(v)] = p.jumpTo >= 0 ? ~uint64_t(0) : 0;
    duckKey_[size_t(v)] = p.duckTo >= 0 ? ~uint64_t(0) : 0;
    auto slotOf = [](std::vector<int>& targets, int to) {
      if (to < 0) return uint8_t(0);
      auto it = std::find(targets.begin(), targets.end(), to);
      if (it == targets.end()) it = targets.insert(targets.end(), to);
      return uint8_t(it - targets.begin());
    };
    jumpTier_[size_t(v)] = slotOf(jumpTargets_, p.jumpTo);
    duckTier_[size_t(v)] = slotOf(duckTargets_, p.duckTo);
    if (p.duckTo >= 0) {
      duckOffLaneTargets_.resize(duckTargets_.size(), -1);
      duckOffLaneTargets_[duckTier_[size_t(v)]] = p.duckOffLaneTo;  // one per slot: its phases share both targets
    }
    const bool toNext = p.next == v + 1 && v + 1 < verticalCount_ && p.settledTo < 0;
    toNext_[size_t(v)] = toNext ? ~uint64_t(0) : 0;
    if (!toNext) elsewhere_.push_back(v);
    laneKeeps_[size_t(v)] = p.laneTo < 0 ? ~uint64_t(0) : 0;
    auto addRun = [v](std::vector<KeyRun>& runs, int slot) {
      if (!runs.empty() && runs.back().slot == slot && runs.back().end == v) ++runs.back().end;
      else runs.push_back({slot, v, v + 1});
    };
    if (p.jumpTo >= 0) addRun(jumpRuns_, jumpTier_[size_t(v)]);
    if (p.duckTo >= 0) addRun(duckRuns_, duckTier_[size_t(v)]);
    if (p.laneTo >= 0) addRun(laneRuns_, p.laneTo);
  }

  // Grows with every step (a settled runner may always keep running), so it
  // ends where a step adds nothing.
  Masks open = runningAnyLane(), next;
  openFromAnyLane_.push_back(open);
  for (;;) {
    stepFree(open, next);
    if (next == open) break;
    openFromAnyLane_.push_back(next);
    open = next;
  }
}

int Reach::jumpPhaseFor(float upward) const {
  // After k steps the upward speed is push - k x gravity x step.
  const int k = int(std::lround((shape_.jumpPush - upward) / (shape_.gravity * shape_.step)));
  return firstJumpPhase() + std::clamp(k, 1, jumpSteps_) - 1;
}

int Reach::fallingPhaseAt(float height) const {
  int k = jumpSteps_;
  // The first phase past the top that is no higher than `height`.
  for (int j = 2; j <= jumpSteps_; ++j)
    if (jumpHeight_[size_t(j)] < jumpHeight_[size_t(j - 1)] && jumpHeight_[size_t(j)] <= height) {
      k = j;
      break;
    }
  return firstJumpPhase() + k - 1;
}

int Reach::duckPhaseFor(float secondsLeft) const {
  const int left = int(std::lround(secondsLeft / shape_.step));
  return firstDuckPhase() + std::clamp(shape_.duckSteps - left, 1, shape_.duckSteps) - 1;
}

Reach::Masks Reach::none() {
  Masks m;
  m.fill(0);
  return m;
}

Reach::Masks Reach::runningAnyLane() {
  Masks m = none();
  for (int lane = -1; lane <= 1; ++lane) m[0] |= uint64_t(1) << bitOf(lane * 10, lane);
  return m;
}

Reach::Masks Reach::single(const State& s) {
  Masks m = none();
  m[size_t(s.vertical)] = uint64_t(1) << bitOf(s.q, s.target);
  return m;
}

bool Reach::empty(const Masks& m) {
  return std::all_of(m.begin(), m.end(), [](uint64_t v) { return v == 0; });
}

uint64_t Reach::strafe(uint64_t m) { return strafed(m); }

uint64_t Reach::towardLeft(uint64_t m) { return towardLeftOf(m); }

uint64_t Reach::towardRight(uint64_t m) { return towardRightOf(m); }

uint64_t Reach::laneMoved(uint64_t m) { return laneMovedOf(m); }

template <bool withBlock>
void Reach::step(const Masks& from, const Masks& block, Masks& to) const {
  // Every phase passes its states on, arranged so that the common case (a
  // phase passes them to the next one up) is one pass over the array the
  // compiler can do several phases at a time; the few phases that go
  // elsewhere, the lane keys that end a duck and the jump and duck keys
  // (into their tiers) are added after it. The strafe of a union is the
  // union of the strafes, so a key's states are gathered first and strafed
  // once. A blocked state is left out of every part of a union as it is
  // written, which leaves it out of the union.
  auto open = [&](size_t v) { return withBlock ? ~block[v] : ~uint64_t(0); };
  auto onwards = [&](size_t v) {
    const uint64_t m = from[v];
    return strafe(m | (laneMoved(m) & laneKeeps_[v])) & toNext_[v] & open(v + 1);
  };
  const size_t n = size_t(verticalCount_);
  to[0] = 0;
  // Most phases are empty in most steps (two thirds of each run of four, on
  // the generator's tracks), and an empty run passes nothing on.
  constexpr size_t kRun = 4;
  size_t first = 0;
  for (; first + kRun < n; first += kRun) {
    const uint64_t* m = from.data() + first;
    uint64_t* out = to.data() + first + 1;
    if ((m[0] | m[1] | m[2] | m[3]) == 0) {
      std::fill(out, out + kRun, 0);
      continue;
    }
    for (size_t k = 0; k < kRun; k += 2) {
      const Pair x = loadPair(m + k);
      Pair y = strafed(x | (laneMovedOf(x) & loadPair(laneKeeps_.data() + first + k))) & loadPair(toNext_.data() + first + k);
      if (withBlock) y &= ~loadPair(block.data() + first + k + 1);
      storePair(out + k, y);
    }
  }
  for (; first + 1 < n; ++first) to[first + 1] = onwards(first);
  std::fill(to.begin() + std::ptrdiff_t(n), to.end(), 0);
  for (int v : elsewhere_) {
    const uint64_t m = from[size_t(v)];
    const Phase& p = phases_[size_t(v)];
    if (p.settledTo >= 0) {
      // A slide begun while strafing: the states whose strafe has arrived
      // go to its short end (lane keys end it, as they do every slide).
      to[size_t(p.next)] |= strafe(m & ~kSettled) & open(size_t(p.next));
      to[size_t(p.settledTo)] |= m & kSettled & open(size_t(p.settledTo));
      continue;
    }
    to[size_t(p.next)] |= strafe(m | (laneMoved(m) & laneKeeps_[size_t(v)])) & open(size_t(p.next));
  }
  for (const KeyRun& r : laneRuns_) to[size_t(r.slot)] |= strafe(laneMoved(unionOf(from.data(), r.first, r.end))) & open(size_t(r.slot));
  std::array<uint64_t, kMaxTiers + 2> takeOff{}, duck{};
  auto gather = [&](const std::vector<KeyRun>& runs, std::array<uint64_t, kMaxTiers + 2>& into) {
    for (const KeyRun& r : runs) into[size_t(r.slot)] |= unionOf(from.data(), r.first, r.end);
  };
  gather(jumpRuns_, takeOff);
  gather(duckRuns_, duck);
  for (size_t k = 0; k < jumpTargets_.size(); ++k) {
    const size_t into = size_t(jumpTargets_[k]);
    to[into] |= strafe(takeOff[k]) & open(into);
  }
  for (size_t k = 0; k < duckTargets_.size(); ++k) {
    const size_t into = size_t(duckTargets_[k]);
    to[into] |= duck[k] & kSettled & open(into);
    if (const int off = duckOffLaneTargets_[k]; off >= 0) to[size_t(off)] |= strafe(duck[k] & ~kSettled) & open(size_t(off));
  }
}

void Reach::stepAll(const Masks& from, const Masks& block, Masks& to) const { step<true>(from, block, to); }

void Reach::stepOne(const State& s, Action a, const Masks& block, Masks& to) const {
  to = none();
  const uint64_t m = single(s)[size_t(s.vertical)];
  const Phase& p = phases_[size_t(s.vertical)];
  int into = p.settledTo >= 0 && (m & kSettled) ? p.settledTo : p.next;
  uint64_t moved = m;
  switch (a) {
    case Action::Left: moved = towardLeft(m); break;
    case Action::Right: moved = towardRight(m); break;
    case Action::Jump:
      if (p.jumpTo >= 0) into = p.jumpTo;
      break;
    case Action::Duck:
      if (p.duckTo >= 0 && (m & kSettled)) into = p.duckTo;
      else if (p.duckTo >= 0 && p.duckOffLaneTo >= 0) into = p.duckOffLaneTo;
      break;
    case Action::None: break;
  }
  if (moved != m && p.laneTo >= 0) into = p.laneTo;
  to[size_t(into)] = strafe(moved) & ~block[size_t(into)];
}

void Reach::blocked(Course& course, float along, Masks& out, float frontAlong, float frontLateral) const {
  size_t firstBox = 0;
  blocked(course, along, out, frontAlong, frontLateral, firstBox);
}

void Reach::blocked(Course& course, float along, Masks& out, float frontAlong, float frontLateral,
                    size_t& firstBox) const {
  out = none();
  const RunnerShape& r = shape_;
  const float m = margin_;
  const float ahead = reachAhead(along, frontAlong), behind = reachBehind(along);
  const std::vector<Box>& boxes = course.boxes();
  while (firstBox < boxes.size() && boxes[firstBox].a1 < behind) ++firstBox;
  const size_t runs = sensorRuns_.size();
  std::array<uint32_t, kMaxVertical> hits;  // by run: bit 0 the sides sensor, bit 1 the front one
  for (size_t i = firstBox; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    if (b.a0 > ahead) break;
    if (b.a1 < behind) continue;
    // Every run at once, branch-free: the box's height against the sensors'
    // span, its along extent against each sensor's (as alongHits in blocksState).
    const float lo = b.a0 - m, hi = b.a1 + m;
    // Only the runs whose widest sensors reach the box along can be hit: the
    // runs are kept by lead, and both tests move one way with the lead, so
    // they are a stretch found by halving (with the same arithmetic as the
    // tests, a sensor no wider than the widest reaches no further).
    const float* leads = runLead_.data();
    const size_t from = size_t(std::partition_point(leads, leads + runs, [&](float lead) {
                                 const float at = along + lead, front = at + frontAlong;
                                 return !(lo <= at + widestSidesHalf_ || lo <= front + widestFrontHalf_);
                               }) - leads);
    const size_t to = size_t(std::partition_point(leads + from, leads + runs, [&](float lead) {
                               const float at = along + lead, front = at + frontAlong;
                               return hi >= at - widestSidesHalf_ || hi >= front - widestFrontHalf_;
                             }) - leads);
    uint32_t any = 0;
    for (size_t k = from; k < to; ++k) {
      const float at = along + runLead_[k], front = at + frontAlong;
      const uint32_t height = uint32_t(b.y1 >= runLow_[k]) & uint32_t(b.y0 <= runHigh_[k]);
      const uint32_t sides = uint32_t(lo <= at + runSidesHalf_[k]) & uint32_t(hi >= at - runSidesHalf_[k]);
      const uint32_t inFront = uint32_t(lo <= front + runFrontHalf_[k]) & uint32_t(hi >= front - runFrontHalf_[k]);
      hits[k] = height * (sides | inFront << 1);
      any |= hits[k];
    }
    if (!any) continue;
    // The sensors' lateral reach, by size (full, ducked) and sensor: the same
    // in every phase, so worked out once a box, when first needed.
    std::array<uint64_t, 4> masks;
    uint8_t known = 0;
    auto sensorMask = [&](int k, float hl, float offset) {
      if (!(known & (1u << k)))
        masks[size_t(k)] = lateralOverlap(b.l0, b.l1, hl, offset, r.laneWidth, m), known = uint8_t(known | (1u << k));
      return masks[size_t(k)];
    };
    for (size_t k = from; k < to; ++k) {
      if (!hits[k]) continue;
      const int size = runDucked_[k];
      const float half = size ? 0.5f : 1.f;
      uint64_t g = 0;
      if (hits[k] & 1) g |= sensorMask(size, r.sidesHalfLateral * half, 0);
      if (hits[k] & 2) g |= sensorMask(2 + size, r.frontHalfLateral * half, frontLateral);
      if (!g) continue;
      const SensorRun& run = sensorRuns_[k];
      for (int v = run.first; v < run.end; ++v) out[size_t(v)] |= allGroups(g);
    }
  }
  // Open ground everywhere the phases stand: nothing to ask.
  if (!course.groundEverywhere(along + minGroundLead_, along + maxGroundLead_)) blockedByGround(course, along, out);
}

float Reach::reachAhead(float along, float frontAlong) const {
  return along + maxLead_ + std::max(frontAlong, 0.f) + shape_.frontHalfAlong + margin_;
}

float Reach::reachBehind(float along) const { return along - shape_.sidesHalfAlong - margin_; }

bool Reach::boxesNear(const Course& course, float along, float frontAlong, size_t& firstBox) const {
  const float ahead = reachAhead(along, frontAlong), behind = reachBehind(along);
  const std::vector<Box>& boxes = course.boxes();
  while (firstBox < boxes.size() && boxes[firstBox].a1 < behind) ++firstBox;
  for (size_t i = firstBox; i < boxes.size() && boxes[i].a0 <= ahead; ++i)
    if (boxes[i].a1 >= behind) return true;
  return false;
}

bool Reach::blockedByGround(Course& course, float along, Masks& out) const {
  std::array<uint8_t, kMaxVertical + 1> lanes;
  const size_t count = groundLeads_.size();
  course.groundAt(along, groundLeads_.data(), count, lanes.data());
  if (std::all_of(lanes.begin(), lanes.begin() + std::ptrdiff_t(count), [](uint8_t l) { return l == 7; })) return false;
  lanes[count] = 7;  // the phases in the air
  for (int v = 0; v < verticalCount_; ++v) out[size_t(v)] |= kNoGround[lanes[groundSlotOf_[size_t(v)]]];
  return true;
}

void Course::groundAt(float along, const float* leads, size_t count, uint8_t* answers) {
  for (size_t i = 0; i < count; ++i) {
    const float at = along + leads[i];
    const bool left = ground(at, -1), middle = ground(at, 0), right = ground(at, 1);
    answers[i] = uint8_t(left | middle << 1 | right << 2);
  }
}

void Course::learnGround(float along, const float* leads, size_t count) {
  std::array<uint8_t, 64> answers;
  for (size_t i = 0; i < count; i += answers.size()) groundAt(along, leads + i, std::min(answers.size(), count - i), answers.data());
}

namespace {

// Where two box lists sorted by a0 may first differ: no box of either
// before it is missing from the other.
float firstChange(const std::vector<Box>& a, const std::vector<Box>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i].a0 != b[i].a0 || a[i].a1 != b[i].a1 || a[i].l0 != b[i].l0 || a[i].l1 != b[i].l1 || a[i].y0 != b[i].y0 ||
        a[i].y1 != b[i].y1)
      return std::min(a[i].a0, b[i].a0);
  if (a.size() > n) return a[n].a0;
  if (b.size() > n) return b[n].a0;
  return INFINITY;
}

}  // namespace

// Steps a set of states along a course. Runs of steps that nothing blocks
// are only counted, and stepped when a blocked step needs the states they
// lead to (a walk that ends on open track never steps them): a non-empty set
// stays non-empty where nothing blocks. The course is asked about exactly
// the steps and in the order a step-by-step walk asks, so a course that
// learns its ground as it is asked learns the same.
class Walk {
 public:
  Walk(const Reach& reach, Course& course, Reach::Masks& states, float speed, WalkMemo* memo)
      : reach_(reach), course_(course), states_(states), advance_(speed * reach.stepSeconds()), memo_(memo) {}

  // From `along` (after `step` steps) to `along1`: the along of the step
  // where no state is left, or -1. `openSteps` >= 0: the states are the open
  // walk from any lane of so many steps.
  float run(float along, float along1, int step, int openSteps, bool keepStates) {
    openSteps_ = openSteps;
    if (memo_ && memo_->markCount_ == 0) mark(step, along);
    const float frontAlong = reach_.shape_.frontAhead;
    bool lastBlocked = true;  // a mark is kept where each blocked run begins
    while (along < along1) {
      const float before = along;
      along += advance_;
      ++step;
      const bool boxes = reach_.boxesNear(course_, along, frontAlong, firstBox_);
      bool blocks = boxes;
      if (!boxes && !course_.groundEverywhere(along + reach_.minGroundLead_, along + reach_.maxGroundLead_)) {
        block_ = Reach::none();
        blocks = reach_.blockedByGround(course_, along, block_);
      }
      if (!blocks) {
        ++pending_;
        lastBlocked = false;
        continue;
      }
      settle();
      if (!lastBlocked) mark(step - 1, before);
      lastBlocked = true;
      openSteps_ = -1;
      if (boxes) reach_.blocked(course_, along, block_, frontAlong, 0, firstBox_);
      reach_.stepAll(states_, block_, next_);
      states_ = next_;
      if (Reach::empty(states_)) return along;
    }
    if (keepStates) settle();
    return -1;
  }

  static bool fromAnyLane(const Reach& reach, Course& course, float along0, float along1, float speed, WalkMemo* memo) {
    Reach::Masks states = Reach::runningAnyLane();
    float along = along0;
    int step = 0, openSteps = 0;
    if (memo && memo->valid_ && memo->along0_ == along0 && memo->along1_ == along1 && memo->speed_ == speed &&
        memo->markCount_ > 0) {
      // The same walk again: from the last mark that no changed box reaches.
      const float change = firstChange(memo->boxes_, course.boxes());
      size_t use = 0;
      while (use + 1 < memo->markCount_ &&
             reach.reachAhead(memo->marks_[use + 1].along, reach.shape_.frontAhead) < change)
        ++use;
      const WalkMemo::Mark& m = memo->marks_[use];
      states = m.states;
      along = m.along;
      step = m.step;
      openSteps = m.openSteps;
      memo->markCount_ = use + 1;
    } else if (memo) {
      memo->valid_ = true;
      memo->along0_ = along0, memo->along1_ = along1, memo->speed_ = speed;
      memo->markCount_ = 0;
    }
    if (memo) memo->boxes_ = course.boxes();
    Walk walk(reach, course, states, speed, memo);
    return walk.run(along, along1, step, openSteps, false) < 0;
  }

  void mark(int step, float along) {
    if (!memo_) return;
    if (memo_->markCount_ == memo_->marks_.size()) memo_->marks_.emplace_back();
    WalkMemo::Mark& m = memo_->marks_[memo_->markCount_++];
    m.step = step;
    m.along = along;
    m.openSteps = openSteps_;
    m.states = states_;
  }

 private:
  // Brings the states up to date over the open steps counted.
  void settle() {
    if (!pending_) return;
    if (openSteps_ >= 0) {
      openSteps_ += pending_;
      pending_ = 0;
      const std::vector<Reach::Masks>& open = reach_.openFromAnyLane_;
      states_ = open[std::min(size_t(openSteps_), open.size() - 1)];
      return;
    }
    for (; pending_ > 0; --pending_) {
      reach_.stepFree(states_, next_);
      if (next_ == states_) break;  // nothing more to gain on open track
      states_ = next_;
    }
    pending_ = 0;
  }

  const Reach& reach_;
  Course& course_;
  Reach::Masks& states_;
  const float advance_;
  WalkMemo* memo_;
  Reach::Masks block_, next_;
  size_t firstBox_ = 0;
  int pending_ = 0;
  int openSteps_ = -1;
};


float firstDeadEnd(const Reach& reach, Course& course, Reach::Masks& states, float along0, float along1, float speed) {
  if (Reach::empty(states)) {
    // Nothing to walk: the first step's look at the course finds no one.
    if (!(along0 < along1)) return -1;
    Reach::Masks block;
    const float along = along0 + speed * reach.stepSeconds();
    reach.blocked(course, along, block);
    return along;
  }
  Walk walk(reach, course, states, speed, nullptr);
  return walk.run(along0, along1, 0, states == Reach::runningAnyLane() ? 0 : -1, true);
}

bool Reach::blocksState(const Course& course, float along, int v, int bit, size_t firstBox, uint8_t lanes) const {
  // blocked()'s tests for the one state, with the same arithmetic
  // (lateralOverlap's for its strafe position alone).
  if (groundLeadOf_[size_t(v)] >= 0 && (kNoGround[lanes] >> bit & 1)) return true;
  const RunnerShape& r = shape_;
  const float m = margin_;
  const Phase& p = phases_[size_t(v)];
  const float ahead = reachAhead(along, r.frontAhead), behind = reachBehind(along);
  const float at = along + p.lead;
  const SensorSize& size = sensorSize_[p.ducked ? 1 : 0];
  const float sidesHalf = size.sidesHalf, frontHalf = size.frontHalf, sidesWide = size.sidesWide, frontWide = size.frontWide;
  const float l = lateralOfBit_[size_t(bit)];
  auto alongHits = [&](const Box& b, float centre, float ha) { return b.a0 - m <= centre + ha && b.a1 + m >= centre - ha; };
  auto lateralHits = [&](const Box& b, float hw) { return b.l0 - m <= l + hw && b.l1 + m >= l - hw; };
  const std::vector<Box>& boxes = course.boxes();
  const float front = at + r.frontAhead;
  for (size_t i = firstBox; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    if (b.a0 > ahead) break;
    // Beyond both of this state's sensors, as is every box after it (the
    // first halves of the along tests below, which only grow with a0).
    if (b.a0 - m > at + sidesHalf && b.a0 - m > front + frontHalf) break;
    if (b.a1 < behind) continue;
    if (!(b.y1 >= p.sensorLow && b.y0 <= p.sensorHigh)) continue;
    if (alongHits(b, at, sidesHalf) && lateralHits(b, sidesWide)) return true;
    if (alongHits(b, front, frontHalf) && lateralHits(b, frontWide)) return true;
  }
  return false;
}

// A search for one runner's way through, depth first, state by state: each
// state tries carrying on first, then a jump, a duck and the lane keys, and
// a state met before at the same step is not tried again. Any state it
// reaches is one the walk of every state has there too, so a way found is
// the walk's answer; and each step's ground is asked about when a state is
// first alive on the step before it, which is when the walk asks, so the
// course learns the same in the same order (whatever order the states are
// tried in: a step is first asked about once a state is alive on the step
// before it, one step deeper each time). Searched to the end without a way,
// it has met every state the walk would: no way is the walk's answer too.
// Stuck long short of the end, or past its budget, it tries to prove the
// stretch a dead end (below). Where the proof fails it looks once more, for
// a way that changes lane only on the ground; failing that, or past its
// budget, it gives up and the walk decides.
class OneWay {
 public:
  enum class Answer { Through, NoWay, GaveUp };

  OneWay(const Reach& reach, Course& course, WalkMemo::SearchRoom& room) : reach_(reach), course_(course), room_(room) {}
  static WalkMemo::SearchRoom& roomOf(WalkMemo& memo) { return memo.room_; }

  Answer search(float along0, float along1, float speed, int budget) {
    // The walk's steps, with its arithmetic.
    room_.along.clear();
    const float advance = speed * reach_.stepSeconds();
    for (float along = along0;;) {
      room_.along.push_back(along);
      if (!(along < along1)) break;
      along += advance;
    }
    steps_ = int(room_.along.size()) - 1;
    if (steps_ == 0) return Answer::Through;
    const size_t leads = reach_.groundLeads_.size();
    room_.firstBox.assign(size_t(steps_) + 1, 0);
    room_.near.assign(size_t(steps_) + 1, 0);
    room_.allGround.assign(size_t(steps_) + 1, 1);
    if (room_.ground.size() < (size_t(steps_) + 1) * leads) room_.ground.resize((size_t(steps_) + 1) * leads);
    learned_ = 0;
    learn(1);
    const Try first = wayFrom<false>(budget);
    if (first != Try::Stalled) return first == Try::Through ? Answer::Through : (first == Try::Dead ? Answer::NoWay : Answer::GaveUp);
    // Stalled, and no dead end shown: on the generator's tracks mostly a
    // stretch with a way that the search buried itself looking for, trying
    // lane keys in the air over every step of some jump and every strafe
    // position they lead to. A way that changes lane only on the ground is
    // found in a few hundred states where there is one. Going on with every
    // action after that, on the generator's tracks, found no more ways and
    // cost more than leaving the answer to the walk.
    const int stalledAt = deepest_;
    if (wayFrom<true>(budget) == Try::Through) return Answer::Through;
    // Its states are the runner's own too: where they got further than the
    // first try's, the ground up to there is known and a proof from there
    // may show what the first could not.
    return deepest_ > stalledAt && deadAnyway() ? Answer::NoWay : Answer::GaveUp;
  }

 private:
  // How one try of the search ended: a way, the stretch shown dead, or
  // neither (out of budget, or stalled where the proof failed; when only
  // lanes on the ground were tried, also having tried them all).
  enum class Try { Through, Dead, OutOfBudget, Stalled };
  // The search proper, depth first from each lane, within `budget` states;
  // `groundLanesOnly`: no lane keys in the air, and no proofs.
  template <bool groundLanesOnly>
  Try wayFrom(int budget) {
    openSeen();
    room_.path.clear();
    deepest_ = 0;
    sinceDeeper_ = 0;
    constexpr bool proofs = !groundLanesOnly;
    int nodes = 0;
    // Middle lane first: it has a way to either side.
    for (int lane : {0, -1, 1}) {
      const int bit = Reach::bitOf(lane * 10, lane);
      seen(0, 0, bit);
      room_.path.push_back({0, 0, int8_t(bit), 0});
      while (!room_.path.empty()) {
        WalkMemo::SearchRoom::Node& n = room_.path.back();
        if (n.step == steps_) return Try::Through;
        if (n.tried == kActions) {
          room_.path.pop_back();
          continue;
        }
        const Action a = kOrder[n.tried++];
        if constexpr (groundLanesOnly)
          if ((a == Action::Left || a == Action::Right) && reach_.airborne(n.vertical)) continue;
        int into = 0, bit = 0;
        if (!follow(n.vertical, n.bit, a, into, bit)) continue;
        const int step = n.step + 1;
        if (seen(step, into, bit)) continue;
        // The table would crowd.
        if (keys_ > kSeenSlots / 2) return proofs && deadAnyway() ? Try::Dead : Try::OutOfBudget;
        const size_t at = size_t(step);
        if (room_.near[at] || !room_.allGround[at]) {
          const uint8_t lanes = room_.allGround[at] ? 7 : groundLanes(step, into);
          if (reach_.blocksState(course_, room_.along[at], into, bit, room_.firstBox[at], lanes)) continue;
        }
        if (++nodes > budget) return proofs && deadAnyway() ? Try::Dead : Try::OutOfBudget;
        if (step > deepest_) {
          deepest_ = step, sinceDeeper_ = 0;
        } else if (++sinceDeeper_ == kStall && proofs) {
          // Long without getting deeper: most likely a stretch with no way at
          // all, which the proof shows for far less than the rest of the budget.
          return deadAnyway() ? Try::Dead : Try::Stalled;
        }
        room_.path.push_back({step, int16_t(into), int8_t(bit), 0});
        if (step < steps_) learn(step + 1);
      }
    }
    return proofs ? Try::Dead : Try::Stalled;
  }

  // A search that stalls or gives up has mostly met a stretch with no way at all,
  // which the walk of every state shows only after stepping all of it. The
  // states of a walk are always among those an open track allows, so a walk
  // from all of those, begun a little before the deepest step the search
  // reached, that still dies shows that the walk from any lane dies too, no
  // later. It is walked only where the ground it looks at is known already
  // (the search learned the steps up to its deepest, as the walk would), so
  // that it puts no question the walk might not have put.
  // From a jump and a little more before (what came before it matters
  // little: from much less the proof mostly fails), to where a way the search
  // missed would have shown by then.
  static constexpr int kProofBefore = 40, kProofAfter = 30;
  // States tried without getting deeper before the proof is tried.
  static constexpr int kStall = 250;
  bool deadAnyway() {
    const int from = std::max(0, deepest_ - kProofBefore);
    Reach::Masks* states = &proofStates_;
    Reach::Masks* next = &proofNext_;
    *states = reach_.openFromAnyLane_.back();
    size_t firstBox = room_.firstBox[size_t(from)];
    for (int step = from + 1; step <= std::min(steps_, deepest_ + kProofAfter); ++step) {
      const float along = room_.along[size_t(step)];
      if (step > learned_ && !course_.groundKnown(along + reach_.minGroundLead_, along + reach_.maxGroundLead_))
        return false;
      reach_.blocked(course_, along, proofBlock_, reach_.shape_.frontAhead, 0, firstBox);
      reach_.stepAll(*states, proofBlock_, *next);
      std::swap(states, next);
      if (Reach::empty(*states)) return true;
    }
    return false;
  }

  static constexpr int kActions = 5;
  static constexpr Action kOrder[kActions] = {Action::None, Action::Jump, Action::Duck, Action::Left, Action::Right};

  // Where one state goes under one action, as stepOne steps it; false when
  // the action does what carrying on does.
  bool follow(int vertical, int bit, Action a, int& into, int& to) const {
    const Reach::Phase& p = reach_.phases_[size_t(vertical)];
    const uint64_t m = uint64_t(1) << bit;
    uint64_t moved = m;
    into = p.settledTo >= 0 && (m & kSettled) ? p.settledTo : p.next;
    switch (a) {
      case Action::None: break;
      case Action::Jump:
        if (p.jumpTo < 0) return false;
        into = p.jumpTo;
        break;
      case Action::Duck:
        if (p.duckTo < 0) return false;
        if (m & kSettled) into = p.duckTo;
        else if (p.duckOffLaneTo >= 0) into = p.duckOffLaneTo;
        else return false;
        break;
      case Action::Left:
      case Action::Right:
        moved = a == Action::Left ? Reach::towardLeft(m) : Reach::towardRight(m);
        if (moved == m) return false;
        if (p.laneTo >= 0) into = p.laneTo;
        break;
    }
    to = __builtin_ctzll(Reach::strafe(moved));
    return true;
  }

  // The walk's questions for a step: where its boxes start and whether any
  // is near, and the ground under its leads unless all of it is known open.
  void learn(int step) {
    if (step <= learned_) return;
    learned_ = step;
    const size_t at = size_t(step);
    const float along = room_.along[at];
    size_t firstBox = room_.firstBox[at - 1];
    room_.near[at] = reach_.boxesNear(course_, along, reach_.shape_.frontAhead, firstBox);
    room_.firstBox[at] = uint32_t(firstBox);
    const float from = along + reach_.minGroundLead_, to = along + reach_.maxGroundLead_;
    if (course_.groundEverywhere(from, to)) return;
    const size_t leads = reach_.groundLeads_.size();
    uint8_t* lanes = room_.ground.data() + at * leads;
    room_.allGround[at] = 0;
    // Only the leads the search stands on are asked for answers, once the
    // step's questions have been put.
    if (!course_.groundKnown(from, to)) course_.learnGround(along, reach_.groundLeads_.data(), leads);
    std::fill(lanes, lanes + leads, kUnasked);
  }

  static constexpr uint8_t kUnasked = 0xFF;
  uint8_t groundLanes(int step, int vertical) {
    const int lead = reach_.groundLeadOf_[size_t(vertical)];
    if (lead < 0) return 7;
    uint8_t& lanes = room_.ground[size_t(step) * reach_.groundLeads_.size() + size_t(lead)];
    if (lanes == kUnasked) course_.groundAt(room_.along[size_t(step)], &reach_.groundLeads_[size_t(lead)], 1, &lanes);
    return lanes;
  }

  // The states met, by step and phase, in an open-addressed table whose
  // entries are cleared by moving the stamp on.
  static constexpr size_t kSeenSlots = WalkMemo::SearchRoom::kSeenSlots;
  void openSeen() {
    room_.makeSeenTable();
    if (++room_.stamp == 0) {
      std::fill(room_.seenStamp.begin(), room_.seenStamp.end(), 0);
      room_.stamp = 1;
    }
    keys_ = 0;
  }
  // Marks the state met; true when it was already.
  bool seen(int step, int vertical, int bit) {
    const uint32_t key = uint32_t(step) * uint32_t(Reach::kMaxVertical) + uint32_t(vertical);
    size_t slot = (key * 2654435761u) & (kSeenSlots - 1);
    for (;; slot = (slot + 1) & (kSeenSlots - 1)) {
      if (room_.seenStamp[slot] != room_.stamp) {
        room_.seenStamp[slot] = room_.stamp;
        room_.seenKey[slot] = key;
        ++keys_;
        room_.seenBits[slot] = uint64_t(1) << bit;
        return false;
      }
      if (room_.seenKey[slot] == key) {
        const uint64_t b = uint64_t(1) << bit;
        const bool was = room_.seenBits[slot] & b;
        room_.seenBits[slot] |= b;
        return was;
      }
    }
  }

  const Reach& reach_;
  Course& course_;
  WalkMemo::SearchRoom& room_;
  int steps_ = 0;
  int learned_ = 0;
  int deepest_ = 0;  // the deepest step a state of the search is alive on
  int sinceDeeper_ = 0;  // states tried since the search got deeper
  size_t keys_ = 0;
  Reach::Masks proofStates_, proofBlock_, proofNext_;
};

void WalkMemo::reserve(size_t steps, size_t boxes) {
  // A mark is kept where each blocked run of steps begins, and one at the start.
  marks_.reserve(steps / 2 + 2);
  boxes_.reserve(boxes);
  const size_t rows = steps + 1;
  room_.along.reserve(rows);
  room_.firstBox.reserve(rows);
  room_.near.reserve(rows);
  room_.allGround.reserve(rows);
  room_.ground.reserve(rows * size_t(Reach::kMaxVertical));  // a ground lead per phase at most
  room_.path.reserve(rows);  // the search's path has one node per step
  room_.makeSeenTable();
}

void WalkMemo::SearchRoom::makeSeenTable() {
  if (seenKey.size() == kSeenSlots) return;
  seenKey.assign(kSeenSlots, 0);
  seenStamp.assign(kSeenSlots, 0);
  seenBits.assign(kSeenSlots, 0);
  stamp = 0;
}

bool getsThroughFromAnyLane(const Reach& reach, Course& course, float along0, float along1, float speed,
                            WalkMemo* memo, int searchNodes) {
  if (searchNodes > 0) {
    WalkMemo::SearchRoom local;
    OneWay one(reach, course, memo ? OneWay::roomOf(*memo) : local);
    const OneWay::Answer a = one.search(along0, along1, speed, searchNodes);
    if (a != OneWay::Answer::GaveUp) return a == OneWay::Answer::Through;
  }
  return Walk::fromAnyLane(reach, course, along0, along1, speed, memo);
}

}  // namespace gm::passability
