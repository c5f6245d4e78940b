// Fills every patch with obstacles, currency and powerups from reusable
// pools built on start: placing an element moves and activates the next
// instance of its kind's pool; nothing is created or destroyed during a run.
// The start patch is filled at once; every later patch one group per physics
// step while the player is still on the patch before it.
//
// Element layout: obstacles (obstaclePrefabs order), then powerups
// (powerupPrefabs order), then the currency.
#pragma once
#include <memory>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"
#include "game/track/element_type.h"
#include "game/track/passability.h"

namespace gm {

class PowerupsMainControllerCS;
class CheckPointsMainCS;
class PatchesRandomizerCS;
class ControllerScriptCS;
class TrackAhead;

struct Element {
  std::vector<Transform*> tPrefabHandle;  // the pool
  int iFrequency = 0;
  ElementType elementType = ElementType::Null;
  int iPrefabHandleIndex = 0;  // the instance used next, cyclically
};

class ElementsGeneratorCS : public Component {
  GM_COMPONENT(ElementsGeneratorCS)
 public:
  static constexpr int kGroundLayer = 9;
  static constexpr uint32_t kGroundMask = 1u << kGroundLayer;  // 0x200
  // Lane offsets, added to the world z of the path point.
  static constexpr float kLaneOffset = 15;

  std::vector<const ObjectTemplate*> obstaclePrefabs;
  std::vector<const ObjectTemplate*> powerupPrefabs;
  const ObjectTemplate* currencyPrefab = nullptr;
  std::vector<Element> elements;
  Transform* tPrefabHandlesParent = nullptr;
  int iObstacleCount = 0;
  int iPowerupCount = 0;
  int iTotalCount = 0;
  PowerupsMainControllerCS* hPowerupsMainControllerCS = nullptr;
  CheckPointsMainCS* hCheckPointsMainCS = nullptr;
  PatchesRandomizerCS* hPatchesRandomizerCS = nullptr;
  float fDefaultIncrement = 0.05f;
  int iLastPowerupGenerated = 0;
  int iForcePowerupGeneration = 2;
  bool bPowerupPlaced = false;
  bool bGenerateElements = false;
  // Placements left out because the pool's next instance still stood ahead
  // of the runner (the pools are sized so that this stays rare).
  int iPlacementsSkipped = 0;
  int iPlacementsMade = 0;
  // Obstacles left out because they would have left no lane and no action
  // that gets a runner through (the group's rule alone can wall the track off).
  int iPlacementsRefused = 0;
  int iFillsUnderWay = 0;  // fill tasks of a next patch still placing groups
  // How far behind the runner an instance must be before it may be taken:
  // the camera trails the runner, so a just-passed one is still in sight.
  static constexpr float kPassedMargin = 60;
  // What the way-through checks cost, for the track benchmark; the game
  // leaves it unset and pays nothing for it.
  struct CheckCost {
    int checks = 0;
    double seconds = 0;
    // The most the checks took in one fixed step (a fill places one group a step).
    double worstStepSeconds = 0;
    int64_t step = -1;
    double stepSeconds = 0;
  };
  CheckCost* checkCost = nullptr;

  static void describe(FieldSet<ElementsGeneratorCS>& f) {
    f.field("obstaclePrefabs", &ElementsGeneratorCS::obstaclePrefabs);
    f.field("powerupPrefabs", &ElementsGeneratorCS::powerupPrefabs);
    f.field("currencyPrefab", &ElementsGeneratorCS::currencyPrefab);
    f.field("fDefaultIncrement", &ElementsGeneratorCS::fDefaultIncrement);
    f.field("iForcePowerupGeneration", &ElementsGeneratorCS::iForcePowerupGeneration);
  }

  ElementsGeneratorCS();
  ~ElementsGeneratorCS() override;
  void start() override;
  void fixedUpdate() override;

  void setPrefabHandlers();
  // Requests a fill of the next patch (the patch randomizer calls it).
  void generateElements();
  int getRandomElement();
  // Places one group of kind elementNumber at fLocation of the current
  // (bStartPatch) or next patch; returns the advance of the location.
  float generateElements(int elementNumber, float fLocation, bool bStartPatch);
  Vec3 getPosition(float fLocation, bool bStartPatch);
  RaycastHit getHitInfo(Vec3 v3Position);
  void instantiateElement(int elementNumber, Vec3 v3Position, float CurrentAngle, Vec3 hitInfoNormal);

 private:
  // One element at the path point of `location`, shifted by a lane offset
  // in world z and set on the ground below.
  void placeInLane(int elementNumber, float location, bool bStartPatch, float laneOffset);
  bool isPowerupActive() const;
  // Whether a pool instance stands on the track ahead of (or just behind) the runner.
  bool isStillAhead(const Transform& t) const;
  // Pool instances of one template; null entries when it cannot be built.
  void buildPool(Element& e, const ObjectTemplate& t, int count, bool pickup);
  // The obstacle kind's collider boxes around its origin, read from an instance.
  void readKindBoxes(int kind, GameObject& instance);
  // Whether an obstacle of `kind` at the location still leaves a way through.
  bool leavesAWayThrough(int kind, float along, float lateral);
  bool checkWayThrough(int kind, float along, float lateral);
  float runnerSpeed() const;

  std::vector<std::vector<passability::Box>> kindBoxes_;  // by element kind; empty for pickups
  std::unique_ptr<TrackAhead> trackAhead_;
  passability::Reach reach_{passability::RunnerShape{}, 1.0f};
  passability::WalkMemo walkMemo_;  // several obstacles are tried at one spot in a row
  ControllerScriptCS* runner_ = nullptr;
};

}  // namespace gm
