// Sections: start and pools; choosing a kind; placing groups; placing one
// instance; the fill task of the next patch.
#include "game/track/elements_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "game/run/controller_script.h"
#include "game/track/check_points_main.h"
#include "game/track/obstacle_script.h"
#include "game/track/path_line_drawer.h"
#include "game/track/patches_randomizer.h"
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/track/track_ahead.h"

namespace gm {

namespace {
// An instance still standing at x = -1000 counts as passed in isStillAhead as long as the runner's
// x is -940 or more, so unused instances are free to take.
constexpr Vec3 kPoolPosition{-1000, 0, 0};
// How far around a new obstacle the way through is checked: more than a
// jump and a duck on either side.
constexpr float kCheckReach = 260;
// The walk starts further back: a runner comes to an obstacle with the state
// the lines before it left (a jump just landed carries its lead into the next).
constexpr float kCheckBehind = 330;
}  // namespace

// Defined here and not in the header because unique_ptr needs the complete TrackAhead to destroy
// it, and the header only declares that class.
ElementsGeneratorCS::ElementsGeneratorCS() = default;
ElementsGeneratorCS::~ElementsGeneratorCS() = default;

// --- start and pools ---------------------------------------------------------

void ElementsGeneratorCS::start() {
  iObstacleCount = int(obstaclePrefabs.size());
  iPowerupCount = int(powerupPrefabs.size());
  // The one extra kind is the currency, which takes the last index, iObstacleCount +
  // iPowerupCount.
  iTotalCount = iObstacleCount + iPowerupCount + 1;
  // While this is set getRandomElement passes powerups over, which keeps them out of the start
  // patch's draws. The first fixedUpdate clears it and, because bGenerateElements is set too,
  // starts filling the patch after the start patch.
  bPowerupPlaced = true;
  bGenerateElements = true;

  world().random().seedFromTimeOfDay();
  setPrefabHandlers();

  hPowerupsMainControllerCS = gameObject().getComponent<PowerupsMainControllerCS>();
  hPatchesRandomizerCS = gameObject().getComponent<PatchesRandomizerCS>();
  hCheckPointsMainCS = world().findComponent<CheckPointsMainCS>("Player");
  if (!hCheckPointsMainCS) {
    Log::error("ElementsGeneratorCS on \"" + gameObject().path() + "\": no CheckPointsMainCS on \"Player\"; nothing is placed");
    bGenerateElements = false;
    return;
  }

  runner_ = gameObject().getComponent<ControllerScriptCS>();
  // Made only after the null check, since it takes the path object by reference, and before the
  // first group is placed: without it placeInLane neither checks nor records obstacles.
  trackAhead_ = std::make_unique<TrackAhead>(*hCheckPointsMainCS, world().physics());
  {
    // The slowest runner takes the most steps over a check's stretch.
    const float slowest = runner_ ? std::min(runner_->fEndingWalkSpeed, runner_->fStartingWalkSpeed + 10) : 230.f;
    // The stretch is 330 + 260 = 590 long. At a speed of 230 the walk takes about 2.57 seconds,
    // and dividing by the step time gives the number of steps. The 2 added below cover the
    // rounding down.
    const float steps = (kCheckBehind + kCheckReach) / (slowest * reach_.stepSeconds());
    walkMemo_.reserve(size_t(std::max(steps, 0.f)) + 2, TrackAhead::kRoomBoxes);
  }
  // The first fifth of the start patch stays free of elements; fills of later patches begin at 0.
  // Each group returns how far to move on, and the loop ends when less than a hundredth of the
  // path is left.
  float location = 0.2f;
  do {
    const int e = getRandomElement();
    location += generateElements(e, location, true);
  } while (location < 0.99f);
}

// Adds `count` instances to the one the caller has already put in the pool. An instance that
// cannot be made is left out, so the pool may be shorter than asked but holds no null pointers.
void ElementsGeneratorCS::buildPool(Element& e, const ObjectTemplate& t, int count, bool pickup) {
  e.tPrefabHandle.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    GameObject* o = world().instantiate(t, kPoolPosition, Quat{}, tPrefabHandlesParent);
    if (!o) continue;
    if (pickup)
      if (auto* ps = o->getComponent<PowerupScriptCS>()) ps->setEnabled(true);
    e.tPrefabHandle.push_back(&o->transform());
  }
}

void ElementsGeneratorCS::setPrefabHandlers() {
  GameObject* group = world().find("PFHandlesGroup");
  if (!group) {
    Log::error("ElementsGeneratorCS: the scene has no \"PFHandlesGroup\"; the element pools are made at the top of the scene");
  }
  tPrefabHandlesParent = group ? &group->transform() : nullptr;
  // Every kind gets an entry, even one that is left out below, so indices keep matching the prefab
  // lists. A left-out kind keeps frequency 0 and can't win a draw by weight, and its empty pool
  // makes instantiateElement return early.
  elements.assign(size_t(iTotalCount), Element{});
  kindBoxes_.assign(size_t(iTotalCount), {});

  // Reads a template's data component from a first instance, which then
  // becomes the first member of the pool.
  auto firstInstance = [&](const ObjectTemplate* t, const char* list, size_t index) -> GameObject* {
    if (!t) {
      Log::error("ElementsGeneratorCS: " + std::string(list) + " entry " + std::to_string(index) +
                 " is empty; that kind is left out");
      return nullptr;
    }
    return world().instantiate(*t, kPoolPosition, Quat{}, tPrefabHandlesParent);
  };
  auto missingData = [&](GameObject* first, const ObjectTemplate& t, const char* component) {
    Log::error("ElementsGeneratorCS: template \"" + t.name() + "\" has no " + component +
               " data component; that kind is left out");
    world().destroy(first);
  };

  for (int i = 0; i < iObstacleCount; ++i) {
    Element& e = elements[size_t(i)];
    const ObjectTemplate* t = obstaclePrefabs[size_t(i)];
    GameObject* first = firstInstance(t, "obstaclePrefabs", size_t(i));
    if (!first) continue;
    auto* data = first->getComponent<ObstacleScriptCS>();
    if (!data) {
      missingData(first, *t, "ObstacleScriptCS");
      continue;
    }
    e.iFrequency = data->frequency;
    e.elementType = data->obstacleAreaType;
    readKindBoxes(i, *first);
    e.tPrefabHandle.push_back(&first->transform());
    // The first instance comes on top of these, so a frequency of 5 gives a pool of 21.
    buildPool(e, *t, 4 * e.iFrequency, false);
  }

  // Powerups and currency share the same data component, so the caller passes the element type;
  // obstacles read theirs from the template. No collider boxes are read here, and the empty entry
  // in kindBoxes_ is what exempts pickups from the way-through check.
  auto pickupKind = [&](int index, const ObjectTemplate* t, const char* list, size_t listIndex, ElementType type,
                        int poolFactor) {
    Element& e = elements[size_t(index)];
    GameObject* first = firstInstance(t, list, listIndex);
    if (!first) return;
    auto* data = first->getComponent<PowerupScriptCS>();
    if (!data) {
      missingData(first, *t, "PowerupScriptCS");
      return;
    }
    data->setEnabled(true);
    e.iFrequency = data->frequency;
    e.elementType = type;
    e.tPrefabHandle.push_back(&first->transform());
    buildPool(e, *t, poolFactor * e.iFrequency, true);
  };
  for (int i = 0; i < iPowerupCount; ++i)
    pickupKind(iObstacleCount + i, powerupPrefabs[size_t(i)], "powerupPrefabs", size_t(i), ElementType::Powerup, 1);
  pickupKind(iObstacleCount + iPowerupCount, currencyPrefab, "currencyPrefab", 0, ElementType::Currency, 11);

  for (Element& e : elements) e.iPrefabHandleIndex = 0;
}

// --- choosing a kind -----------------------------------------------------------

bool ElementsGeneratorCS::isPowerupActive() const {
  return hPowerupsMainControllerCS && hPowerupsMainControllerCS->isPowerupActive();
}

// Each kind draws a random number times its frequency and the largest wins. This isn't a plain
// proportional choice: between frequencies 10 and 5, with draws even over 0 to 1, the second wins
// a quarter of the time, not a third. The strict comparison keeps frequency 0 from winning, and if
// nothing wins, index 0 is returned.
int ElementsGeneratorCS::getRandomElement() {
  Random& random = world().random();
  const bool powerupActive = isPowerupActive();
  int best = 0;
  float bestWeight = 0;
  // fixedUpdate adds one to the counter for each fill and only this branch resets it. With the
  // default limit of 2, the third fill after a reset is the first to get here, as 3 > 2. If a
  // powerup is active then, the counter stays high and the branch waits for it to end.
  if (iLastPowerupGenerated > iForcePowerupGeneration && !powerupActive && !bPowerupPlaced) {
    for (int i = iObstacleCount; i < iObstacleCount + iPowerupCount; ++i) {
      const float w = random.value() * float(elements[size_t(i)].iFrequency);
      if (w > bestWeight) {
        bestWeight = w;
        best = i;
      }
    }
    iLastPowerupGenerated = 0;
  } else {
    for (int i = 0; i < iTotalCount; ++i) {
      const Element& e = elements[size_t(i)];
      if (e.elementType == ElementType::Powerup && (powerupActive || bPowerupPlaced)) continue;
      const float w = random.value() * float(e.iFrequency);
      if (w > bestWeight) {
        bestWeight = w;
        best = i;
      }
    }
  }
  // Set when a powerup is drawn, not when it is placed, so later draws pass powerups over until
  // fixedUpdate clears the flag for the next fill.
  if (best < int(elements.size()) && elements[size_t(best)].elementType == ElementType::Powerup) bPowerupPlaced = true;
  return best;
}

// --- placing groups --------------------------------------------------------------

Vec3 ElementsGeneratorCS::getPosition(float fLocation, bool bStartPatch) {
  return bStartPatch ? hCheckPointsMainCS->getCurrentWSPointBasedOnPercent(fLocation)
                     : hCheckPointsMainCS->getNextWSPointBasedOnPercent(fLocation);
}

RaycastHit ElementsGeneratorCS::getHitInfo(Vec3 v3Position) {
  RaycastHit hit{};
  // The ground is looked for from 100 above the point to 100 below it. On a miss, or without a
  // physics world, an empty hit is returned and placeInLane takes the height from that.
  PhysicsWorld* physics = world().physics();
  if (!physics || !physics->linecast(v3Position + Vec3{0, 100, 0}, v3Position + Vec3{0, -100, 0}, kGroundMask, hit))
    return RaycastHit{};
  return hit;
}

void ElementsGeneratorCS::placeInLane(int elementNumber, float location, bool bStartPatch, float laneOffset) {
  const bool obstacle = elementNumber >= 0 && size_t(elementNumber) < kindBoxes_.size() && !kindBoxes_[size_t(elementNumber)].empty();
  const float along = trackAhead_ ? trackAhead_->alongOf(location, bStartPatch) : 0.f;
  // Checked before anything is moved, so a refused obstacle uses up no pool instance. Pickups have
  // no boxes and skip the check.
  if (obstacle && trackAhead_ && !leavesAWayThrough(elementNumber, along, laneOffset)) {
    ++iPlacementsRefused;
    return;
  }
  const Vec3 p = getPosition(location, bStartPatch);
  const float angle = -hCheckPointsMainCS->WaypointAngle;
  const RaycastHit hit = getHitInfo({p.x, p.y, p.z + laneOffset});
  // instantiateElement returns nothing, so the counter shows whether an instance was really
  // placed. If the spot stayed empty, its boxes must not be recorded, or later checks would steer
  // around an obstacle that isn't there.
  const int made = iPlacementsMade;
  instantiateElement(elementNumber, {p.x, hit.point.y, p.z + laneOffset}, angle, hit.normal);
  if (obstacle && trackAhead_ && iPlacementsMade != made)
    for (passability::Box b : kindBoxes_[size_t(elementNumber)]) {
      b.a0 += along, b.a1 += along, b.l0 += laneOffset, b.l1 += laneOffset;
      trackAhead_->add(b);
    }
}

// --- keeping a way through ---------------------------------------------------------

void ElementsGeneratorCS::readKindBoxes(int kind, GameObject& instance) {
  std::vector<Collider*> colliders;
  instance.getComponentsInChildren(colliders);
  const Vec3 origin = instance.transform().position();
  for (Collider* c : colliders) {
    // A trigger reports contact but doesn't block, so it has no part in whether a runner gets
    // through.
    if (c->isTrigger) continue;
    // Made unturned: local +x is along the path, +z the lateral.
    const Aabb b = c->worldBounds();
    // Stored relative to the instance's origin so that the box can be shifted to any spot. A
    // collider from x = -1004 to -996 on an instance at -1000 becomes -4 to 4, and at 500 along
    // the track it covers 496 to 504.
    kindBoxes_[size_t(kind)].push_back({b.min.x - origin.x, b.max.x - origin.x, b.min.z - origin.z, b.max.z - origin.z,
                                        b.min.y - origin.y, b.max.y - origin.y});
  }
}

float ElementsGeneratorCS::runnerSpeed() const {
  // A little above the speed now: the patch is met a few seconds later.
  if (!runner_) return 230;
  // Capped at the ending speed: if that is 230, a runner at 150 is checked at 160 and one at 225
  // at 230.
  return std::min(runner_->fEndingWalkSpeed, runner_->getCurrentWalkSpeed() + 10);
}

bool ElementsGeneratorCS::leavesAWayThrough(int kind, float along, float lateral) {
  if (!checkCost) return checkWayThrough(kind, along, lateral);
  const auto start = std::chrono::steady_clock::now();
  const bool through = checkWayThrough(kind, along, lateral);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  checkCost->seconds += seconds;
  ++checkCost->checks;
  const int64_t step = world().scheduler().stepCounter();
  // Checks made in the same fixed step add up, and a new step number starts a new sum. Two checks
  // of 0.2 and 0.3 ms in one step therefore count as 0.5 ms towards the worst step.
  if (step != checkCost->step) checkCost->step = step, checkCost->stepSeconds = 0;
  checkCost->stepSeconds += seconds;
  checkCost->worstStepSeconds = std::max(checkCost->worstStepSeconds, checkCost->stepSeconds);
  return through;
}

// Adds the obstacle's boxes to the track on trial, walks a runner past them and takes them out
// again whatever the result. placeInLane records the boxes for good once the instance is placed.
bool ElementsGeneratorCS::checkWayThrough(int kind, float along, float lateral) {
  std::vector<passability::Box>& shape = kindBoxes_[size_t(kind)];
  passability::Box placed[4];
  const size_t n = std::min(shape.size(), size_t(4));
  for (size_t i = 0; i < n; ++i) {
    placed[i] = shape[i];
    placed[i].a0 += along, placed[i].a1 += along, placed[i].l0 += lateral, placed[i].l1 += lateral;
    trackAhead_->add(placed[i]);
  }
  const bool through = passability::getsThroughFromAnyLane(reach_, *trackAhead_, along - kCheckBehind,
                                                           along + kCheckReach, runnerSpeed(), &walkMemo_);
  // The shifted copies are kept so that exactly the boxes added above are removed; one left behind
  // would count as an obstacle in the checks that follow.
  for (size_t i = 0; i < n; ++i) trackAhead_->remove(placed[i]);
  return through;
}

float ElementsGeneratorCS::generateElements(int elementNumber, float fLocation, bool bStartPatch) {
  if (elementNumber < 0 || elementNumber >= int(elements.size()) || !hCheckPointsMainCS) return fLocation;
  Random& random = world().random();
  switch (elements[size_t(elementNumber)].elementType) {
    case ElementType::SingleLaneObstacle: {
      for (int j = 0; j < random.range(1, 9); ++j) {
        const int lane = random.range(0, 3);
        const float laneOffset = lane == 0 ? kLaneOffset : (lane == 1 ? -kLaneOffset : 0.f);
        const int offset = random.range(0, 3);
        const float location = offset == 0   ? fLocation + fDefaultIncrement
                               : offset == 1 ? fLocation + 2 * fDefaultIncrement
                                             : fLocation;
        // The group's own location decides, so a group just before the end
        // may reach onto the extrapolated path beyond it.
        if (fLocation < 1) placeInLane(elementNumber, location, bStartPatch, laneOffset);
      }
      // With the default increment of 0.05, a group at 0.30 puts its obstacles at 0.30, 0.35 or
      // 0.40. The advance of 0.15 starts the next group at 0.45, beyond all of them.
      return 3 * fDefaultIncrement;
    }
    case ElementType::Currency: {
      const int s = random.range(0, 3);
      static constexpr float kCurrencyLane[3] = {kLaneOffset, -kLaneOffset, 0};
      // Row s lists the two lanes that kCurrencyLane[s] leaves free, so the companion element
      // never shares the currency's lane. The two tables must be changed together.
      static constexpr float kOtherLanes[3][2] = {{0, -kLaneOffset}, {kLaneOffset, 0}, {-kLaneOffset, kLaneOffset}};
      const int count = random.range(3, 7);
      const int currency = iObstacleCount + iPowerupCount;
      float location = fLocation;
      for (int k = 1; k <= count; ++k) {
        placeInLane(currency, location, bStartPatch, kCurrencyLane[s]);
        const int e = getRandomElement();
        // A multi-lane obstacle is placed with lane offset 0 by its own case below, so drawing one
        // here leaves the spot beside the currency empty. A powerup drawn here does get placed.
        if (elements[size_t(e)].elementType != ElementType::MultiLaneObstacle)
          placeInLane(e, location, bStartPatch, kOtherLanes[s][random.range(0, 2)]);
        location += 0.01f;
        // A row stops at the end of the path but still returns its full length. Five pieces from
        // 0.975 place three, at 0.975, 0.985 and 0.995, and the advance of 0.05 takes the caller
        // past its limit.
        if (location >= 1) break;
      }
      return float(count) * 0.01f;
    }
    case ElementType::MultiLaneObstacle:
      placeInLane(elementNumber, fLocation, bStartPatch, 0);
      return 0.05f;
    default:
      return fLocation;
  }
}

// --- placing one instance ----------------------------------------------------------

void ElementsGeneratorCS::instantiateElement(int elementNumber, Vec3 v3Position, float CurrentAngle, Vec3 /*hitInfoNormal*/) {
  if (elementNumber < 0 || elementNumber > iObstacleCount + iPowerupCount || elementNumber >= int(elements.size())) return;
  Element& e = elements[size_t(elementNumber)];
  if (e.tPrefabHandle.empty()) return;
  if (e.iPrefabHandleIndex >= int(e.tPrefabHandle.size())) e.iPrefabHandleIndex = 0;
  Transform* t = e.tPrefabHandle[size_t(e.iPrefabHandleIndex)];
  // The pool is used oldest first, so when its next instance is still ahead
  // every other one is too: taking it would make an obstacle or a crystal
  // vanish in front of the player. The spot stays empty instead.
  if (isStillAhead(*t)) {
    ++iPlacementsSkipped;
    return;
  }
  // Moved on only when an instance is really taken. After a skipped spot the same instance, still
  // the oldest, is tried again next time.
  e.iPrefabHandleIndex = (e.iPrefabHandleIndex + 1) % int(e.tPrefabHandle.size());

  ++iPlacementsMade;
  t->gameObject().setActive(true);
  t->setPosition(v3Position);
  // Cleared first because a reused instance still has the heading of its last place, and the turn
  // below would add to it.
  t->setLocalRotation(Quat{});
  t->rotateY(CurrentAngle);
  // Covers powerups and currency. A pickup that was collected may still carry that state, so its
  // script is set up afresh each time it is placed.
  if (elementNumber >= iObstacleCount)
    if (auto* ps = t->gameObject().getComponent<PowerupScriptCS>()) ps->initPowerupScript();
}

bool ElementsGeneratorCS::isStillAhead(const Transform& t) const {
  if (!t.gameObject().activeSelf()) return false;
  // A collected pickup follows the runner until it is placed again.
  if (auto* ps = t.gameObject().getComponent<PowerupScriptCS>(); ps && ps->PUState != 0) return false;
  // Every patch runs along +x, so world x orders the track.
  return t.position().x > transform().position().x - kPassedMargin;
}

// --- the fill task of the next patch -------------------------------------------------

void ElementsGeneratorCS::generateElements() {
  // Only a request: the next fixedUpdate picks it up, and two requests before then start a single
  // fill.
  bGenerateElements = true;
  // Called at the patch change, while the finished patch's length is still the current one.
  if (trackAhead_) trackAhead_->patchFinished(CheckPointsMainCS::fPathLength);
  walkMemo_.forget();  // the track frame moves on and the ground is asked afresh
}

void ElementsGeneratorCS::fixedUpdate() {
  if (!bGenerateElements) return;
  bPowerupPlaced = false;
  // Cleared before the task starts, so each request starts one fill and not one in every step.
  bGenerateElements = false;
  iLastPowerupGenerated += 1;
  if (!hCheckPointsMainCS) return;
  ++iFillsUnderWay;
  // The lambda captures nothing and takes the component as a parameter. A coroutine keeps its
  // parameters in its own frame, while captures would live in this temporary lambda and be gone
  // after the first suspension.
  startTask([](ElementsGeneratorCS& self) -> Task {
    co_await nextFixedStep();
    float location = 0;
    for (;;) {
      const int e = self.getRandomElement();
      location += self.generateElements(e, location, false);
      if (location >= 0.99f) break;
      co_await nextFixedStep();
    }
    --self.iFillsUnderWay;
  }(*this));
}

}  // namespace gm
