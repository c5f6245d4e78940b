// Sections: reading the track (obstacle boxes and ground in the track frame);
// driving the generator from patch to patch; walking the track.
#include "platform/headless/passability_survey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/content/content_error.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/passability.h"
#include "game/track/path_line_drawer.h"
#include "game/track/patches_randomizer.h"
#include "game/track/powerups_main_controller.h"
#include "platform/headless/runtime.h"

namespace gm {

namespace {

using passability::Box;

constexpr float kGroundCell = 5;  // ground is sampled every 5 units of track and lane
constexpr float kLaneWidth = 16;
// At least a second: the runner passes the point where the patch behind is
// removed; then on until the fill of the next patch is done.
constexpr int kFramesPerPatch = 60;

// --- reading the track -----------------------------------------------------------

// A patch's path, its start on the whole track, and its length.
struct PathOnTrack {
  const std::vector<Vec3>* points = nullptr;
  float base = 0, length = 3000;

  Vec3 at(float t) const { return CheckPointsMainCS::Interp(*points, t); }
  Vec2 direction(float t) const {
    Vec3 d = at(t + 0.001f) - at(t - 0.001f);
    Vec2 v{d.x, d.z};
    float len = v.magnitude();
    return len > 1e-6f ? v / len : Vec2{1, 0};
  }
  // The path parameter at a world x (patch paths run along +x).
  float parameterAt(float x) const {
    if (x <= at(0).x) return 0;  // the path does not reach back before its start
    float lo = 0, hi = 1.3f;
    for (int i = 0; i < 40; ++i) {
      float mid = (lo + hi) / 2;
      (at(mid).x < x ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }
};

Vec2 leftNormal(Vec2 dir) { return ControllerScriptCS::rotateAlongZAxis(dir, 90); }

struct TrackRecord : passability::Course {
  std::vector<Box> list;
  std::vector<std::string> kinds;  // by box, before sorting: see sortBoxes
  std::vector<std::array<bool, 3>> groundCells;
  std::vector<float> patchBases;
  std::vector<std::string> patchNames;

  const std::vector<Box>& boxes() const override { return list; }
  bool ground(float along, int lane) override {
    const long cell = long(std::floor(along / kGroundCell));
    if (cell < 0 || size_t(cell) >= groundCells.size()) return true;
    return groundCells[size_t(cell)][size_t(lane + 1)];
  }

  void sortBoxes() {
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].a0 < list[b].a0; });
    std::vector<Box> boxes;
    std::vector<std::string> names;
    for (size_t i : order) {
      boxes.push_back(list[i]);
      names.push_back(kinds[i]);
    }
    list = std::move(boxes);
    kinds = std::move(names);
  }

  void sampleGround(PhysicsWorld& physics, const PathOnTrack& path) {
    for (float a = 0; a < path.length; a += kGroundCell) {
      const float along = path.base + a + kGroundCell / 2;
      const size_t cell = size_t(std::floor(along / kGroundCell));
      if (groundCells.size() <= cell) groundCells.resize(cell + 1, {true, true, true});
      const float t = (a + kGroundCell / 2) / path.length;
      const Vec3 p = path.at(t);
      const Vec2 n = leftNormal(path.direction(t));
      for (int lane = -1; lane <= 1; ++lane) {
        const Vec2 xz = Vec2{p.x, p.z} + n * (-kLaneWidth * float(lane));
        const Vec3 from{xz.x, p.y + 300, xz.y}, to{xz.x, p.y - 100, xz.y};  // ramps rise far above the path
        RaycastHit hit;
        groundCells[cell][size_t(lane + 1)] =
            physics.linecast(from, to, ControllerScriptCS::kGroundMask, hit, SensorHits::Ignore);
      }
    }
  }

  // The obstacle's colliders as boxes in the track frame, heights above the
  // ground it stands on.
  void addObstacle(Transform& t, const PathOnTrack& path, const std::string& kind) {
    std::vector<Collider*> colliders;
    t.gameObject().getComponentsInChildren(colliders);
    const Vec3 pos = t.position();
    const float u = path.parameterAt(pos.x);
    const Vec3 centre = path.at(u);
    const Vec2 dir = path.direction(u), n = leftNormal(dir);
    const float along = path.base + u * path.length;
    for (Collider* c : colliders) {
      if (!c->isRegistered() || c->isTrigger) continue;
      const Aabb b = c->worldBounds();
      Box box{1e9f, -1e9f, 1e9f, -1e9f, b.min.y - pos.y, b.max.y - pos.y};
      for (int i = 0; i < 4; ++i) {
        Vec2 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.z : b.min.z};
        Vec2 rel = corner - Vec2{centre.x, centre.z};
        float a = along + rel.x * dir.x + rel.y * dir.y, l = rel.x * n.x + rel.y * n.y;
        box.a0 = std::min(box.a0, a), box.a1 = std::max(box.a1, a);
        box.l0 = std::min(box.l0, l), box.l1 = std::max(box.l1, l);
      }
      list.push_back(box);
      kinds.push_back(kind);
    }
  }

  int patchAt(float along) const {
    auto it = std::upper_bound(patchBases.begin(), patchBases.end(), along);
    return int(it - patchBases.begin()) - 1;
  }

  std::string describe(float along) const {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
      const Box& b = list[i];
      if (b.a1 < along - 220 || b.a0 > along + 30) continue;
      char line[160];
      std::snprintf(line, sizeof line, "%s%s at %+.0f lateral %.0f..%.0f", out.empty() ? "" : ", ", kinds[i].c_str(),
                    double(b.a0 - along), double(b.l0), double(b.l1));
      out += line;
    }
    bool pit = false;
    for (float a = along - 220; a < along + 30; a += kGroundCell) {
      bool gap = false;
      for (int lane = -1; lane <= 1; ++lane) gap = gap || !const_cast<TrackRecord*>(this)->ground(a, lane);
      if (gap && !pit) {
        char line[64];
        std::snprintf(line, sizeof line, "%spit from %+.0f", out.empty() ? "" : ", ", double(a - along));
        out += line;
      }
      pit = gap;
    }
    return out;
  }
};

// --- driving the generator from patch to patch --------------------------------------

// The running speed the controller reaches after `along` units from the start
// (150 growing by 0.5 a second up to 230: v^2 = 150^2 + along).
float speedAt(float along) { return std::min(230.f, std::sqrt(150.f * 150.f + std::max(0.f, along))); }

class TrackReader {
 public:
  TrackReader(Runtime& rt, TrackRecord& record) : rt_(rt), record_(record) {
    World& w = rt.world();
    GameObject* player = w.find("Player");
    if (!player) return;
    ctrl_ = player->getComponent<ControllerScriptCS>();
    game_ = player->getComponent<InGameScriptCS>();
    points_ = player->getComponent<CheckPointsMainCS>();
    patches_ = player->getComponent<PatchesRandomizerCS>();
    gen_ = player->getComponent<ElementsGeneratorCS>();
    powerups_ = player->getComponent<PowerupsMainControllerCS>();
  }
  bool ready() const { return ctrl_ && game_ && points_ && patches_ && gen_ && powerups_; }

  void launchAsGhost() {
    game_->launchGame();
    using PowerUps = PowerupsMainControllerCS::PowerUps;
    powerups_->fPowerupTotalDuration[size_t(PowerUps::Ghost)] = 1e9f;
    powerups_->collectedPowerup(PowerUps::Ghost);
    frames(kFramesPerPatch);
    PathOnTrack current = currentPath(), next = nextPath();
    record_.patchBases = {current.base, next.base};
    record_.patchNames = {patches_->getCurrentPatch()->sourceTemplate()->name(),
                          patches_->getNextPatch()->sourceTemplate()->name()};
    record_.sampleGround(rt_.physics(), current);
    record_.sampleGround(rt_.physics(), next);
    readPlaced(current, next);
  }

  // Carries the runner to the end of its patch; the generator fills the new next one.
  void nextPatch() {
    ctrl_->fCurrentDistanceOnPath = CheckPointsMainCS::fPathLength - 0.5f;
    // Carried, the runner skips the time it would have taken to get here:
    // give it the speed it would have by now.
    ctrl_->fCurrentWalkSpeed = speedAt(patches_->getCoveredDistance() + CheckPointsMainCS::fPathLength);
    frames(kFramesPerPatch);
    PathOnTrack current = currentPath(), next = nextPath();
    record_.patchBases.push_back(next.base);
    record_.patchNames.push_back(patches_->getNextPatch()->sourceTemplate()->name());
    record_.sampleGround(rt_.physics(), next);
    readPlaced(current, next);
  }

  int obstaclesRead() const { return obstacles_; }

 private:
  // A fill places one group a step; the runner must not leave its patch before it is done.
  void frames(int n) {
    for (int i = 0; i < n || (gen_->iFillsUnderWay > 0 && i < 100 * 60); ++i) rt_.frame(1.0 / 60);
  }
  PathOnTrack currentPath() const {
    return {&points_->CPPositions, patches_->getCoveredDistance(), CheckPointsMainCS::fPathLength};
  }
  PathOnTrack nextPath() const {
    const float length = points_->tNextCPsGroup ? pathLengthOf(*points_->tNextCPsGroup) : CheckPointsMainCS::fPathLength;
    return {&points_->NextCPPositions, patches_->getCoveredDistance() + CheckPointsMainCS::fPathLength, length};
  }
  static float pathLengthOf(Transform& group);

  // Every obstacle moved since the last look was placed by the latest fill.
  void readPlaced(const PathOnTrack& current, const PathOnTrack& next) {
    const float currentEnd = current.at(1).x;
    for (const Element& e : gen_->elements) {
      if (e.elementType != ElementType::SingleLaneObstacle && e.elementType != ElementType::MultiLaneObstacle) continue;
      for (Transform* t : e.tPrefabHandle) {
        const Vec3 p = t->position();
        auto [it, fresh] = lastSeen_.try_emplace(t, Vec3{-1000, 0, 0});
        if (!fresh && it->second == p) continue;
        if (fresh && p.x <= -999) continue;
        it->second = p;
        if (!t->gameObject().activeSelf()) continue;
        record_.addObstacle(*t, p.x <= currentEnd ? current : next, t->gameObject().name());
        ++obstacles_;
      }
    }
  }

  Runtime& rt_;
  TrackRecord& record_;
  ControllerScriptCS* ctrl_ = nullptr;
  InGameScriptCS* game_ = nullptr;
  CheckPointsMainCS* points_ = nullptr;
  PatchesRandomizerCS* patches_ = nullptr;
  ElementsGeneratorCS* gen_ = nullptr;
  PowerupsMainControllerCS* powerups_ = nullptr;
  std::unordered_map<Transform*, Vec3> lastSeen_;
  int obstacles_ = 0;
};

float TrackReader::pathLengthOf(Transform& group) {
  auto* record = group.gameObject().getComponent<PathLineDrawerCS>();
  return record ? record->fPathLength : CheckPointsMainCS::fPathLength;
}

// --- walking the track ------------------------------------------------------------


void walk(TrackRecord& track, uint32_t seed, std::vector<ImpassableSpot>& spots) {
  passability::Reach reach;
  passability::Reach::Masks states = passability::Reach::runningAnyLane();
  const float end = track.patchBases.back() + 3000;
  constexpr float kChunk = 200;
  for (float along = 100; along < end;) {
    const float to = std::min(end, along + kChunk);
    const float dead = passability::firstDeadEnd(reach, track, states, along, to, speedAt(along));
    if (dead < 0) {
      along = to;
      continue;
    }
    ImpassableSpot spot;
    spot.seed = seed;
    spot.patch = std::max(0, track.patchAt(dead));
    const float base = track.patchBases[size_t(spot.patch)];
    const float next = size_t(spot.patch) + 1 < track.patchBases.size() ? track.patchBases[size_t(spot.patch) + 1] : base + 3000;
    spot.fraction = (dead - base) / (next - base);
    spot.patchName = track.patchNames[size_t(spot.patch)];
    spot.what = track.describe(dead);
    spots.push_back(spot);
    // On past what blocks, from every lane.
    along = dead + 40;
    states = passability::Reach::runningAnyLane();
  }
}

}  // namespace

PassabilitySurvey surveyPassability(const std::filesystem::path& contentDir, const std::vector<uint32_t>& seeds,
                                    int patches) {
  PassabilitySurvey survey;
  for (uint32_t seed : seeds) {
    RuntimeOptions o;
    o.contentDir = contentDir;
    o.renderAudio = false;
    Runtime rt(o);
    rt.world().random().setFixedSeed(seed);
    const int scene = rt.world().sceneIndex("Scene_1");
    if (scene < 0) throw ContentError("the build list has no scene \"Scene_1\"");
    rt.start(scene);
    rt.frame(1.0 / 60);
    rt.frame(1.0 / 60);
    TrackRecord track;
    TrackReader reader(rt, track);
    if (!reader.ready()) throw ContentError("\"Scene_1\" has no \"Player\" with the run and track components");
    reader.launchAsGhost();
    for (int p = 2; p < patches; ++p) reader.nextPatch();
    track.sortBoxes();
    survey.patches += int(track.patchBases.size());
    survey.obstacles += reader.obstaclesRead();
    walk(track, seed, survey.spots);
  }
  return survey;
}

}  // namespace gm
