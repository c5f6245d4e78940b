#include "platform/headless/bot_planner.h"

#include <algorithm>
#include <cmath>

namespace gm::bot {

namespace {

// Lateral bits: three groups of 21 (one per target lane), q + 10 within each.
constexpr int kLateral = 21;
constexpr uint64_t kGroupMinus = (uint64_t(1) << kLateral) - 1;
constexpr uint64_t kGroupZero = kGroupMinus << kLateral;
constexpr uint64_t kGroupPlus = kGroupMinus << (2 * kLateral);
constexpr uint64_t kAll = kGroupMinus | kGroupZero | kGroupPlus;

constexpr uint64_t bitOf(int q, int target) { return uint64_t(1) << ((target + 1) * kLateral + q + 10); }

// The bit each group's strafe settles on, and those above and below it.
constexpr uint64_t kSettled = bitOf(-10, -1) | bitOf(0, 0) | bitOf(10, 1);
constexpr uint64_t kAbove = (kGroupMinus & ~bitOf(-10, -1)) | (kGroupZero & ~((bitOf(0, 0) << 1) - 1));
constexpr uint64_t kBelow = (kGroupZero & (bitOf(0, 0) - 1)) | (kGroupPlus & (bitOf(10, 1) - 1));

// Every state one tenth of a lane toward its target.
uint64_t strafe(uint64_t m) { return (m & kSettled) | ((m & kAbove) >> 1) | ((m & kBelow) << 1); }
uint64_t beforeStrafe(uint64_t y) { return (y & kSettled) | ((y << 1) & kAbove) | ((y >> 1) & kBelow); }
// A lane key: every state's target one lane over (none beyond the outer lanes).
uint64_t towardLeft(uint64_t m) { return (m & kGroupMinus) | ((m & (kGroupZero | kGroupPlus)) >> kLateral); }
uint64_t towardRight(uint64_t m) { return (m & kGroupPlus) | ((m & (kGroupZero | kGroupMinus)) << kLateral); }
uint64_t beforeLeft(uint64_t y) { return (y & kGroupMinus) | ((y & (kGroupMinus | kGroupZero)) << kLateral); }
uint64_t beforeRight(uint64_t y) { return (y & kGroupPlus) | ((y & (kGroupPlus | kGroupZero)) >> kLateral); }

constexpr uint64_t allGroups(uint64_t g) { return g | (g << kLateral) | (g << (2 * kLateral)); }

// The states one tenth of a lane short of their target: a strafe brings them there.
constexpr uint64_t kArriving = ((kAbove | kBelow) & ((kSettled << 1) | (kSettled >> 1)));

// For each set of lanes with ground (bit lane + 1), the states whose nearest
// lane (halves rounded away from the middle) has none.
constexpr std::array<uint64_t, 8> kWithoutGround = [] {
  std::array<uint64_t, 8> table{};
  for (int lanes = 0; lanes < 7; ++lanes) {
    uint64_t g = 0;
    for (int q = -10; q <= 10; ++q) {
      const int lane = q <= -5 ? -1 : (q >= 5 ? 1 : 0);
      if (!(lanes & (1 << (lane + 1)))) g |= uint64_t(1) << (q + 10);
    }
    table[size_t(lanes)] = allGroups(g);
  }
  return table;
}();
uint64_t withoutGround(uint8_t lanes) { return kWithoutGround[lanes & 7]; }

}  // namespace

Planner::Planner(const passability::RunnerShape& shape, float margin) : shape_(shape), margin_(margin) {
  buildPhases();
  linkPhases();
  for (int inAir = 0; inAir < 2; ++inAir) {
    firstStep_[kCurrentJump] = inAir ? 0 : kHorizon + 1;
    orderPhases(orderings_[size_t(inAir)]);
  }
  blocked_.resize(kHorizon + 1);
  land_.resize(kHorizon + 1);
  Masks allSafe;
  allSafe.fill(kAll);
  safe_.assign(kHorizon + 1, allSafe);
}

void Planner::buildPhases() {
  const passability::RunnerShape& r = shape_;
  int placedCount = 2;  // running and the first take-off come first
  auto take = [&](int count) {
    const int first = placedCount;
    placedCount += count;
    return first;
  };
  jump0_ = take(kJumpSteps);
  duck0_ = take(kDuckSteps);
  landed0_ = take(kLandedSteps);
  landedDuck0_ = take(kDuckSteps);
  takeOffAgain_ = take(1);
  jumpAgain0_ = take(kJumpSteps);
  landedAgain0_ = take(kLandedAgainSteps);
  landedDuckAgain0_ = take(kDuckSteps);
  takeOffOf_ = {kTakeOff, takeOffAgain_};

  // The jump as the controller steps it, on past where level ground would
  // end it: the ground decides where it lands.
  std::vector<float> heights;
  passability::JumpArc arc(r);
  flatJumpSteps_ = 0;
  for (int k = 1; k <= kJumpSteps; ++k) {
    arc.step(r);
    if (arc.height >= -r.runHeight) flatJumpSteps_ = k;
    heights.push_back(arc.height);
  }
  const int J = flatJumpSteps_;
  // Fixed leads, for plans that cannot have worked the tables out (a
  // history longer than the plan): as from settled running.
  using Motion = passability::RunnerMotion;
  auto air = [&](Motion m) { return m.inAir(r); };
  auto ground = [&](Motion m) { return m.onGround(r); };
  auto jumpChain = [&](int first, int tier, Motion m, int landTo, LeadFrom from, int offset0) {
    for (int k = 1; k <= kJumpSteps; ++k) {
      m = air(m);
      Phase& p = phases_[size_t(first + k - 1)];
      p = Phase{};
      p.next = k < kJumpSteps ? first + k : first + k - 1;
      p.landTo = landTo;
      p.inAir = true;
      p.k = k;
      p.tier = tier;
      p.height = heights[size_t(k - 1)];
      p.falling = k >= 2 && p.height < heights[size_t(k - 2)];
      p.lead = m.lead;
      p.leadFrom = from, p.offset = offset0 + k, p.index = k;
    }
  };
  // The steps after a landing; the landing step itself still eases in the air.
  auto landedChain = [&](int first, int count, Motion m, int jumpTo, int duckTo, LeadFrom from, int offset0) {
    for (int k = 1; k <= count; ++k) {
      m = k == 1 ? air(m) : ground(m);
      Phase& p = phases_[size_t(first + k - 1)];
      p = Phase{};
      p.next = k < count ? first + k : first + k - 1;  // the lead stays on
      p.jumpTo = jumpTo;
      p.duckTo = duckTo;
      p.lead = m.lead;
      p.leadFrom = from, p.offset = offset0 + k, p.index = k;
    }
  };
  // A slide: speed goes on as on the ground, so a slide begun on a landing
  // has the lead of the landing's steps (one begun later is taken as one
  // begun on it). It ends in `after`.
  auto duckChain = [&](int first, int after, int jumpTo, int landedFirst) {
    for (int k = 1; k <= kDuckSteps; ++k) {
      Phase& p = phases_[size_t(first + k - 1)];
      p = Phase{};
      p.next = k < kDuckSteps ? first + k : after;
      p.jumpTo = jumpTo;
      p.ducked = true;
      p.laneTo = after;
      if (landedFirst >= 0) {
        const int same = landedFirst + std::min(k, kLandedAgainSteps - 1);  // the landed step k + 1
        const Phase& q = phases_[size_t(same)];
        p.lead = q.lead, p.leadFrom = q.leadFrom, p.offset = q.offset, p.index = q.index;
        p.laneTo = std::min(same + 1, after);
      }
    }
    // Begun during a lane change, the slide fades out soon after the strafe
    // reaches its lane (the run clip crossfades in over it).
    for (int k = 1; k <= kDuckSteps; ++k)
      phases_[size_t(first + k - 1)].arriveTo = first + std::max(k + 1, kDuckSteps - kSlideFadeSteps) - 1;
  };

  Phase& run = phases_[kRunning];
  run = Phase{};
  run.jumpTo = kTakeOff;
  run.duckTo = duck0_;
  Phase& takeOff = phases_[kTakeOff];
  takeOff = Phase{};
  takeOff.next = jump0_;
  takeOff.landTo = landed0_;
  Motion m = {};
  jumpChain(jump0_, 0, m, landed0_, LeadFrom::Air0, 0);
  for (int k = 1; k <= J; ++k) m = air(m);
  landedChain(landed0_, kLandedSteps, m, takeOffAgain_, landedDuck0_, LeadFrom::Ground0, J);
  duckChain(duck0_, kRunning, kTakeOff, -1);
  duckChain(landedDuck0_, landed0_ + kLandedSteps - 1, takeOffAgain_, landed0_);
  // A jump taken on the landing's first step: off a step later.
  Motion again = m;
  again = air(again);
  again = ground(again);
  Phase& off = phases_[size_t(takeOffAgain_)];
  off = Phase{};
  off.next = jumpAgain0_;
  off.landTo = landedAgain0_;
  off.tier = 1;
  off.lead = again.lead;
  off.leadFrom = LeadFrom::Ground0, off.offset = J + 2, off.index = 2;
  jumpChain(jumpAgain0_, 1, again, landedAgain0_, LeadFrom::Air1, J + 2);
  for (int k = 1; k <= J; ++k) again = air(again);
  landedChain(landedAgain0_, kLandedAgainSteps, again, takeOffAgain_, landedDuckAgain0_, LeadFrom::Ground1, 2 * J + 2);
  duckChain(landedDuckAgain0_, landedAgain0_ + kLandedAgainSteps - 1, takeOffAgain_, landedAgain0_);

  Phase& pending = phases_[kJumpPending];
  pending = Phase{};
  pending.next = kTakeOff;
  Phase& current = phases_[kCurrentJump];
  current = Phase{};
  current.next = kCurrentJump;
  current.landTo = kRunning;
  current.inAir = true;
  maxFixedLead_ = 0;
  for (const Phase& p : phases_) maxFixedLead_ = std::max(maxFixedLead_, p.lead);
  // The first step of a plan at which a phase can be reached from where a
  // plan starts (running, ducking, taking off or in the jump under way):
  // the others' rows are never read and not worked out.
  // A breadth-first walk of the phases' steps, a jump meeting the ground
  // after any of its steps (up a slope it lands early).
  firstStep_.fill(kHorizon + 1);
  std::vector<int> queue;
  auto reach = [&](int v, int at) {
    if (v < 0 || firstStep_[size_t(v)] <= at) return;
    firstStep_[size_t(v)] = at;
    queue.push_back(v);
  };
  for (int v : {int(kRunning), int(kJumpPending), int(kCurrentJump)}) reach(v, 0);
  for (int k = 1; k <= kDuckSteps; ++k) reach(duck0_ + k - 1, 0);
  for (size_t q = 0; q < queue.size(); ++q) {
    const int v = queue[q];
    const Phase& p = phases_[size_t(v)];
    const int at = firstStep_[size_t(v)] + 1;
    // A duck key as a lane change arrives leads straight to the slide's
    // arrival phase.
    for (int to : {p.next, p.jumpTo, p.duckTo, p.landTo, p.arriveTo, p.laneTo, duckInto(v, true)}) reach(to, at);
  }

  // The chains' leads depend on the baseline's extra speed at the first
  // take-off, and only linearly: both speeds ease toward the walk speed (the
  // jump's toward 50 more), so their difference does not depend on it. Each
  // phase keeps its lead from settled running and what one unit of extra
  // step length at the take-off adds to it.
  auto history = [&](float extra, std::array<std::vector<float>, 4>& out) {
    float u = extra, c = extra, lead = 0;  // the chain's and the baseline's step beyond the walk's
    auto airStep = [&] {
      u += (r.jumpSpeedGain * r.step - u) * r.step;
      c -= c * r.step * 2;
      lead += u - c;
    };
    auto groundStep = [&] {
      u -= u * r.step * 2;
      c -= c * r.step * 2;
      lead += u - c;
    };
    for (auto& v : out) v.assign(size_t(std::max(kJumpSteps, kLandedSteps) + 1), 0.f);
    float atJ = 0, uJ = 0, cJ = 0;
    for (int k = 1; k <= kJumpSteps; ++k) {
      airStep();
      out[0][size_t(k)] = lead;
      if (k == J) atJ = lead, uJ = u, cJ = c;
    }
    lead = atJ, u = uJ, c = cJ;
    float at2 = 0, u2 = 0, c2 = 0;
    for (int k = 1; k <= kLandedSteps; ++k) {
      k == 1 ? airStep() : groundStep();
      out[1][size_t(k)] = lead;
      if (k == 2) at2 = lead, u2 = u, c2 = c;
    }
    lead = at2, u = u2, c = c2;
    for (int k = 1; k <= kJumpSteps; ++k) {
      airStep();
      out[2][size_t(k)] = lead;
      if (k == J) atJ = lead, uJ = u, cJ = c;
    }
    lead = atJ, u = uJ, c = cJ;
    for (int k = 1; k <= kLandedAgainSteps; ++k) {
      k == 1 ? airStep() : groundStep();
      out[3][size_t(k)] = lead;
    }
  };
  std::array<std::vector<float>, 4> settled, extra;
  history(0, settled);
  history(1, extra);
  for (Phase& p : phases_) {
    if (p.leadFrom == LeadFrom::Fixed) continue;
    const size_t table = size_t(p.leadFrom) - 1, at = size_t(p.index);
    p.lead = settled[table][at];
    p.kernel = extra[table][at] - settled[table][at];
  }
  maxFixedLead_ = 0;
  for (const Phase& p : phases_) maxFixedLead_ = std::max(maxFixedLead_, p.lead);
}

float Planner::leadOf(int phase, int i) const {
  const Phase& p = phases_[size_t(phase)];
  if (p.leadFrom == LeadFrom::Fixed) return p.lead;
  return p.lead + extra_[size_t(std::max(0, i - p.offset))] * p.kernel;
}

float Planner::placed(float raw) const {
  for (int e = 0; e < patchEndCount_; ++e)
    if (raw >= patchEnds_[size_t(e)].at) raw += patchEnds_[size_t(e)].extra;
  return raw;
}

void Planner::computeLeads() {
  float lowest = 0, highest = 0;
  for (int t = 0; t <= kHorizon; ++t) {
    const float e = speed_[size_t(t)] - walk_[size_t(t)] * shape_.step;
    extra_[size_t(t)] = e;
    lowest = std::min(lowest, e), highest = std::max(highest, e);
  }
  extraLow_ = lowest, extraHigh_ = highest;
  maxLead_ = 0;
  for (const Phase& p : phases_)
    maxLead_ = std::max(maxLead_, p.lead + std::max(lowest * p.kernel, highest * p.kernel));
}

int Planner::duckPhase(int stepsLeft) const {
  return duck0_ + std::clamp(kDuckSteps - stepsLeft, 1, kDuckSteps) - 1;
}

float Planner::airHeight(int phase, int i) const {
  if (phase == kCurrentJump) return currentY_[size_t(i)];
  const Phase& p = phases_[size_t(phase)];
  return takeOffGround_[size_t(p.tier)][size_t(std::max(0, i - p.k))] + shape_.runHeight + p.height;
}

int Planner::nextPhase(int phase, uint64_t m, int toStep) const {
  const Phase& p = phases_[size_t(phase)];
  return (m & landingOf(toStep, phase)) ? p.landTo : p.next;
}

size_t Planner::cellIndex(float along) const {
  const float c = std::floor((along - cell0_) / kCell);
  return c < 0 ? 0 : std::min(size_t(c), cells_.size() - 1);
}

bool Planner::groundAt(float along, uint8_t& lanes, float& height, float& lip) const {
  const Cell& cell = cells_[cellIndex(along)];
  lanes = cell.lanes;
  height = cell.height;
  lip = cell.lip;
  return lanes != 0;
}

void Planner::sampleGround(Track& track, float lip) {
  cell0_ = std::floor((along_[0] - 2 * kCell) / kCell) * kCell;
  const size_t count = size_t(std::ceil((placed(along_[kHorizon] + maxLead_) + 2 * kCell - cell0_) / kCell));
  cells_.resize(count);
  for (size_t c = 0; c < count; ++c) {
    const float at = cell0_ + (float(c) + 0.5f) * kCell;
    Cell cell;
    std::array<float, 3> heights{};
    cell.lanes = track.groundAcross(at, heights);
    bool found = false;
    for (int lane : {0, -1, 1})
      if (!found && (cell.lanes & (1 << (lane + 1)))) cell.height = heights[size_t(lane + 1)], found = true;
    if (found) lip = cell.height;
    else cell.height = lip;
    cell.lip = lip;
    cells_[c] = cell;
  }
  incomplete_.resize(count + 1);
  incomplete_[0] = 0;
  for (size_t c = 0; c < count; ++c) incomplete_[c + 1] = incomplete_[c] + (cells_[c].lanes != 7 ? 1 : 0);
}

void Planner::orderPhases(Ordering& out) const {
  // A counting sort by first step; a step's phases are then order[0 .. reachable[i]).
  std::array<int, kHorizon + 3> count{};
  for (int v = 0; v < kPhases; ++v) ++count[size_t(std::min(firstStep_[size_t(v)], kHorizon + 1) + 1)];
  for (size_t t = 1; t < count.size(); ++t) count[t] += count[t - 1];
  for (int i = 0; i <= kHorizon; ++i) out.reachable[size_t(i)] = count[size_t(i + 1)];
  for (int v = 0; v < kPhases; ++v)
    out.order[size_t(count[size_t(std::min(firstStep_[size_t(v)], kHorizon + 1))]++)] = int16_t(v);
  for (int a = 0; a < kPhases; ++a) {
    const Phase& p = phases_[size_t(out.order[size_t(a)])];
    const bool fixed = p.leadFrom == LeadFrom::Fixed;
    out.leads[size_t(a)] = {p.lead, fixed ? 0.f : p.kernel, fixed ? 0 : p.offset, p.ducked, p.inAir};
  }
  for (int i = 0; i <= kHorizon; ++i) {
    PhaseSet& there = out.reachablePhases[size_t(i)];
    there.fill(0);
    for (int a = 0; a < out.reachable[size_t(i)]; ++a) {
      const int v = out.order[size_t(a)];
      there[size_t(v) / 64] |= uint64_t(1) << (v % 64);
    }
  }
}

void Planner::linkPhases() {
  for (int v = 0; v < kPhases; ++v) {
    const Phase& p = phases_[size_t(v)];
    links_[size_t(v)] = {int16_t(p.next),   int16_t(p.landTo), int16_t(p.jumpTo),   int16_t(p.duckTo),
                         int16_t(duckInto(v, true)), int16_t(p.laneTo), int16_t(p.arriveTo), p.ducked};
    // A jump or a duck key only adds ways: with every other way on safe,
    // a phase is safe whatever they lead to.
    for (int to : {p.next, p.landTo, p.ducked ? p.laneTo : -1, p.ducked ? p.arriveTo : -1})
      if (to >= 0) before_[size_t(to)][size_t(v) / 64] |= uint64_t(1) << (v % 64);
  }
}

void Planner::bucketLeads() {
  // A phase's lead is lead + extra x kernel, extra within its range: the
  // products' ends bound it (rounding keeps the order).
  const int n = ordering().reachable[kHorizon];
  std::array<float, kPhases> low{}, high{};
  float bottom = 0, top = 0;
  for (int a = 0; a < n; ++a) {
    const Lead& l = ordering().leads[size_t(a)];
    const float p0 = extraLow_ * l.kernel, p1 = extraHigh_ * l.kernel;
    low[size_t(a)] = l.lead + std::min(p0, p1);
    high[size_t(a)] = l.lead + std::max(p0, p1);
    bottom = a ? std::min(bottom, low[size_t(a)]) : low[size_t(a)];
    top = a ? std::max(top, high[size_t(a)]) : high[size_t(a)];
  }
  leadFloor_ = bottom;
  leadBuckets_ = int((top - bottom) / kLeadBucket) + 1;
  auto bucketOf = [&](float lead) { return std::clamp(int((lead - bottom) / kLeadBucket), 0, leadBuckets_ - 1); };
  auto kindOf = [](const Lead& l) { return l.inAir ? 0 : (l.ducked ? 2 : 1); };  // no phase is ducked in the air
  const size_t runs = size_t(leadBuckets_ * kSensorKinds);
  bucketStart_.assign(runs + 1, 0);
  bucketCarried_.assign(runs, 0);
  std::array<int16_t, kPhases> firstBucket{}, lastBucket{};
  for (int a = 0; a < n; ++a) {
    firstBucket[size_t(a)] = int16_t(bucketOf(low[size_t(a)]));
    lastBucket[size_t(a)] = int16_t(bucketOf(high[size_t(a)]));
    const int kind = kindOf(ordering().leads[size_t(a)]);
    for (int b = firstBucket[size_t(a)]; b <= lastBucket[size_t(a)]; ++b) ++bucketStart_[size_t(b * kSensorKinds + kind) + 1];
    ++bucketCarried_[size_t(firstBucket[size_t(a)] * kSensorKinds + kind)];
  }
  for (size_t b = 1; b < bucketStart_.size(); ++b) bucketStart_[b] += bucketStart_[b - 1];
  for (size_t b = 0; b < runs; ++b) bucketCarried_[b] += bucketStart_[b];
  bucketPhases_.resize(size_t(bucketStart_.back()));
  // Fill places: a run's own phases from its start, the carried from their part's.
  bucketFill_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
  bucketFill_.insert(bucketFill_.end(), bucketCarried_.begin(), bucketCarried_.end());
  for (int a = 0; a < n; ++a) {
    const Lead& l = ordering().leads[size_t(a)];
    const BucketEntry e{int16_t(a), ordering().order[size_t(a)], int16_t(l.offset), l.lead, l.kernel};
    for (int b = firstBucket[size_t(a)]; b <= lastBucket[size_t(a)]; ++b) {
      const size_t run = size_t(b * kSensorKinds + kindOf(l));
      bucketPhases_[size_t(bucketFill_[b == firstBucket[size_t(a)] ? run : runs + run]++)] = e;
    }
  }
}

void Planner::computeBlocked(int i, Track& track, float frontAlong, float frontLateral) {
  // A row holds nothing but for the phases its blocked set names; those of
  // the last plan that worked it out are cleared first.
  Masks& out = blocked_[size_t(i)];
  PhaseSet& blockedPhases = blockedPhases_[size_t(i)];
  for (int w = 0; w < kPhaseWords; ++w)
    for (uint64_t bits = blockedPhases[size_t(w)]; bits; bits &= bits - 1) out[size_t(w * 64 + __builtin_ctzll(bits))] = 0;
  blockedPhases.fill(0);
  auto block = [&](int phase, uint64_t states) {
    out[size_t(phase)] |= states;
    blockedPhases[size_t(phase) / 64] |= uint64_t(1) << (phase % 64);
  };
  bool any = false;
  const passability::RunnerShape& r = shape_;
  const float m = margin_, my = margin_ * 0.3f;
  const float base = along_[size_t(i)];

  // Missing ground where the runner stands, and the fall into a pit of a
  // jump coming down below the last ground it passed; most steps have
  // ground in every lane as far as any phase reaches.
  if (incomplete_[cellIndex(placed(base + maxLead_)) + 1] != incomplete_[cellIndex(placed(base))]) {
    for (int a = 0, reached = ordering().reachable[size_t(i)]; a < reached; ++a) {
      const int v = ordering().order[size_t(a)];
      const Phase& p = phases_[size_t(v)];
      uint8_t lanes = 0;
      float height = 0, lip = 0;
      groundAt(position(v, i), lanes, height, lip);
      const uint64_t missing = withoutGround(lanes);
      if (!missing) continue;
      const bool falling = v == kCurrentJump ? currentFalling_[size_t(i)] : p.falling;
      if (!p.inAir || (falling && airHeight(v, i) < lip + r.runHeight)) block(v, missing), any = true;
    }
  }

  auto lateralMask = [&](const Obstacle& b, float hl, float offset) {
    return passability::lateralOverlap(b.l0, b.l1, hl, offset, r.laneWidth, m);
  };
  auto alongHits = [&](const Obstacle& b, float centre, float ha) { return b.a0 - m <= centre + ha && b.a1 + m >= centre - ha; };

  const float reachAhead = placed(base + maxLead_) + std::max(frontAlong, 0.f) + r.frontHalfAlong + m;
  const float reachBehind = placed(base) - r.sidesHalfAlong - m;
  // Past this much rounding every sensor is clear of a box along: a
  // runner outside the box's widened span needs no closer look.
  constexpr float kSlack = 0.05f;
  const float sidesReach = r.sidesHalfAlong + m + kSlack, frontReach = r.frontHalfAlong + m + kSlack;
  // The patch ends' extra steps move a runner by at most this much either way.
  float pushed = 0, pulled = 0;
  for (int e = 0; e < patchEndCount_; ++e) {
    pushed += std::max(0.f, patchEnds_[size_t(e)].extra);
    pulled += std::max(0.f, -patchEnds_[size_t(e)].extra);
  }
  const int reached = ordering().reachable[size_t(i)];
  const std::vector<Obstacle>& obstacles = track.obstacles();
  for (size_t o = 0; o < obstacles.size(); ++o) {
    const Obstacle& b = obstacles[o];
    if (b.a0 > reachAhead) break;
    if (b.a1 < reachBehind) continue;
    const float lo = std::min(b.a0 - sidesReach, b.a0 - frontReach - frontAlong);
    const float hi = std::max(b.a1 + sidesReach, b.a1 + frontReach - frontAlong);
    LateralMasks& masks = lateral_[o];
    // Whether the box is at the height of a runner's sensors on the ground,
    // standing and ducked: a runner on the ground at neither height needs
    // no closer look.
    auto meetsHeight = [&](float feet, bool ducked) {
      const float y0 = ducked ? feet + r.sensorHeight / 4 : feet;
      const float y1 = ducked ? feet + r.sensorHeight * 3 / 4 : feet + r.sensorHeight;
      return !(b.y1 < y0 - my || b.y0 > y1 + my);
    };
    const bool standingMeets = meetsHeight(r.runHeight, false), duckedMeets = meetsHeight(r.runHeight, true);
    // The buckets of the leads that can put a runner between lo and hi
    // (a unit to spare for rounding); each phase is looked at once, in the
    // first of them it is in.
    float first = std::floor((lo - base - pushed - 1 - leadFloor_) / kLeadBucket);
    float last = std::floor((hi - base + pulled + 1 - leadFloor_) / kLeadBucket);
    if (!(first >= 0)) first = 0;
    if (!(last < float(leadBuckets_))) last = float(leadBuckets_ - 1);
    const bool kindMeets[kSensorKinds] = {true, standingMeets, duckedMeets};
    for (int q0 = int(first), q = q0, q1 = int(last); q <= q1; ++q)
      for (int kind = 0; kind < kSensorKinds; ++kind) {
        if (!kindMeets[kind]) continue;
        const bool inAir = kind == 0, ducked = kind == 2;
        // The range's first bucket is looked through whole, the others only
        // for the phases that begin in them.
        const size_t run = size_t(q * kSensorKinds + kind);
        for (int part = 0, parts = q == q0 ? 2 : 1; part < parts; ++part)
        for (int k = part ? bucketCarried_[run] : bucketStart_[run], end = part ? bucketStart_[run + 1] : bucketCarried_[run];
             k < end; ++k) {
          const BucketEntry& l = bucketPhases_[size_t(k)];
          if (l.a >= reached) break;
          const float at = placed(base + (l.lead + extra_[size_t(std::max(0, i - l.offset))] * l.kernel));
          if (!(at >= lo && at <= hi)) continue;
          // Along first: most phases' sensors are short of the box or past it.
          const float half = ducked ? 0.5f : 1.f;
          const bool hitSides = alongHits(b, at, r.sidesHalfAlong * half);
          const bool hitFront = alongHits(b, at + frontAlong, r.frontHalfAlong * half);
          if (!hitSides && !hitFront) continue;
          if (inAir && !meetsHeight(airHeight(l.phase, i) - b.ground, ducked)) continue;
          if (!masks.known) {
            // The box's lanes stay the same for the whole plan.
            for (int d = 0; d < 2; ++d) {
              const float s = d ? 0.5f : 1.f;
              masks.sides[d] = lateralMask(b, r.sidesHalfLateral * s, 0);
              masks.front[d] = lateralMask(b, r.frontHalfLateral * s, frontLateral);
            }
            masks.known = true;
          }
          const int d = ducked ? 1 : 0;
          const uint64_t g = (hitSides ? masks.sides[d] : 0) | (hitFront ? masks.front[d] : 0);
          if (g) block(l.phase, allGroups(g)), any = true;
        }
      }
  }
  blockedAny_[size_t(i)] = any;
}

float Planner::highestUnder(int i) const {
  // No phase reaches higher ground than any under the stretch it covers.
  if (!highestKnown_[size_t(i)]) {
    const float base = along_[size_t(i)];
    float highest = -1e30f;
    for (size_t c = cellIndex(placed(base)), last = cellIndex(placed(base + maxLead_)); c <= last; ++c)
      if (cells_[c].lanes) highest = std::max(highest, cells_[c].height);
    highest_[size_t(i)] = highest;
    highestKnown_[size_t(i)] = true;
  }
  return highest_[size_t(i)];
}

uint64_t Planner::landed(const Lander& e, int i) const {
  // The states of a phase at step i - 1 whose next phase is in the air that
  // are on the ground at step i instead: those whose lane has ground at or
  // above the character's height there.
  const float air = e.current ? currentY_[size_t(i)]
                              : takeOffGround_[size_t(e.tier)][size_t(std::max(0, i - e.k))] + shape_.runHeight + e.height;
  if (!e.last && air >= highestUnder(i)) return 0;
  uint8_t lanes = 0;
  float height = 0, lip = 0;
  if (!groundAt(position(e.to, i), lanes, height, lip)) return 0;
  if (!e.last && air >= height) return 0;
  return kAll & ~withoutGround(lanes);
}

void Planner::computeLanding(int i) const {
  Masks& out = land_[size_t(i)];
  landKnown_[size_t(i)] = true;
  out.fill(0);
  for (const Lander& e : landing_) {
    if (i - 1 < e.first) break;  // by first step
    out[size_t(e.phase)] = landed(e, i);
  }
}

uint64_t Planner::landerLanding(int i, int phase, int lander) const {
  const Lander& e = landing_[size_t(lander)];
  if (i - 1 < e.first) return 0;
  uint64_t& known = landPhaseKnown_[size_t(i)][size_t(phase) / 64];
  const uint64_t bit = uint64_t(1) << (phase % 64);
  if (!(known & bit)) {
    known |= bit;
    land_[size_t(i)][size_t(phase)] = landed(e, i);
  }
  return land_[size_t(i)][size_t(phase)];
}

void Planner::plan(const Start& start, Track& track, float frontAlong, float frontLateral) {
  const passability::RunnerShape& r = shape_;
  // The running baseline: the forward speed as the controller eases it, in
  // the air toward the jump's gain and back on the ground; the jump under
  // way lands where it meets the ground in its lane. The walk speed grows
  // after each step.
  std::array<float, 2> ends{};
  const int endCount = std::min(track.patchEnds(ends), 2);
  patchEndCount_ = 0;
  bool inAir = start.inAir, inJump = inAir && start.inJump;
  float speed = start.forwardStep, y = start.y, upward = start.upward, walk = start.walkSpeed;
  along_[0] = 0;
  speed_[0] = speed;
  walk_[0] = walk;
  currentY_[0] = y;
  currentFalling_[0] = upward <= 0;
  for (int i = 1; i <= kHorizon; ++i) {
    walk_[size_t(i)] = walk;
    const float target = (walk + (inJump ? r.jumpSpeedGain : 0)) * r.step;
    speed += (target - speed) * r.step * (inAir ? 1 : 2);
    if (walk < start.endingWalkSpeed) walk += start.walkAcceleration * r.step;
    speed_[size_t(i)] = speed;
    along_[size_t(i)] = along_[size_t(i - 1)] + speed;
    // Crossing a patch's end moves the runner a step's length more; the
    // later ends are met that much sooner.
    if (patchEndCount_ < endCount && placed(along_[size_t(i)]) >= ends[size_t(patchEndCount_)]) {
      float earlier = 0;
      for (int e = 0; e < patchEndCount_; ++e) earlier += patchEnds_[size_t(e)].extra;
      patchEnds_[size_t(patchEndCount_++)] = {ends[size_t(patchEndCount_)] - earlier, speed};
    }
    // The height goes on falling past the landing for the states of lanes
    // without ground there.
    upward = std::clamp(upward - r.gravity * r.step, -r.jumpPush, r.jumpPush);
    y += upward * (r.step / r.jumpSlowdown);
    float ground = 0;
    if (inAir && track.ground(placed(along_[size_t(i)]), start.target, ground) && y < ground) inAir = inJump = false;
    currentY_[size_t(i)] = y;
    currentFalling_[size_t(i)] = upward <= 0;
  }
  firstStep_[kCurrentJump] = start.inAir ? 0 : kHorizon + 1;
  orderingOf_ = start.inAir ? 1 : 0;
  computeLeads();
  bucketLeads();
  sampleGround(track, start.lip);
  for (int i = 0; i <= kHorizon; ++i)
    for (int tier = 0; tier < 2; ++tier) {
      uint8_t lanes;
      float height, lip;
      groundAt(position(takeOffOf_[size_t(tier)], i), lanes, height, lip);
      takeOffGround_[size_t(tier)][size_t(i)] = height;
    }
  // The phases that can meet the ground anywhere in this plan: the others
  // stay higher than the highest ground however low they took off.
  float highest = -1e30f, lowest = 1e30f;
  for (const Cell& c : cells_)
    if (c.lanes) highest = std::max(highest, c.height);
  for (const auto& family : takeOffGround_)
    for (float g : family) lowest = std::min(lowest, g);
  landing_.clear();
  for (int v = 0; v < kPhases; ++v) {
    const Phase& p = phases_[size_t(v)];
    if (p.landTo < 0) continue;
    const Phase& to = phases_[size_t(p.next)];
    const bool last = p.next == v;
    if (last || v == kCurrentJump || lowest + r.runHeight + to.height < highest)
      // Nothing falls for ever: a jump's last phase lands wherever there is ground.
      landing_.push_back({firstStep_[size_t(v)], int16_t(v), int16_t(p.next), int16_t(to.tier), int16_t(to.k), to.height,
                          last && v != kCurrentJump, p.next == kCurrentJump});
  }
  std::sort(landing_.begin(), landing_.end(), [](const Lander& x, const Lander& y) { return x.first < y.first; });
  landerOf_.fill(-1);
  for (size_t l = 0; l < landing_.size(); ++l) landerOf_[size_t(landing_[l].phase)] = int(l);
  lateral_.assign(track.obstacles().size(), LateralMasks{});
  for (int i = 0; i <= kHorizon; ++i) {
    computeBlocked(i, track, frontAlong, frontLateral);
    landKnown_[size_t(i)] = highestKnown_[size_t(i)] = false;
    landPhaseKnown_[size_t(i)].fill(0);
  }

  // Backward: a state is safe where some key takes it to a safe state a step later.
  // Where nothing blocks and every state a step later is safe, every state
  // is: such steps are only marked open.
  static const Masks kAllSafe = [] {
    Masks m;
    m.fill(kAll);
    return m;
  }();
  open_[kHorizon] = !blockedAny_[kHorizon];
  for (int v = 0; v < kPhases; ++v) safe_[kHorizon][size_t(v)] = kAll & ~blocked_[kHorizon][size_t(v)];
  unsafePhases_[kHorizon] = blockedPhases_[kHorizon];
  for (int i = kHorizon - 1; i >= 0; --i) {
    open_[size_t(i)] = open_[size_t(i + 1)] && !blockedAny_[size_t(i)];
    if (open_[size_t(i)]) continue;
    const Masks& later = open_[size_t(i + 1)] ? kAllSafe : safe_[size_t(i + 1)];
    Masks& now = safe_[size_t(i)];
    PhaseSet search = blockedPhases_[size_t(i)];
    if (!open_[size_t(i + 1)])
      for (int w = 0; w < kPhaseWords; ++w)
        for (uint64_t bits = unsafePhases_[size_t(i + 1)][size_t(w)]; bits; bits &= bits - 1) {
          const PhaseSet& before = before_[size_t(w * 64 + __builtin_ctzll(bits))];
          for (int x = 0; x < kPhaseWords; ++x) search[size_t(x)] |= before[size_t(x)];
        }
    // A row holds kAll but for the phases its unsafe set names; those of the
    // last plan that worked it out are reset first, but for the ones worked
    // out again now.
    const PhaseSet& there = ordering().reachablePhases[size_t(i)];
    for (int w = 0; w < kPhaseWords; ++w) search[size_t(w)] &= there[size_t(w)];
    PhaseSet& unsafe = unsafePhases_[size_t(i)];
    for (int w = 0; w < kPhaseWords; ++w)
      for (uint64_t bits = unsafe[size_t(w)] & ~search[size_t(w)]; bits; bits &= bits - 1)
        now[size_t(w * 64 + __builtin_ctzll(bits))] = kAll;
    unsafe.fill(0);
    for (int w = 0; w < kPhaseWords; ++w)
      for (uint64_t bits = search[size_t(w)]; bits; bits &= bits - 1) {
        const int v = w * 64 + __builtin_ctzll(bits);
        const Link& p = links_[size_t(v)];
        const uint64_t l = landingOf(i + 1, v);
        const uint64_t y = (later[size_t(p.next)] & ~l) | (l ? later[size_t(p.landTo)] & l : 0);
        uint64_t pre = kAll;
        if (p.ducked) {
          // A lane key in a duck ends it (the outer lanes' keys do nothing);
          // a strafe reaching its lane soon ends one begun during the change.
          // Where all three ways on are safe for every state, so is every
          // state before them (most steps).
          const uint64_t laneLater = later[size_t(p.laneTo)], arriveLater = later[size_t(p.arriveTo)];
          if ((y & laneLater & arriveLater) != kAll) {
            const uint64_t endDuck = beforeStrafe(laneLater);
            pre = (beforeStrafe(y) & ~kArriving) | (beforeStrafe(arriveLater) & kArriving) |
                  ((endDuck & (kGroupMinus | kGroupZero)) << kLateral) | ((endDuck & (kGroupPlus | kGroupZero)) >> kLateral);
          }
        } else if (y != kAll) {
          const uint64_t s = beforeStrafe(y);
          pre = s | beforeLeft(s) | beforeRight(s);
        }
        if (pre != kAll) {
          if (p.jumpTo >= 0) pre |= beforeStrafe(later[size_t(p.jumpTo)]);
          if (p.duckTo >= 0)
            pre |= (beforeStrafe(later[size_t(p.duckTo)]) & ~kArriving) |
                   (beforeStrafe(later[size_t(p.duckArriving)]) & kArriving);
        }
        now[size_t(v)] = pre & ~blocked_[size_t(i)][size_t(v)];
        if (now[size_t(v)] != kAll) unsafe[size_t(w)] |= uint64_t(1) << (v % 64);
      }
    // Every state that can be here is safe: so are those of the steps
    // before it that nothing blocks.
    bool allSafe = true;
    for (uint64_t word : unsafe) allSafe = allSafe && word == 0;
    open_[size_t(i)] = allSafe && !blockedAny_[size_t(i)];
  }
}

bool Planner::safe(const State& s, int n) const {
  if (n >= kHorizon) return true;
  if (n < 0) return false;
  return open_[size_t(n)] || (safe_[size_t(n)][size_t(s.phase)] & bitOf(s.q, s.target)) != 0;
}

bool Planner::step(State& s, int n, Action a) const {
  if (n >= kHorizon) return true;
  const Phase& p = phases_[size_t(s.phase)];
  uint64_t m = bitOf(s.q, s.target);
  int to = -1;
  if (a == Action::Left) m = towardLeft(m);
  else if (a == Action::Right) m = towardRight(m);
  else if (a == Action::Jump) to = p.jumpTo;
  else if (a == Action::Duck) to = duckInto(s.phase, (m & kArriving) != 0);
  const bool laneKey = m != bitOf(s.q, s.target);
  const bool arriving = (m & kArriving) != 0;
  m = strafe(m);
  // A lane key in a duck plays the strafe over the slide, which ends it.
  if (to < 0 && p.ducked && laneKey) to = p.laneTo;
  if (to < 0 && p.ducked && arriving) to = p.arriveTo;
  if (to < 0) to = nextPhase(s.phase, m, n + 1);
  if (m & blocked_[size_t(n + 1)][size_t(to)]) return false;
  const int bit = __builtin_ctzll(m);
  s.target = bit / kLateral - 1;
  s.q = bit % kLateral - 10;
  s.phase = to;
  return true;
}

int Planner::stepsKeptOpen(const State& start, int n, int delay, Action a) const {
  State s = start;
  int i = n;
  auto single = [&](Action k) {
    if (!step(s, i, k)) return false;
    ++i;
    return true;
  };
  for (int d = 0; d < delay && i < kHorizon; ++d)
    if (!single(Action::None)) return i - n;
  // A jump pressed in the air is kept for the landing.
  if (a == Action::Jump)
    while (!takesJump(s.phase) && i < kHorizon)
      if (!single(Action::None)) return i - n;
  if (i < kHorizon && !single(a)) return i - n;
  Masks states{}, next{};
  states[size_t(s.phase)] = bitOf(s.q, s.target);
  for (; i < kHorizon; ++i) {
    next.fill(0);
    const Masks& land = landing(i + 1);
    bool any = false;
    for (int v = 0; v < kPhases; ++v) {
      const uint64_t m = states[size_t(v)];
      if (!m) continue;
      const Phase& p = phases_[size_t(v)];
      const uint64_t lanes = strafe(towardLeft(m & ~kGroupMinus)) | strafe(towardRight(m & ~kGroupPlus));
      uint64_t moved = p.ducked ? strafe(m) : strafe(m) | lanes;
      if (p.ducked) {
        next[size_t(p.laneTo)] |= lanes;
        next[size_t(p.arriveTo)] |= strafe(m & kArriving);
        moved = strafe(m & ~kArriving);
      }
      const uint64_t l = land[size_t(v)];
      next[size_t(p.next)] |= moved & ~l;
      if (l) next[size_t(p.landTo)] |= moved & l;
      if (p.duckTo >= 0) {
        next[size_t(p.duckTo)] |= strafe(m & ~kArriving);
        next[size_t(duckInto(v, true))] |= strafe(m & kArriving);
      }
      if (p.jumpTo >= 0) next[size_t(p.jumpTo)] |= strafe(m);
    }
    for (int v = 0; v < kPhases; ++v) {
      next[size_t(v)] &= ~blocked_[size_t(i + 1)][size_t(v)];
      any |= next[size_t(v)] != 0;
    }
    if (!any) return i - n;
    states = next;
  }
  return kHorizon - n;
}

Action Planner::choose(const State& s, int n, int delay, int wantedLane) const {
  constexpr int kSlackSteps = 4;
  // Whether `a`, then `hold` steps without a key, stays among the safe states.
  auto keeps = [&](Action a, int hold) {
    State x = s;
    int i = n;
    auto single = [&](Action k) {
      if (i >= kHorizon) return true;
      if (!step(x, i, k)) return false;
      ++i;
      return safe(x, i);
    };
    for (int d = 0; d < delay; ++d)
      if (!single(Action::None)) return false;
    if (a == Action::Jump)
      while (!takesJump(x.phase) && i < kHorizon)
        if (!single(Action::None)) return false;
    if (!single(a)) return false;
    for (int k = 0; k < hold; ++k)
      if (!single(Action::None)) return false;
    return true;
  };
  auto possible = [&](Action a) {
    // A jump key read while a take-off is pending is lost.
    if (a == Action::Jump && delay == 0 && s.phase == kJumpPending) return false;
    return !((a == Action::Left && s.target == -1) || (a == Action::Right && s.target == 1));
  };
  if (keeps(Action::None, kSlackSteps)) {
    if (wantedLane != s.target && s.phase == kRunning && s.q == s.target * 10) {
      const Action a = wantedLane < s.target ? Action::Left : Action::Right;
      if (keeps(a, kSlackSteps)) return a;
    }
    return Action::None;
  }
  constexpr Action kOrder[] = {Action::None, Action::Jump, Action::Duck, Action::Left, Action::Right};
  for (int hold = kSlackSteps - 1; hold >= 0; --hold)
    for (Action a : kOrder)
      if (possible(a) && keeps(a, hold)) return a;
  int best = -1;
  Action bestAction = Action::None;
  for (Action a : kOrder) {
    if (!possible(a)) continue;
    const int kept = stepsKeptOpen(s, n, delay, a);
    if (kept > best) best = kept, bestAction = a;
  }
  return bestAction;
}

}  // namespace gm::bot
