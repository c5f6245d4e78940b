/*
 * Turns the track's patches, pooled instances and physics ground into the path-frame boxes,
 * pickups and heights that a plan reads. A call to see() comes first: it places the path samples,
 * sets the plan's start distance and rebuilds both lists, and the ground and patch-end queries
 * then answer relative to that start. Boxes and ground heights are cached between calls, boxes by
 * distance from the run's start so that they outlive a moving plan start. When the path samples
 * are placed anew, the cached boxes are dropped, while ground heights stay, as they belong to
 * world cells.
 */
#include "platform/headless/bot_track_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/run/controller_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/path_line_drawer.h"
#include "game/track/powerup_script.h"

namespace gm::bot {

namespace {

constexpr float kSampleSpacing = 5;
constexpr float kLaneWidth = 16;
constexpr float kSightBehind = 30, kSightAhead = 700;

// The controller's quarter turn, its sine and cosine worked out once: the
// same products and sums, so the same bits.
Vec2 leftNormal(Vec2 dir) {
  // With (cos, sin) about (0, 1) this gives (-dir.y, dir.x): a heading of +z, (0, 1), has its left
  // normal at -x.
  static const Vec2 turn = ControllerScriptCS::rotateAlongZAxis({1, 0}, 90);  // (cos, sin)
  return {dir.x * turn.x - dir.y * turn.y, dir.x * turn.y + dir.y * turn.x};
}

}  // namespace

bool PathSamples::follow(const CheckPointsMainCS& points, float covered) {
  const Vec3 first = points.CPPositions.empty() ? Vec3{} : points.CPPositions.front();
  const Vec3 nextFirst = points.NextCPPositions.empty() ? Vec3{} : points.NextCPPositions.front();
  auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // The cheap test for the usual step, comparing only counts and first points. `covered` must
  // match exactly, so even a rounding change places the samples again.
  if (points.PatchNumber == patch_ && covered == covered_ && points.CPPositions.size() == points_ &&
      points.NextCPPositions.size() == nextPoints_ && same(first, first_) && same(nextFirst, nextFirst_))
    return false;
  patch_ = points.PatchNumber;
  covered_ = covered;
  points_ = points.CPPositions.size();
  nextPoints_ = points.NextCPPositions.size();
  first_ = first;
  nextFirst_ = nextFirst;
  const float length = CheckPointsMainCS::fPathLength;
  // Without a record for the next patch, it is taken to be as long as the current one.
  float nextLength = length;
  if (points.goNextCPsGroup)
    if (auto* record = points.goNextCPsGroup->getComponent<PathLineDrawerCS>()) nextLength = record->fPathLength;
  // Where the samples lie and which way they face come from the patches'
  // points alone; the distance covered before the patch (which moves a little
  // with rounding from step to step) only places them.
  auto sameBits = [](const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0);
  };
  // The costly part, skipped while the geometry is bit for bit the same. Empty samples always
  // count as changed, so a patch that gave none is tried again.
  if (!(length == length_ && nextLength == nextLength_ && sameBits(points.CPPositions, cps_) &&
        sameBits(points.NextCPPositions, nextCps_) && !samples_.empty())) {
    length_ = length;
    nextLength_ = nextLength;
    cps_ = points.CPPositions;
    nextCps_ = points.NextCPPositions;
    samples_.clear();
    offsets_.clear();
    // The controller turns its distance on a patch into the point at that
    // fraction of the patch's length.
    auto add = [&](const std::vector<Vec3>& cps, float patchLength, bool next) {
      // Such a patch adds no samples; the length test also keeps the division below away from
      // zero.
      if (cps.size() < 4 || patchLength <= 0) return;
      for (float s = 0; s <= patchLength; s += kSampleSpacing) {
        const float t = s / patchLength;
        const Vec3 p = CheckPointsMainCS::Interp(cps, t);
        // A central difference; only its direction matters, as it is normalised below. At the
        // patch's ends it asks for points slightly outside 0 to 1.
        const Vec3 dir = CheckPointsMainCS::Interp(cps, t + 0.001f) - CheckPointsMainCS::Interp(cps, t - 0.001f);
        Vec2 d{dir.x, dir.z};
        const float len = d.magnitude();
        // The distance 0 is filled in by the placing loop below. Where the difference vanishes,
        // the heading falls back to +x.
        samples_.push_back({0, {p.x, p.z}, len > 1e-6f ? d / len : Vec2{1, 0}});
        offsets_.push_back({s, next});
      }
    };
    add(points.CPPositions, length, false);
    add(points.NextCPPositions, nextLength, true);
  }
  const float nextStart = covered + length;
  // Both arrays share their index. With 1000 covered and a patch of 300, the next patch's sample
  // at 10 lands at 1310. Distances therefore never decrease, which the binary searches below rely
  // on.
  for (size_t k = 0; k < samples_.size(); ++k) samples_[k].d = (offsets_[k].next ? nextStart : covered) + offsets_[k].s;
  currentEnd_ = covered + length;
  nextEnd_ = currentEnd_ + nextLength;
  return true;
}

bool PathSamples::frameAt(float d, Vec2& mid, Vec2& dir) const {
  size_t from = 0;
  return frameAt(d, mid, dir, from);
}

bool PathSamples::frameAt(float d, Vec2& mid, Vec2& dir, size_t& hint) const {
  if (samples_.empty()) return false;
  // The last sample at or before d (the first when none is): from the hint
  // when d is at or past it, as most lookups come in order along the path.
  auto later = [](float x, const Sample& s) { return x < s.d; };
  // A hint kept from before a rebuild may lie past the end, so it restarts at 0.
  size_t at = hint < samples_.size() ? hint : 0;
  if (samples_[at].d <= d) {
    // Up to four samples, some 20 units, are walked before a binary search takes over. The hint
    // changes only the cost, not the sample found.
    for (int k = 0; k < 4 && at + 1 < samples_.size() && samples_[at + 1].d <= d; ++k) ++at;
    if (at + 1 < samples_.size() && samples_[at + 1].d <= d)
      at = size_t(std::upper_bound(samples_.begin() + long(at), samples_.end(), d, later) - samples_.begin()) - 1;
  } else {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), d, later);
    at = it == samples_.begin() ? 0 : size_t(it - samples_.begin()) - 1;
  }
  hint = at;
  const Sample& s = samples_[at];
  dir = s.dir;
  // Runs straight on from the sample, so distances before the first or past the last sample still
  // get a frame.
  mid = s.p + s.dir * (d - s.d);
  return true;
}

// Picks the nearest sample in the window, then measures the point along that sample's heading and
// normal. False when the window holds no sample.
bool PathSamples::project(Vec2 xz, float from, float to, float& d, float& lateral) const {
  auto first = std::lower_bound(samples_.begin(), samples_.end(), from, [](const Sample& s, float x) { return s.d < x; });
  const Sample* best = nullptr;
  float bestDistance = 1e30f;
  for (auto it = first; it != samples_.end() && it->d <= to; ++it) {
    const Vec2 r = xz - it->p;
    const float dd = r.x * r.x + r.y * r.y;
    if (dd < bestDistance) bestDistance = dd, best = &*it;
  }
  if (!best) return false;
  const Vec2 r = xz - best->p;
  d = best->d + (r.x * best->dir.x + r.y * best->dir.y);
  const Vec2 n = leftNormal(best->dir);
  lateral = r.x * n.x + r.y * n.y;
  return true;
}

void TrackView::see(World& w, const CheckPointsMainCS& points, float covered, ElementsGeneratorCS* gen, float from,
                    Vec2 runner) {
  // Where instances stand on the path was read from the samples.
  if (path_.follow(points, covered)) seen_.clear();
  physics_ = w.physics();
  from_ = from;
  Vec2 mid;
  // Without samples the heading is +x. Path, physics and start are set before the return on a null
  // `gen`, so ground lookups still work then.
  if (!path_.frameAt(from, mid, heading_)) heading_ = {1, 0};
  obstacles_.clear();
  pickups_.clear();
  if (!gen) return;
  for (const Element& e : gen->elements) {
    const bool obstacle = e.elementType == ElementType::SingleLaneObstacle || e.elementType == ElementType::MultiLaneObstacle;
    for (Transform* t : e.tPrefabHandle) {
      if (!t || !t->gameObject().activeInHierarchy()) continue;
      // Far beyond sight in a straight line is further still along the path.
      const Vec3 at = t->position();
      const Vec2 away = Vec2{at.x, at.z} - runner;
      if (away.x * away.x + away.y * away.y > (kSightAhead + 50) * (kSightAhead + 50)) continue;
      if (!obstacle) {
        auto* p = t->gameObject().getComponent<PowerupScriptCS>();
        if (!p || p->PUState != 0) continue;
      }
      const Seen& s = seen(*t, obstacle);
      if (!s.ok) continue;
      if (obstacle) {
        // A copy, since the cached box keeps its distance from the run's start: 1250 to 1256
        // becomes 50 to 56 for a plan starting at 1200.
        for (Obstacle b : s.boxes) {
          b.a0 -= from;
          b.a1 -= from;
          if (b.a1 < -kSightBehind || b.a0 > kSightAhead) continue;
          obstacles_.push_back(b);
        }
      } else if (s.pickup.x - from > -kSightBehind && s.pickup.x - from < kSightAhead) {
        pickups_.push_back({s.pickup.x - from, s.pickup.y});
      }
    }
  }
  // Nearest first: the planner stops reading at the first box beyond its reach.
  std::sort(obstacles_.begin(), obstacles_.end(), [](const Obstacle& x, const Obstacle& y) { return x.a0 < y.a0; });
}

const TrackView::Seen& TrackView::seen(Transform& t, bool obstacle) {
  Seen& s = seen_[&t];
  const Vec3 position = t.position();
  // An entry that failed to project is tried again on each call, because the search window moves
  // with the plan's start.
  if (s.ok && s.position.x == position.x && s.position.y == position.y && s.position.z == position.z) return s;
  // Placed (again) since it was last seen: where it stands on the path.
  s.position = position;
  s.boxes.clear();
  float d = 0, lateral = 0;
  s.ok = path_.project({position.x, position.z}, from_ - kSightBehind - 20, from_ + kSightAhead + 20, d, lateral);
  if (!s.ok) return s;
  s.pickup = {d, lateral};
  if (!obstacle) return s;
  Vec2 mid, dir;
  // One frame, taken at the instance's own distance, serves all its boxes.
  path_.frameAt(d, mid, dir);
  const Vec2 n = leftNormal(dir);
  for (Collider* c : collidersOf(t)) {
    if (!c->isRegistered() || c->isTrigger) continue;
    const Aabb& b = c->worldBounds();
    Obstacle box{1e9f, -1e9f, 1e9f, -1e9f, 0, 0, 0};
    // Bit 0 of i picks the x side, bit 1 the z side. The result encloses the world box in the
    // turned frame: at 45 degrees a 10 by 10 box spans about 14.1 both ways.
    for (int i = 0; i < 4; ++i) {
      const Vec2 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.z : b.min.z};
      const Vec2 r = corner - mid;
      const float a = d + (r.x * dir.x + r.y * dir.y);
      const float l = r.x * n.x + r.y * n.y;
      box.a0 = std::min(box.a0, a);
      box.a1 = std::max(box.a1, a);
      box.l0 = std::min(box.l0, l);
      box.l1 = std::max(box.l1, l);
    }
    // Heights above the obstacle's own ground (it stands on it), and that ground.
    box.y0 = b.min.y - position.y;
    box.y1 = b.max.y - position.y;
    box.ground = position.y;
    s.boxes.push_back(box);
  }
  return s;
}

bool TrackView::ground(float along, int lane, float& height) {
  Vec2 mid, dir;
  if (!path_.frameAt(from_ + along, mid, dir, groundHint_)) {
    // With no path to look along, the ground counts as level at height 0, not as a hole.
    height = 0;
    return true;
  }
  height = groundOfCell(mid + leftNormal(dir) * (float(lane) * -kLaneWidth));
  // On false, `height` holds NaN and must not be used.
  return !std::isnan(height);
}

uint8_t TrackView::groundAcross(float along, std::array<float, 3>& heights) {
  Vec2 mid, dir;
  if (!path_.frameAt(from_ + along, mid, dir, groundHint_)) {
    heights = {0, 0, 0};
    return 7;
  }
  const Vec2 normal = leftNormal(dir);
  uint8_t lanes = 0;
  // Lane 0 first, as in the base class, so that the ground cache fills in the same order.
  for (int lane : {0, -1, 1}) {
    const float h = groundOfCell(mid + normal * (float(lane) * -kLaneWidth));
    heights[size_t(lane + 1)] = h;
    if (!std::isnan(h)) lanes |= uint8_t(1 << (lane + 1));
  }
  return lanes;
}

float TrackView::groundOfCell(Vec2 xz) {
  // floor keeps cells even across zero: x = -3 falls in cell -1. The whole cell takes its centre's
  // height, so x = 12 is probed at 12.5.
  const int64_t cx = int64_t(std::floor(xz.x / kGroundSpacing)), cz = int64_t(std::floor(xz.y / kGroundSpacing));
  // The cast to 32 bits stops a negative z cell from spreading its sign into the x half.
  const uint64_t key = (uint64_t(cx) << 32) ^ uint64_t(uint32_t(cz));
  if (const float* known = ground_.find(key)) return *known;
  RaycastHit hit;
  const Vec3 p{(float(cx) + 0.5f) * kGroundSpacing, 0, (float(cz) + 0.5f) * kGroundSpacing};
  // From far above: a ramp ahead rises well over the runner.
  const float h = !physics_ || physics_->linecast(p + Vec3{0, 400, 0}, p + Vec3{0, -200, 0}, ControllerScriptCS::kGroundMask,
                                                  hit, SensorHits::Ignore)
                      ? (physics_ ? hit.point.y : 0.f)
                      : std::nanf("");
  // A miss is stored too, as NaN, so a hole costs one cast like any other cell.
  ground_.add(key, h);
  return h;
}

int TrackView::patchEnds(std::array<float, 2>& ends) const {
  // Relative to the plan's start: a patch ending at 1300 is 100 ahead of a plan from 1200.
  ends = {path_.currentEnd() - from_, path_.nextEnd() - from_};
  return 2;
}

std::vector<Collider*>& TrackView::collidersOf(Transform& t) {
  auto it = colliders_.find(&t);
  if (it != colliders_.end()) return it->second;
  // Read once per instance; whether a collider is registered or a trigger is checked by seen() at
  // each placement.
  auto& list = colliders_[&t];
  t.gameObject().getComponentsInChildren(list);
  return list;
}

}  // namespace gm::bot
