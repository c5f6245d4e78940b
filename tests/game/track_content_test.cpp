// The track content: every patch template's record is what preparing its
// markers gives, the paths join, the ground is where it should be (and
// missing only in pits a jump clears), and every obstacle can be passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/mesh_renderer.h"
#include "game/run/controller_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/obstacle_script.h"
#include "game/track/path_line_drawer.h"
#include "game/track/path_spline.h"
#include "game/track/patches_randomizer.h"
#include "game/track/pits_main_controller.h"
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/track/siren_rotate.h"
#include "platform/headless/harness.h"

namespace gm {
namespace {

constexpr uint32_t kGroundMask = 1u << 9;

// The game scene, loaded and started, with its track lists.
struct TrackContent : ::testing::Test {
  static inline Harness* h = nullptr;
  static void SetUpTestSuite() {
    h = new Harness();
    h->loadScene(1);
    h->frames(2);
  }
  static void TearDownTestSuite() {
    delete h;
    h = nullptr;
  }
  static World& world() { return h->world(); }
  static PatchesRandomizerCS& patches() { return *h->component<PatchesRandomizerCS>("Player"); }
  static ElementsGeneratorCS& elements() { return *h->component<ElementsGeneratorCS>("Player"); }
  // A patch of the scene's list placed far from the running track.
  static GameObject* place(const ObjectTemplate& t, float z = 20000) { return world().instantiate(t, {0, 0, z}, Quat{}); }
};

// How far a jump taken at the starting speed carries the runner, as the
// player controller moves it (fixed step 0.02, speed eased towards the boost).
float jumpSpan(const ControllerScriptCS& c) {
  const float dt = 0.02f;
  float v = c.fJumpPush, h = 0, forward = c.fStartingWalkSpeed * dt, span = 0;
  for (int step = 0; step < 1000; ++step) {
    const float target = c.fStartingWalkSpeed * dt * (1 + 50 / c.fStartingWalkSpeed);
    forward = Lerp(forward, target, dt * 1);
    span += forward;
    v = std::clamp(v - 500 * dt, -c.fJumpPush, c.fJumpPush);
    h += v * (dt / 1.4f);
    if (h < 0) break;
  }
  return span;
}

float jumpPeak(const ControllerScriptCS& c) { return c.fJumpPush * c.fJumpPush / (2 * 500) / 1.4f; }

TEST_F(TrackContent, SceneCarriesTheTrackComponentsAndTheirLists) {
  GameObject* player = world().find("Player");
  ASSERT_NE(player, nullptr);
  EXPECT_NE(player->getComponent<CheckPointsMainCS>(), nullptr);
  EXPECT_NE(player->getComponent<PitsMainControllerCS>(), nullptr);
  EXPECT_NE(player->getComponent<PowerupsMainControllerCS>(), nullptr);
  EXPECT_GE(patches().patchesPrefabs.size(), 6u);
  EXPECT_NE(world().find("PFHandlesGroup"), nullptr);
  auto* siren = h->component<SirenRotateCS>("Enemy");
  ASSERT_NE(siren, nullptr);
  ASSERT_NE(world().find("Enemy/SirenLight"), nullptr);
  EXPECT_EQ(siren->tBackgroundRotation, &world().find("Enemy/SirenLight")->transform());
}

TEST_F(TrackContent, EveryStoredRecordIsWhatPreparingItsMarkersGives) {
  for (const ObjectTemplate* t : patches().patchesPrefabs) {
    SCOPED_TRACE(t->name());
    GameObject* patch = place(*t, 0);  // at the origin: marker positions read back exactly
    int groups = 0;
    GameObject* group = nullptr;
    for (Transform* c : patch->transform().children())
      if (c->gameObject().name().find("CheckPoints") != std::string::npos) {
        ++groups;
        group = &c->gameObject();
      }
    ASSERT_EQ(groups, 1);
    auto* record = group->getComponent<PathLineDrawerCS>();
    ASSERT_NE(record, nullptr);
    const std::vector<Vec3> stored = record->Parameterized_CPPositions;
    const float storedLength = record->fPathLength;
    ASSERT_EQ(stored.size(), 53u);
    ASSERT_TRUE(record->SetCPValues());
    ASSERT_EQ(record->Parameterized_CPPositions.size(), 53u);
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_NEAR(record->Parameterized_CPPositions[i].x, stored[i].x, 1e-3f) << i;
      EXPECT_NEAR(record->Parameterized_CPPositions[i].z, stored[i].z, 1e-3f) << i;
      EXPECT_EQ(stored[i].y, 0.f);
    }
    EXPECT_NEAR(record->fPathLength, storedLength, 1e-3f);
    world().destroy(patch);
    h->frames(1);  // gone before the next one is placed in the same spot
  }
}

TEST_F(TrackContent, PathsRunAlongXAndJoinTheirNeighbours) {
  for (const ObjectTemplate* t : patches().patchesPrefabs) {
    SCOPED_TRACE(t->name());
    GameObject* patch = place(*t);
    auto* record = patch->transform().find("CheckPoints")->gameObject().getComponent<PathLineDrawerCS>();
    const auto& pts = record->Parameterized_CPPositions;
    Vec3 start = pathspline::Interp(pts, 0), end = pathspline::Interp(pts, 1);
    EXPECT_NEAR(start.x, 0.f, 1e-2f);
    EXPECT_NEAR(start.z, 0.f, 1e-2f);
    EXPECT_NEAR(end.x, 3000.f, 1e-1f);
    EXPECT_NEAR(end.z, 0.f, 1e-1f);
    for (float at : {0.f, 1.f}) {
      Vec3 dir = pathspline::Interp(pts, at + 0.001f) - pathspline::Interp(pts, at - 0.001f);
      EXPECT_NEAR(pathspline::signedHeading(pathspline::PosAngleofVector(dir)), 0.f, 0.5f) << at;
    }
    EXPECT_GE(record->fPathLength, 3000.f);
    EXPECT_LT(record->fPathLength, 3150.f);
    world().destroy(patch);
    h->frames(1);  // gone before the next one is placed in the same spot
  }
}

TEST_F(TrackContent, GroundIsOnLayerNineAndMissingOnlyInPitsThatAJumpClears) {
  auto* controller = h->component<ControllerScriptCS>("Player");
  ASSERT_NE(controller, nullptr);
  const float span = jumpSpan(*controller);
  EXPECT_GT(span, 100.f);
  int pitPatches = 0;
  float highest = 0;
  for (const ObjectTemplate* t : patches().patchesPrefabs) {
    SCOPED_TRACE(t->name());
    const float z0 = 20000;
    GameObject* patch = place(*t, z0);
    std::vector<MeshCollider*> grounds;
    patch->getComponentsInChildren(grounds);
    ASSERT_FALSE(grounds.empty());
    for (MeshCollider* g : grounds) {
      EXPECT_EQ(g->gameObject().layer(), 9);
      EXPECT_NE(g->gameObject().getComponent<MeshRenderer>(), nullptr);
    }
    std::vector<BoxCollider*> boxes;
    patch->getComponentsInChildren(boxes);
    EXPECT_TRUE(boxes.empty());  // nothing on a patch but its ground collides
    auto* record = patch->transform().find("CheckPoints")->gameObject().getComponent<PathLineDrawerCS>();
    // Walk the centre line and both outer lanes; note every gap in the ground.
    std::vector<float> gaps;
    float gapStart = -1, distanceAlong = 0;
    int laneMismatches = 0;
    Vec3 previous = pathspline::Interp(record->Parameterized_CPPositions, 0);
    for (int i = 0; i <= 3000; ++i) {
      const float u = float(i) / 3000.f;
      Vec3 p = pathspline::Interp(record->Parameterized_CPPositions, u);
      distanceAlong += distance(p, previous);
      previous = p;
      bool lanes[3];
      for (int lane = 0; lane < 3; ++lane) {
        RaycastHit hit;
        Vec3 q = p + Vec3{0, 0, z0 + 16.f * float(lane - 1)};
        lanes[lane] = world().physics()->linecast(q + Vec3{0, 150, 0}, q + Vec3{0, -100, 0}, kGroundMask, hit);
        if (lanes[lane]) highest = std::max(highest, hit.point.y);
      }
      const bool solid = lanes[1];
      // A pit spans every lane (the gap's edges may lie a unit apart on bends).
      if (lanes[0] != solid || lanes[2] != solid) ++laneMismatches;
      if (!solid && gapStart < 0) gapStart = distanceAlong;
      if (solid && gapStart >= 0) {
        gaps.push_back(distanceAlong - gapStart);
        gapStart = -1;
      }
    }
    EXPECT_LT(gapStart, 0.f) << "the ground reaches the end of the patch";
    EXPECT_LE(laneMismatches, 2 * int(gaps.size()));
    for (float g : gaps) {
      EXPECT_GT(g, 20.f) << "a pit is wide enough to fall into";
      EXPECT_LT(g + 60.f, span) << "a jump at the starting speed clears a pit with room to spare";
    }
    pitPatches += !gaps.empty();
    world().destroy(patch);
    h->frames(1);  // gone before the next one is placed in the same spot
  }
  EXPECT_GE(pitPatches, 1);
  EXPECT_GT(highest, 10.f) << "some patch changes height";
}

// The runner's sensors as the scene builds them: centred 5.6 above the
// ground (0.6 stance + 5), halved in every axis while ducking.
struct SensorBox {
  float halfHeight, halfWidth;
};
SensorBox sensorOf(World& w, const char* name) {
  GameObject* o = w.find(name);
  auto* box = o ? o->getComponent<BoxCollider>() : nullptr;
  if (!box) return {5, 4.5f};
  Vec3 s = scale(box->size, o->transform().localScale());
  return {s.y / 2, s.z / 2};
}

TEST_F(TrackContent, EveryObstacleBlocksARunnerAndCanBePassed) {
  auto* controller = h->component<ControllerScriptCS>("Player");
  const SensorBox front = sensorOf(world(), "PlayerFrontCollider");
  const SensorBox sides = sensorOf(world(), "PlayerSidesCollider");
  const float centre = 5.6f;
  const float standingTop = centre + front.halfHeight, standingBottom = centre - front.halfHeight;
  const float duckedTop = centre + std::max(front.halfHeight, sides.halfHeight) / 2;
  // Over most of the jump the runner is higher than half its peak.
  const float jumpClearance = standingBottom + jumpPeak(*controller) / 2;
  int jumpOnly = 0, duckOnly = 0, dodgeOnly = 0, acrossTheTrack = 0;
  for (const ObjectTemplate* t : elements().obstaclePrefabs) {
    SCOPED_TRACE(t->name());
    GameObject* o = place(*t);
    auto* data = o->getComponent<ObstacleScriptCS>();
    ASSERT_NE(data, nullptr);
    EXPECT_GE(data->frequency, 1);
    std::vector<BoxCollider*> boxes;
    o->getComponentsInChildren(boxes);
    ASSERT_FALSE(boxes.empty());
    float bottom = 1e9f, top = -1e9f, halfWidth = 0;
    for (BoxCollider* b : boxes) {
      EXPECT_FALSE(b->isTrigger);
      EXPECT_NE(b->gameObject().layer(), 9);
      const Vec3 local = b->gameObject().transform().position() - o->transform().position();
      bottom = std::min(bottom, local.y + b->center.get().y - b->size.get().y / 2);
      top = std::max(top, local.y + b->center.get().y + b->size.get().y / 2);
      halfWidth = std::max(halfWidth, std::fabs(local.z + b->center.get().z) + b->size.get().z / 2);
    }
    EXPECT_LT(bottom, standingTop);
    EXPECT_GT(top, standingBottom);
    const bool jumpable = top < jumpClearance;
    const bool duckable = bottom > duckedTop;
    const bool spansTrack = halfWidth >= 30;
    // Lanes lie 16 apart; an obstacle in one lane must leave the next one free.
    const bool leavesSideLanesFree = halfWidth + sides.halfWidth < 16 - 1;
    if (data->obstacleAreaType == ElementType::SingleLaneObstacle) {
      // A cluster can fill all three lanes at one spot.
      EXPECT_TRUE(jumpable || duckable) << "top " << top << " bottom " << bottom;
      EXPECT_LT(halfWidth, 8.5f);
    } else {
      ASSERT_EQ(data->obstacleAreaType, ElementType::MultiLaneObstacle);
      // Placed alone on the centre line: either across the track and jumpable
      // or duckable, or in the centre lane only, to be dodged.
      EXPECT_TRUE((spansTrack && (jumpable || duckable)) || leavesSideLanesFree) << "half width " << halfWidth;
    }
    jumpOnly += jumpable && !duckable && !spansTrack;
    duckOnly += duckable && !jumpable && !spansTrack;
    dodgeOnly += !jumpable && !duckable && leavesSideLanesFree;
    acrossTheTrack += spansTrack;
    world().destroy(o);
    h->frames(1);
  }
  EXPECT_GE(jumpOnly, 1);
  EXPECT_GE(duckOnly, 1);
  EXPECT_GE(dodgeOnly, 1);
  EXPECT_GE(acrossTheTrack, 1);
}

TEST_F(TrackContent, PickupsCarryTheirDataAndTheMeshesTheyHide) {
  using PowerUps = PowerupsMainControllerCS::PowerUps;
  ASSERT_NE(elements().currencyPrefab, nullptr);
  GameObject* coin = place(*elements().currencyPrefab);
  ASSERT_NE(coin->getComponent<PowerupScriptCS>(), nullptr);
  EXPECT_EQ(coin->getComponent<PowerupScriptCS>()->powerupType, PowerUps::Currency);
  for (const char* child : {"A_Crystal", "Shadow"}) {
    ASSERT_NE(coin->transform().find(child), nullptr) << child;
    EXPECT_NE(coin->transform().find(child)->gameObject().getComponentInChildren<MeshRenderer>(), nullptr);
  }
  std::vector<PowerUps> kinds;
  for (const ObjectTemplate* t : elements().powerupPrefabs) {
    GameObject* o = place(*t);
    auto* data = o->getComponent<PowerupScriptCS>();
    ASSERT_NE(data, nullptr) << t->name();
    kinds.push_back(data->powerupType);
    if (data->powerupType == PowerUps::Magnetism) {
      EXPECT_NE(o->transform().find("Center"), nullptr);
    }
    std::vector<Collider*> colliders;
    o->getComponentsInChildren(colliders);
    EXPECT_TRUE(colliders.empty()) << "pick-up is by distance";
    world().destroy(o);
  }
  world().destroy(coin);
  h->frames(1);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<PowerUps>{PowerUps::Magnetism, PowerUps::Ghost}));
}

}  // namespace
}  // namespace gm
