// The path of the current patch and of the next one in world coordinates.
// Every physics step the player controller asks SetNextMidPointandRotation
// to turn its distance along the current path into a centre-line point, a
// heading and a direction; at the end of a path this switches to the next
// patch (asking the patch randomizer to advance). The elements generator
// asks for world points and headings at fractions of a path.
#pragma once
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class InGameScriptCS;
class ControllerScriptCS;
class PatchesRandomizerCS;
class ElementsGeneratorCS;
class PathLineDrawerCS;

class CheckPointsMainCS : public Component {
  GM_COMPONENT(CheckPointsMainCS)
 public:
  float defaultPathLength = 3000;
  // One value for the whole class, as the game keeps it: the length of the
  // current patch's path.
  static inline float fPathLength = 3000;
  float CurrentAngle = 0;
  Vec3 CurrentDir{};
  Vec2 Current_MidPoint{};
  std::vector<Vec3> CPPositions;
  std::vector<Vec3> NextCPPositions;
  float WaypointAngle = 0;
  float CurrentPercent = 0;
  GameObject* goCPsGroup = nullptr;
  GameObject* goNextCPsGroup = nullptr;
  Transform* tCPsGroup = nullptr;
  Transform* tNextCPsGroup = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  PatchesRandomizerCS* hPatchesRandomizerCS = nullptr;
  ElementsGeneratorCS* hElementsGeneratorCS = nullptr;
  int PatchNumber = 0;

  static void describe(FieldSet<CheckPointsMainCS>& f) {
    f.field("defaultPathLength", &CheckPointsMainCS::defaultPathLength);
  }

  void start() override;

  float getDefaultPathLength() const { return defaultPathLength; }
  void setChildGroups();
  void SetCurrentPatchCPs();
  void SetNextPatchCPs();

  static Vec3 Interp(const std::vector<Vec3>& pts, float t);
  // Returns the new distance on the current path.
  float SetNextMidPointandRotation(float CurrentDistanceOnPath, float CurrentForwardSpeed);
  static float PosAngleofVector(Vec3 InputVector);
  static Vec3 RotateY0Vector(Vec3 inputVector, float angletoRotate);

  Vec3 getCurrentWSPointBasedOnPercent(float Percent_Val);
  Vec3 getNextWSPointBasedOnPercent(float Percent_Val);

  float getCurrentAngle() const { return CurrentAngle; }
  float getWaypointAngle() const { return WaypointAngle; }
  Vec3 getCurrentDirection() const { return CurrentDir; }
  Vec2 getCurrentMidPoint() const { return Current_MidPoint; }

  // Whether a current path is loaded (SetNextMidPointandRotation needs one).
  bool hasCurrentPath() const { return CPPositions.size() >= 4; }

 private:
  // A copy of the record last found for a slot, so that a patch without a
  // group can load it again after the group's own patch is gone.
  struct CachedRecord {
    std::vector<Vec3> points;
    float length = 0;
    Transform* group = nullptr;
  };
  // The record of a group, or null with a log line naming it.
  PathLineDrawerCS* recordOf(GameObject* group, const char* which) const;
  // The points shifted by `patches` patch lengths along x into `out`
  // (capacity kept, so a run allocates nothing after the first patches).
  void loadShifted(const std::vector<Vec3>& points, int patches, std::vector<Vec3>& out) const;
  Vec3 pointAndHeading(const std::vector<Vec3>& pts, float percent);

  CachedRecord currentSource_, nextSource_;
  bool loggedNoPath_ = false;
};

}  // namespace gm
