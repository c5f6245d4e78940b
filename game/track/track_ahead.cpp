#include "game/track/track_ahead.h"

#include <cstring>

#include "engine/physics/physics_world.h"
#include "game/run/controller_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/path_line_drawer.h"
#include "game/track/path_spline.h"

namespace gm {

TrackAhead::TrackAhead(CheckPointsMainCS& points, PhysicsWorld* physics) : points_(points), physics_(physics) {
  boxes_.reserve(kRoomBoxes);
  cells_.reserve(kRoomCells);
  known_.reserve(kRoomCells);
  open_.reserve(kRoomCells);
  keptLeads_.reserve(kMaxKeptLeads);
  keptRuns_.resize(size_t(1) << kKeptRunBits);
  keptAnswers_.resize(keptRuns_.size() * kMaxKeptLeads);
}

void TrackAhead::addCellsTo(size_t cell) {
  cells_.resize(cell + 1, {kUnknown, kUnknown, kUnknown});
  known_.resize(cells_.size());
  open_.resize(cells_.size());
}

bool TrackAhead::ground(float along, int lane) {
  const long cell = cellOf(along);
  if (cell < 0) return true;
  std::array<int8_t, 3>& lanes = lanesOf(size_t(cell));
  int8_t& known = lanes[size_t(lane + 1)];
  if (known == kUnknown) {
    known = castGround(along, lane) ? 1 : 0;
    if (lanes[0] != kUnknown && lanes[1] != kUnknown && lanes[2] != kUnknown) {
      known_.set(size_t(cell));
      if (lanes[0] == 1 && lanes[1] == 1 && lanes[2] == 1) open_.set(size_t(cell));
    }
  }
  return known != 0;
}

void TrackAhead::learnCell(float along) {
  const long cell = cellOf(along);
  if (cell < 0) return;
  std::array<int8_t, 3>& lanes = lanesOf(size_t(cell));
  for (int lane = -1; lane <= 1; ++lane)
    if (int8_t& known = lanes[size_t(lane + 1)]; known == kUnknown) known = castGround(along, lane) ? 1 : 0;
  known_.set(size_t(cell));
  if (lanes[0] == 1 && lanes[1] == 1 && lanes[2] == 1) open_.set(size_t(cell));
}

void TrackAhead::groundAt(float along, const float* leads, size_t count, uint8_t* answers) {
  KeptRun* kept = keptRunFor(along, leads, count);
  if (kept && kept->generation == keptGeneration_ && kept->alongBits == bitsOf(along)) {
    std::memcpy(answers, keptAnswers_.data() + size_t(kept - keptRuns_.data()) * kMaxKeptLeads, count);
    return;
  }
  // Once a cell is asked about it is known in every lane, so the leads
  // after the first in one cell get its answer without asking again, and
  // a cell known already is read as it stands (asking it would cast nothing).
  long lastCell = -1;
  uint8_t last = 7;
  for (size_t i = 0; i < count; ++i) {
    const float at = along + leads[i];
    const long cell = cellOf(at);
    if (cell < 0) {
      last = 7, lastCell = -1;
    } else if (cell != lastCell) {
      if (!(size_t(cell) < cells_.size() && known_.test(size_t(cell)))) learnCell(at);
      const std::array<int8_t, 3>& lanes = cells_[size_t(cell)];  // each 0 or 1 now
      last = uint8_t(lanes[0] | lanes[1] << 1 | lanes[2] << 2);
      lastCell = cell;
    }
    answers[i] = last;
  }
  if (kept) {
    kept->alongBits = bitsOf(along);
    kept->generation = keptGeneration_;
    std::memcpy(keptAnswers_.data() + size_t(kept - keptRuns_.data()) * kMaxKeptLeads, answers, count);
  }
}

TrackAhead::KeptRun* TrackAhead::keptRunFor(float along, const float* leads, size_t count) {
  if (count < kMinKeptLeads || count > kMaxKeptLeads) return nullptr;
  if (count != keptLeads_.size() || std::memcmp(leads, keptLeads_.data(), count * sizeof(float)) != 0) {
    keptLeads_.assign(leads, leads + count);
    ++keptGeneration_;  // what was kept was for other leads
  }
  return &keptRuns_[(bitsOf(along) * 2654435761u) >> (32 - kKeptRunBits)];
}

void TrackAhead::learnGround(float along, const float* leads, size_t count) {
  // A cell asked about is known in every lane from then on, so asking lead
  // after lead learns each unknown cell at the first lead that falls in it.
  // Few cells are unknown (the edge of what earlier checks learned): each
  // is looked for among the leads sorted, and learned at that first lead.
  if (count == 0) return;
  if (count != leadsAsked_.size() || std::memcmp(leads, leadsAsked_.data(), count * sizeof(float)) != 0)
    sortLeads(leads, count);
  const long first = std::max(0L, cellOf(along + sortedLeads_.front().lead));
  const long last = cellOf(along + sortedLeads_.back().lead);
  for (long cell = first; cell <= last; ++cell) {
    if (size_t(cell) < cells_.size()) {
      // Those known in every lane are passed over a word at a time.
      cell = long(known_.firstClear(size_t(cell), std::min(size_t(last), cells_.size() - 1)));
      if (cell > last) break;
      if (size_t(cell) < cells_.size() && cells_[size_t(cell)][0] != kUnknown) continue;
    }
    auto before = [&](const SortedLead& l, long c) { return cellOf(along + l.lead) < c; };
    auto from = std::lower_bound(sortedLeads_.begin(), sortedLeads_.end(), cell, before);
    auto to = std::lower_bound(from, sortedLeads_.end(), cell + 1, before);
    if (from == to) continue;  // no lead falls in it: never asked
    size_t firstAsked = from->index;
    for (auto it = from; it != to; ++it) firstAsked = std::min(firstAsked, it->index);
    const float at = along + leads[firstAsked];
    learnCell(at);
  }
}

void TrackAhead::patchFinished(float length) {
  for (auto& b : boxes_) b.a0 -= length, b.a1 -= length;
  boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(), [](const passability::Box& b) { return b.a1 < -kBehind; }),
               boxes_.end());
  cells_.clear();
  ++keptGeneration_;  // the runs kept were answered from the cells forgotten
  known_.clear();
  open_.clear();
  castAt_.valid = false;
  nextGroup_ = nullptr;  // not kept past a patch: a group gone could have a successor at its address
  nextRecord_ = nullptr;
}

float TrackAhead::nextLength() const {
  // An object's components are only ever added to, so the record found on
  // a group stays its record; one not found yet is looked for again.
  if (points_.tNextCPsGroup != nextGroup_ || !nextRecord_) {
    nextGroup_ = points_.tNextCPsGroup;
    nextRecord_ = nextGroup_ ? nextGroup_->gameObject().getComponent<PathLineDrawerCS>() : nullptr;
  }
  if (nextRecord_ && nextRecord_->fPathLength > 0) return nextRecord_->fPathLength;
  return currentLength();
}

// Inline: it is asked three times a cell, from ground() alone.
inline bool TrackAhead::castGround(float along, int lane) {
  if (!physics_) return true;
  const bool current = along < currentLength();
  const std::vector<Vec3>& pts = current ? points_.CPPositions : points_.NextCPPositions;
  if (pts.size() < 4) return true;
  // The three lanes are mostly asked about at one along in a row: the path
  // point and its normal are worked out once for them.
  if (!(castAt_.valid && castAt_.along == along && castAt_.current == current && castAt_.points == &pts)) {
    const float t = current ? along / currentLength() : (along - currentLength()) / nextLength();
    const pathspline::PointAndDirection at = pathspline::pointAndDirection(pts, t, 0.001f);
    castAt_.p = at.point;
    const Vec3 d = at.direction;
    Vec2 dir{d.x, d.z};
    const float len = dir.magnitude();
    dir = len > 1e-6f ? dir / len : Vec2{1, 0};
    // The runner's own quarter turn, its sine and cosine worked out once.
    static const Vec2 quarter = ControllerScriptCS::rotateAlongZAxis({1, 0}, 90);
    castAt_.n = {dir.x * quarter.x - dir.y * quarter.y, dir.x * quarter.y + dir.y * quarter.x};
    castAt_ = {true, along, current, &pts, castAt_.p, castAt_.n};
  }
  const Vec3 p = castAt_.p;
  const Vec2 xz = Vec2{p.x, p.z} + castAt_.n * (-16.f * float(lane));
  // From far above: ramps rise well over the path's own height.
  return physics_->linecastAny({xz.x, p.y + 300, xz.y}, {xz.x, p.y - 100, xz.y}, ElementsGeneratorCS::kGroundMask,
                               SensorHits::Ignore, castHints_[current]);
}

void TrackAhead::sortLeads(const float* leads, size_t count) {
  sortedLeads_.clear();
  for (size_t i = 0; i < count; ++i) sortedLeads_.push_back({leads[i], i});
  std::sort(sortedLeads_.begin(), sortedLeads_.end(),
            [](const SortedLead& a, const SortedLead& b) { return a.lead < b.lead || (a.lead == b.lead && a.index < b.index); });
  leadsAsked_.assign(leads, leads + count);
}

}  // namespace gm
