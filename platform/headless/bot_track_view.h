// What the autoplay bot sees of the track ahead, in the path's own frame:
// `along` is distance on the path from where a plan starts (the controller
// moves the runner by exactly that distance each step), `lateral` the offset
// along the path's left normal at that point, heights are world heights. On
// a bend an obstacle far ahead keeps its lane in this frame, so a plan stays
// right while the runner turns.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "platform/headless/bot_planner.h"

namespace gm {

class CheckPointsMainCS;
class Collider;
class ElementsGeneratorCS;
class PhysicsWorld;
class World;

namespace bot {

// The centre line of the current and the next patch, sampled every few
// units of path distance, by distance from the start of the run.
class PathSamples {
 public:
  // Samples the patches again when they have changed; true when it did.
  bool follow(const CheckPointsMainCS& points, float covered);
  // Where the current patch and the next one end, by distance from the
  // start of the run.
  float currentEnd() const { return currentEnd_; }
  float nextEnd() const { return nextEnd_; }
  // The centre line's point and heading at distance `d`.
  bool frameAt(float d, Vec2& mid, Vec2& dir) const;
  // The same, searched on from the sample `hint` names (where the last
  // lookup ended, which it is set to): cheap for lookups in order.
  bool frameAt(float d, Vec2& mid, Vec2& dir, size_t& hint) const;
  // The distance and lateral offset of a world point, searched between
  // distances `from` and `to`.
  bool project(Vec2 xz, float from, float to, float& d, float& lateral) const;

 private:
  struct Sample {
    float d;
    Vec2 p, dir;
  };
  std::vector<Sample> samples_;
  // Each sample's distance on its patch, and whether that is the next one.
  struct Offset {
    float s;
    bool next;
  };
  std::vector<Offset> offsets_;
  // The points and lengths the samples' places were worked out from.
  std::vector<Vec3> cps_, nextCps_;
  float length_ = 0, nextLength_ = 0;
  // What the samples were last placed by.
  int patch_ = -1;
  float covered_ = -1;
  size_t points_ = 0, nextPoints_ = 0;
  Vec3 first_{}, nextFirst_{};
  float currentEnd_ = 0, nextEnd_ = 0;
};

// Ground samples by world cell (the key holds the cell's x and z), kept
// like a map that is emptied once it holds more than kMaxSamples, so what
// the bot remembers is the same as with any map. The planner probes it from
// its inner loop: a fixed open-addressed table holds the samples, and in
// front of it a small direct-mapped copy by the cell's low x and z bits keeps
// the stretch of track around the player in cache.
class GroundSamples {
 public:
  GroundSamples() : slots_(kSlots), recent_(kRecent) {}
  // The ground's height in the cell (NaN where there is none); null when the
  // cell has not been sampled.
  const float* find(uint64_t key) {
    Slot& r = recent_[recentOf(key)];
    if (r.used && r.key == key) return &r.height;
    for (size_t i = slotOf(key);; i = (i + 1) & (kSlots - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) {
        r = s;
        return &r.height;
      }
    }
  }
  void add(uint64_t key, float height) {
    if (size_ > kMaxSamples) clear();  // the track behind is never asked for again
    size_t i = slotOf(key);
    while (slots_[i].used) i = (i + 1) & (kSlots - 1);
    slots_[i] = recent_[recentOf(key)] = Slot{key, true, height};
    ++size_;
  }

 private:
  static constexpr size_t kMaxSamples = 4096;
  static constexpr size_t kSlots = 16384;  // a power of two, under a third full
  static constexpr size_t kRecent = 4096;  // 64 by 64 cells
  struct Slot {
    uint64_t key = 0;
    bool used = false;
    float height = 0;
  };
  static size_t slotOf(uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return size_t(key >> 40) & (kSlots - 1);
  }
  static size_t recentOf(uint64_t key) { return size_t((key >> 32) & 63) | size_t(key & 63) << 6; }
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    std::fill(recent_.begin(), recent_.end(), Slot{});
    size_ = 0;
  }

  std::vector<Slot> slots_;
  std::vector<Slot> recent_;
  size_t size_ = 0;
};

class TrackView : public Track {
 public:
  TrackView() = default;

  // Reads obstacles, pickups and (on demand) ground ahead of a plan that
  // starts at distance `from`, the runner standing at `runner` (world x, z).
  void see(World& w, const CheckPointsMainCS& points, float covered, ElementsGeneratorCS* gen, float from, Vec2 runner);

  const std::vector<Obstacle>& obstacles() const override { return obstacles_; }
  // Pickups still lying on the track, as (along, lateral).
  const std::vector<Vec2>& pickups() const { return pickups_; }
  bool ground(float along, int lane, float& height) override;
  uint8_t groundAcross(float along, std::array<float, 3>& heights) override;
  int patchEnds(std::array<float, 2>& ends) const override;
  // The path's heading where the plan starts.
  Vec2 heading() const { return heading_; }

 private:
  static constexpr float kGroundSpacing = 5.f;
  // Boxes of one pool instance where it stands, by distance from the run's start.
  struct Seen {
    Vec3 position;
    std::vector<Obstacle> boxes;
    Vec2 pickup;  // distance and lateral
    bool ok = false;
  };
  const Seen& seen(Transform& t, bool obstacle);
  std::vector<Collider*>& collidersOf(Transform& t);
  // The ground's height in the world cell holding `xz` (NaN: none), cast once per cell.
  float groundOfCell(Vec2 xz);

  PathSamples path_;
  PhysicsWorld* physics_ = nullptr;
  float from_ = 0;
  Vec2 heading_{1, 0};
  std::vector<Obstacle> obstacles_;
  std::vector<Vec2> pickups_;
  GroundSamples ground_;
  size_t groundHint_ = 0;  // the path sample of the last ground lookup
  std::unordered_map<Transform*, Seen> seen_;
  std::unordered_map<Transform*, std::vector<Collider*>> colliders_;
};

}  // namespace bot
}  // namespace gm
