// The obstacles standing on the current and the next patch and the ground
// under their lanes, in the track frame with `along` from the start of the
// current patch: what the passability check walks through. Each cell of
// ground is cast once per lane, where it is first asked about, and kept
// until the patches move on.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/physics_world.h"
#include "game/track/cell_bits.h"
#include "game/track/check_points_main.h"
#include "game/track/passability.h"

namespace gm {

class PathLineDrawerCS;

class TrackAhead : public passability::Course {
 public:
  // Without physics every cell is ground.
  TrackAhead(CheckPointsMainCS& points, PhysicsWorld* physics);
  // Room for two long patches and what is behind, so that a warm run's
  // checks never grow them.
  static constexpr size_t kRoomBoxes = 1024;
  static constexpr float kGroundCell = 5;
  // How far behind the current patch's start ground is kept; the cells
  // before are taken as ground.
  static constexpr float kBehind = 400;

  const std::vector<passability::Box>& boxes() const override { return boxes_; }
  bool ground(float along, int lane) final;
  void groundAt(float along, const float* leads, size_t count, uint8_t* answers) override;
  void learnGround(float along, const float* leads, size_t count) override;
  bool groundKnown(float from, float to) override { return everyCell(known_, from, to); }
  bool groundEverywhere(float from, float to) override { return everyCell(open_, from, to); }

  // Where a location on the start patch (or the next one) is along the track.
  float alongOf(float fLocation, bool bStartPatch) const {
    return bStartPatch ? fLocation * currentLength() : currentLength() + fLocation * nextLength();
  }

  // Kept sorted by a0, as the check reads them.
  void add(const passability::Box& b) {
    auto at = std::upper_bound(boxes_.begin(), boxes_.end(), b.a0,
                               [](float a, const passability::Box& x) { return a < x.a0; });
    boxes_.insert(at, b);
  }
  void remove(const passability::Box& b) {
    auto it = std::find_if(boxes_.begin(), boxes_.end(), [&](const passability::Box& x) {
      return x.a0 == b.a0 && x.a1 == b.a1 && x.l0 == b.l0 && x.l1 == b.l1 && x.y0 == b.y0;
    });
    if (it != boxes_.end()) boxes_.erase(it);
  }

  // The runner has finished a patch of this length: the next patch is the current one.
  void patchFinished(float length);

 private:
  static constexpr size_t kRoomCells = 4096;  // 20000 units of track
  static constexpr int8_t kUnknown = -1;

  // Whether a cell is known in every lane (known_), or known as ground in
  // every lane (open_).
  // Every cell from `from` to `to`, those before the first taken as set and
  // those never asked about as not.
  bool everyCell(const CellBits& bits, float from, float to) const {
    const long last = cellOf(to);
    if (last < 0) return true;
    if (size_t(last) >= cells_.size()) return false;
    return bits.all(size_t(std::max(0L, cellOf(from))), size_t(last));
  }

  // Every cell before the first is taken as ground, so all of them are -1
  // (truncation is the floor from there on, and much cheaper).
  static long cellOf(float along) {
    const float t = (along + kBehind) / kGroundCell;
    return t < 0 ? -1 : long(t);
  }

  static float currentLength() { return CheckPointsMainCS::fPathLength; }
  float nextLength() const;
  bool castGround(float along, int lane);
  // A cell's lanes, the cells up to it added unknown.
  std::array<int8_t, 3>& lanesOf(size_t cell) {
    if (cell >= cells_.size()) addCellsTo(cell);
    return cells_[cell];
  }
  void addCellsTo(size_t cell);
  // ground() in every lane, left to right, the cell found once.
  void learnCell(float along);

  // Where the last cast stood; forgotten when the patches move on.
  struct CastPoint {
    bool valid = false;
    float along = 0;
    bool current = false;
    const std::vector<Vec3>* points = nullptr;
    Vec3 p;
    Vec2 n;
  };

  struct SortedLead {
    float lead;
    size_t index;  // in the order asked
  };
  void sortLeads(const float* leads, size_t count);

  CheckPointsMainCS& points_;
  PhysicsWorld* physics_;
  std::vector<float> leadsAsked_;  // the leads sortedLeads_ was made from
  std::vector<SortedLead> sortedLeads_;
  CastPoint castAt_;
  // The next patch's group and the record found on it.
  mutable const Transform* nextGroup_ = nullptr;
  mutable const PathLineDrawerCS* nextRecord_ = nullptr;
  // The ground each patch's casts hit last, by current (1) or next (0).
  PhysicsWorld::CastHint castHints_[2];
  std::vector<passability::Box> boxes_;
  std::vector<std::array<int8_t, 3>> cells_;
  CellBits known_, open_;

  // Whole runs of leads answered lately, by along: a proof walks again the
  // steps its search walked, and a cell once known keeps its answer until
  // the patches move on, so a run asked again is read back as it was. Runs
  // kept for other leads or before the patches moved are of an older
  // generation.
  struct KeptRun {
    uint32_t alongBits = 0;
    uint32_t generation = 0;
  };
  static uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  }
  static constexpr size_t kMinKeptLeads = 16;  // fewer are quicker asked than looked up
  static constexpr size_t kMaxKeptLeads = passability::Reach::kMaxVertical;
  static constexpr int kKeptRunBits = 8;
  KeptRun* keptRunFor(float along, const float* leads, size_t count);
  std::vector<float> keptLeads_;
  std::vector<KeptRun> keptRuns_;
  std::vector<uint8_t> keptAnswers_;  // kMaxKeptLeads a run
  uint32_t keptGeneration_ = 1;
};

}  // namespace gm
