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
  verticalCount_ = std::min(kMaxVertical, 1 + jumpSteps_ + shape_.duckSteps);
}

int Reach::jumpPhaseFor(float upward) const {
  // After k steps the upward speed is push - k x gravity x step.
  const int k = int(std::lround((shape_.jumpPush - upward) / (shape_.gravity * shape_.step)));
  return std::clamp(k, 1, jumpSteps_);
}

int Reach::duckPhaseFor(float secondsLeft) const {
  const int left = int(std::lround(secondsLeft / shape_.step));
  return std::clamp(shape_.duckSteps - left, 1, shape_.duckSteps);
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
  const int duck0 = 1 + jumpSteps_;
  int next;  // the phase after this step without an action
  if (v == 0) next = 0;
  else if (v <= jumpSteps_) next = v < jumpSteps_ ? v + 1 : 0;
  else next = v - duck0 + 1 < shape_.duckSteps ? v + 1 : 0;
  to[size_t(next)] |= strafe(m);
  if (!allowActions) return;
  // Lane changes in every phase, one key a step.
  to[size_t(next)] |= strafe(towardLeft(m)) | strafe(towardRight(m));
  if (v == 0) {
    to[1] |= strafe(m);                 // jump
    to[size_t(duck0)] |= strafe(m);     // duck
  } else if (v >= duck0) {
    to[1] |= strafe(m);  // a jump out of the slide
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
  const int duck0 = 1 + jumpSteps_;
  switch (a) {
    case Action::Left: m = towardLeft(m); break;
    case Action::Right: m = towardRight(m); break;
    case Action::Jump:
      if (s.vertical == 0 || s.vertical >= duck0) {
        to[1] |= strafe(m);
        m = 0;
      }
      break;
    case Action::Duck:
      if (s.vertical == 0) {
        to[size_t(duck0)] |= strafe(m);
        m = 0;
      }
      break;
    case Action::None: break;
  }
  advanceVertical(s.vertical, m, false, to);
  for (int v = 0; v < verticalCount_; ++v) to[size_t(v)] &= ~block[size_t(v)];
}

void Reach::blocked(Course& course, float along, Masks& out) const {
  out = none();
  const RunnerShape& r = shape_;
  const float m = margin_, my = margin_ * 0.3f;
  const int duck0 = 1 + jumpSteps_;

  // The lateral states a sensor of half width hl overlaps a box in.
  auto lateralMask = [&](const Box& b, float hl) {
    uint64_t g = 0;
    for (int q = -10; q <= 10; ++q) {
      const float l = -r.laneWidth * float(q) / 10;
      if (b.l0 - m <= l + hl && b.l1 + m >= l - hl) g |= uint64_t(1) << (q + 10);
    }
    return g;
  };
  auto alongHits = [&](const Box& b, float centre, float ha) { return b.a0 - m <= centre + ha && b.a1 + m >= centre - ha; };

  const float reachAhead = along + r.frontAhead + r.frontHalfAlong + m;
  const float reachBehind = along - r.sidesHalfAlong - m;
  for (const Box& b : course.boxes()) {
    if (b.a0 > reachAhead) break;
    if (b.a1 < reachBehind) continue;
    uint64_t standing = 0, ducked = 0;
    if (alongHits(b, along, r.sidesHalfAlong)) standing |= lateralMask(b, r.sidesHalfLateral);
    if (alongHits(b, along + r.frontAhead, r.frontHalfAlong)) standing |= lateralMask(b, r.frontHalfLateral);
    if (alongHits(b, along, r.sidesHalfAlong / 2)) ducked |= lateralMask(b, r.sidesHalfLateral / 2);
    if (alongHits(b, along + r.frontAhead, r.frontHalfAlong / 2)) ducked |= lateralMask(b, r.frontHalfLateral / 2);
    if (!standing && !ducked) continue;
    standing = allGroups(standing);
    ducked = allGroups(ducked);
    auto overlapsY = [&](float y0, float y1) { return b.y1 >= y0 - my && b.y0 <= y1 + my; };
    for (int v = 0; v < verticalCount_; ++v) {
      const bool duck = v >= duck0;
      const float base = r.runHeight + (v >= 1 && v <= jumpSteps_ ? jumpHeight_[size_t(v)] : 0.f);
      const float y0 = duck ? base + r.sensorHeight / 4 : base;
      const float y1 = duck ? base + r.sensorHeight * 3 / 4 : base + r.sensorHeight;
      if (overlapsY(y0, y1)) out[size_t(v)] |= duck ? ducked : standing;
    }
  }

  // Ground in the nearest lane, rounding halves away from the middle.
  const bool ground[3] = {course.ground(along, -1), course.ground(along, 0), course.ground(along, 1)};
  if (ground[0] && ground[1] && ground[2]) return;
  uint64_t none = 0;
  for (int q = -10; q <= 10; ++q) {
    const int lane = q <= -5 ? -1 : (q >= 5 ? 1 : 0);
    if (!ground[lane + 1]) none |= uint64_t(1) << (q + 10);
  }
  none = allGroups(none);
  out[0] |= none;
  for (int v = duck0; v < verticalCount_; ++v) out[size_t(v)] |= none;
  // Coming down below the lip with no ground under it is a fall.
  for (int k = 2; k <= jumpSteps_; ++k)
    if (jumpHeight_[size_t(k)] < jumpHeight_[size_t(k - 1)] && jumpHeight_[size_t(k)] < 0) out[size_t(k)] |= none;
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
