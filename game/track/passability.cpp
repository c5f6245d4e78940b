#include "game/track/passability.h"

#include <algorithm>
#include <cmath>

namespace gm::passability {

namespace {

constexpr uint64_t kGroup = (uint64_t(1) << Reach::kLateral) - 1;

uint64_t group(uint64_t m, int target) { return (m >> ((target + 1) * Reach::kLateral)) & kGroup; }
uint64_t place(uint64_t g, int target) { return g << ((target + 1) * Reach::kLateral); }
uint64_t allGroups(uint64_t g) { return place(g, -1) | place(g, 0) | place(g, 1); }

}  // namespace

Reach::Reach(const RunnerShape& shape, float margin) : shape_(shape), margin_(margin) {
  // The jump as the controller steps it: the speed first, then the height.
  jumpHeight_.push_back(0);
  float upward = shape_.jumpPush, h = 0;
  for (;;) {
    upward = std::max(upward - shape_.gravity * shape_.step, -shape_.jumpPush);
    h += upward * (shape_.step / shape_.jumpSlowdown);
    if (h < -shape_.runHeight) break;  // this step lands
    jumpHeight_.push_back(h);
  }
  jumpSteps_ = int(jumpHeight_.size()) - 1;
  verticalCount_ = std::min(kMaxVertical, firstLandedPhase() + shape_.landedSteps);
  phases_.assign(size_t(kMaxVertical), Phase{});

  const int jump0 = firstJumpPhase(), duck0 = firstDuckPhase(), landed0 = firstLandedPhase();
  const int afterJump = shape_.landedSteps > 0 ? landed0 : 0;
  phases_[0] = {0, true, false, true, 0, 0};
  phases_[kTakeOff] = {jump0, false, false, true, 0, 0};
  // The lead grows with the speed's excess over running: in the air it eases
  // toward the gain at one step length a step, on the ground back at two.
  float excess = 0, lead = 0;
  for (int k = 1; k <= jumpSteps_; ++k) {
    excess += (shape_.jumpSpeedGain - excess) * shape_.step;
    lead += excess * shape_.step;
    const int v = jump0 + k - 1;
    const float height = jumpHeight_[size_t(k)];
    // Coming down below the lip with no ground under it is a fall.
    const bool below = k >= 2 && height < jumpHeight_[size_t(k - 1)] && height < 0;
    phases_[size_t(v)] = {k < jumpSteps_ ? v + 1 : afterJump, false, false, below, height, lead};
  }
  for (int k = 1; k <= shape_.duckSteps; ++k) {
    const int v = duck0 + k - 1;
    phases_[size_t(v)] = {k < shape_.duckSteps ? v + 1 : 0, false, true, true, 0, 0};
  }
  for (int k = 1; k <= shape_.landedSteps; ++k) {
    excess -= excess * 2 * shape_.step;
    lead += excess * shape_.step;
    const int v = landed0 + k - 1;
    phases_[size_t(v)] = {k < shape_.landedSteps ? v + 1 : 0, true, false, true, 0, lead};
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

uint64_t Reach::strafe(uint64_t m) {
  uint64_t out = 0;
  for (int target = -1; target <= 1; ++target) {
    const uint64_t g = group(m, target);
    const int t = target * 10 + 10;  // the settled bit
    const uint64_t settled = g & (uint64_t(1) << t);
    const uint64_t above = g & ~((uint64_t(2) << t) - 1);
    const uint64_t below = g & ((uint64_t(1) << t) - 1);
    out |= place(settled | (above >> 1) | (below << 1), target);
  }
  return out;
}

uint64_t Reach::towardLeft(uint64_t m) {
  return place(group(m, -1) | group(m, 0), -1) | place(group(m, 1), 0);
}

uint64_t Reach::towardRight(uint64_t m) {
  return place(group(m, 1) | group(m, 0), 1) | place(group(m, -1), 0);
}

void Reach::advanceVertical(int v, uint64_t m, bool allowActions, Masks& to) const {
  if (!m) return;
  const Phase& p = phases_[size_t(v)];
  to[size_t(p.next)] |= strafe(m);
  if (!allowActions) return;
  // Lane changes in every phase, one key a step.
  to[size_t(p.next)] |= strafe(towardLeft(m)) | strafe(towardRight(m));
  if (p.canAct) {
    to[kTakeOff] |= strafe(m);                  // jump
    to[size_t(firstDuckPhase())] |= strafe(m);  // duck
  } else if (p.ducked) {
    to[kTakeOff] |= strafe(m);  // a jump out of the slide
  }
}

void Reach::stepAll(const Masks& from, const Masks& block, Masks& to) const {
  to = none();
  for (int v = 0; v < verticalCount_; ++v) advanceVertical(v, from[size_t(v)], true, to);
  for (int v = 0; v < verticalCount_; ++v) to[size_t(v)] &= ~block[size_t(v)];
}

void Reach::stepOne(const State& s, Action a, const Masks& block, Masks& to) const {
  to = none();
  const Masks one = single(s);
  uint64_t m = one[size_t(s.vertical)];
  const Phase& p = phases_[size_t(s.vertical)];
  switch (a) {
    case Action::Left: m = towardLeft(m); break;
    case Action::Right: m = towardRight(m); break;
    case Action::Jump:
      if (p.canAct || p.ducked) {
        to[kTakeOff] |= strafe(m);
        m = 0;
      }
      break;
    case Action::Duck:
      if (p.canAct) {
        to[size_t(firstDuckPhase())] |= strafe(m);
        m = 0;
      }
      break;
    case Action::None: break;
  }
  advanceVertical(s.vertical, m, false, to);
  for (int v = 0; v < verticalCount_; ++v) to[size_t(v)] &= ~block[size_t(v)];
}

void Reach::blocked(Course& course, float along, Masks& out, float frontAlong, float frontLateral) const {
  out = none();
  const RunnerShape& r = shape_;
  const float m = margin_, my = margin_ * 0.3f;

  // The lateral states a sensor of half width hl overlaps a box in.
  auto lateralMask = [&](const Box& b, float hl, float offset) {
    uint64_t g = 0;
    for (int q = -10; q <= 10; ++q) {
      const float l = -r.laneWidth * float(q) / 10 + offset;
      if (b.l0 - m <= l + hl && b.l1 + m >= l - hl) g |= uint64_t(1) << (q + 10);
    }
    return g;
  };
  auto alongHits = [&](const Box& b, float centre, float ha) { return b.a0 - m <= centre + ha && b.a1 + m >= centre - ha; };

  float maxLead = 0;
  for (int v = 0; v < verticalCount_; ++v) maxLead = std::max(maxLead, phases_[size_t(v)].lead);
  const float reachAhead = along + maxLead + std::max(frontAlong, 0.f) + r.frontHalfAlong + m;
  const float reachBehind = along - r.sidesHalfAlong - m;
  for (const Box& b : course.boxes()) {
    if (b.a0 > reachAhead) break;
    if (b.a1 < reachBehind) continue;
    auto overlapsY = [&](float y0, float y1) { return b.y1 >= y0 - my && b.y0 <= y1 + my; };
    for (int v = 0; v < verticalCount_; ++v) {
      const Phase& p = phases_[size_t(v)];
      const float base = r.runHeight + p.height;
      const float y0 = p.ducked ? base + r.sensorHeight / 4 : base;
      const float y1 = p.ducked ? base + r.sensorHeight * 3 / 4 : base + r.sensorHeight;
      if (!overlapsY(y0, y1)) continue;
      const float at = along + p.lead, half = p.ducked ? 0.5f : 1.f;
      uint64_t g = 0;
      if (alongHits(b, at, r.sidesHalfAlong * half)) g |= lateralMask(b, r.sidesHalfLateral * half, 0);
      if (alongHits(b, at + frontAlong, r.frontHalfAlong * half))
        g |= lateralMask(b, r.frontHalfLateral * half, frontLateral);
      if (g) out[size_t(v)] |= allGroups(g);
    }
  }

  // Ground in the nearest lane, rounding halves away from the middle, where
  // each phase's runner stands.
  float lastLead = -1;
  uint64_t none = 0;
  for (int v = 0; v < verticalCount_; ++v) {
    const Phase& p = phases_[size_t(v)];
    if (!p.needsGround) continue;
    if (p.lead != lastLead) {
      lastLead = p.lead;
      const float at = along + p.lead;
      const bool ground[3] = {course.ground(at, -1), course.ground(at, 0), course.ground(at, 1)};
      none = 0;
      if (!(ground[0] && ground[1] && ground[2]))
        for (int q = -10; q <= 10; ++q) {
          const int lane = q <= -5 ? -1 : (q >= 5 ? 1 : 0);
          if (!ground[lane + 1]) none |= uint64_t(1) << (q + 10);
        }
      none = allGroups(none);
    }
    out[size_t(v)] |= none;
  }
}

float firstDeadEnd(const Reach& reach, Course& course, Reach::Masks& states, float along0, float along1, float speed) {
  Reach::Masks block, next;
  const float advance = speed * reach.stepSeconds();
  for (float along = along0; along < along1;) {
    along += advance;
    reach.blocked(course, along, block);
    reach.stepAll(states, block, next);
    states = next;
    if (Reach::empty(states)) return along;
  }
  return -1;
}

}  // namespace gm::passability
