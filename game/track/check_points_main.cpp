/*
 * Keeps the player on the track's centre line across a chain of patches. setChildGroups copies the
 * path records of the current and next patch into two caches, and SetCurrentPatchCPs and
 * SetNextPatchCPs shift those copies along x to where the patches lie. SetNextMidPointandRotation
 * then turns a travelled distance into a point and heading, and changes patch when the path runs
 * out. PatchNumber ties these steps together, so the current patch has to be set before the next
 * one.
 */
#include "game/track/check_points_main.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/track/elements_generator.h"
#include "game/track/path_line_drawer.h"
#include "game/track/path_spline.h"
#include "game/track/patches_randomizer.h"
#include "game/track/track_partners.h"

namespace gm {

namespace {

std::string describePatch(const GameObject& patch) {
  std::string s = "patch \"" + patch.path() + "\"";
  if (const ObjectTemplate* t = patch.sourceTemplate()) s += " (template \"" + t->name() + "\")";
  return s;
}

// The last direct child whose name contains "CheckPoints", or null.
GameObject* checkpointGroupOf(GameObject& patch) {
  GameObject* found = nullptr;
  for (Transform* child : patch.transform().children())
    if (child->gameObject().name().find("CheckPoints") != std::string::npos) found = &child->gameObject();
  return found;
}

}  // namespace

void CheckPointsMainCS::start() {
  WaypointAngle = 0;
  // A provisional length that stands until SetCurrentPatchCPs loads a usable record.
  fPathLength = defaultPathLength;
  CurrentPercent = 0;
  GameObject& self = gameObject();
  hInGameScriptCS = self.getComponent<InGameScriptCS>();
  hControllerScriptCS = self.getComponent<ControllerScriptCS>();
  hPatchesRandomizerCS = self.getComponent<PatchesRandomizerCS>();
  hElementsGeneratorCS = self.getComponent<ElementsGeneratorCS>();
}

PathLineDrawerCS* CheckPointsMainCS::recordOf(GameObject* group, const char* which) const {
  auto* record = group->getComponent<PathLineDrawerCS>();
  std::string why;
  if (!record) {
    why = "has no PathLineDrawerCS path record";
  } else if (!record->isUsable(&why)) {
    why = "has a path record that " + why;
  } else {
    return record;
  }
  Log::error("CheckPointsMainCS: the checkpoint group \"" + group->path() + "\" of the " + which + " patch " + why +
             "; the previous path is used again");
  return nullptr;
}

void CheckPointsMainCS::setChildGroups() {
  if (!hPatchesRandomizerCS) {
    Log::error("CheckPointsMainCS on \"" + gameObject().path() + "\": no PatchesRandomizerCS beside it; no path can be loaded");
    return;
  }
  // The group and source members are references, so writing through a slot changes the component's
  // own fields. The two slots are handled independently: a fault in the current patch does not
  // keep the next one from loading.
  struct Slot {
    GameObject* patch;
    GameObject*& group;
    const char* which;
    CachedRecord& source;
  };
  Slot slots[] = {{hPatchesRandomizerCS->getCurrentPatch(), goCPsGroup, "current", currentSource_},
                  {hPatchesRandomizerCS->getNextPatch(), goNextCPsGroup, "next", nextSource_}};
  for (Slot& s : slots) {
    if (!s.patch) continue;  // the randomizer has logged why there is none
    GameObject* group = checkpointGroupOf(*s.patch);
    if (!group) {
      Log::error("CheckPointsMainCS: " + describePatch(*s.patch) +
                 " has no child whose name contains \"CheckPoints\"; the previous path is used again");
      continue;
    }
    s.group = group;
    // The record is copied now: the previous patch's group may be destroyed
    // before a later patch without a group would load it again.
    if (PathLineDrawerCS* record = recordOf(group, s.which)) {
      s.source.points = record->Parameterized_CPPositions;
      s.source.length = record->fPathLength;
      s.source.group = &group->transform();
    }
  }
}

void CheckPointsMainCS::loadShifted(const std::vector<Vec3>& points, int patches, std::vector<Vec3>& out) const {
  // The cached points stay unshifted, so the same record can be placed again for a later patch.
  // For example, with a default length of 200 and patches at 3, a point at x 10 lands at 610. The
  // output must not be the input list.
  out.assign(points.begin(), points.end());
  const float shift = defaultPathLength * float(patches);
  for (Vec3& p : out) p.x += shift;
}

void CheckPointsMainCS::SetCurrentPatchCPs() {
  CurrentAngle = 90;
  // With fewer than four cached points the old path and its length remain in use.
  if (currentSource_.points.size() >= 4) {
    tCPsGroup = currentSource_.group;
    fPathLength = currentSource_.length;
    loadShifted(currentSource_.points, PatchNumber, CPPositions);
  }
  // Counted even when nothing was loaded, so the offset keeps pace with the patches. If
  // PatchNumber was 2, the current path was shifted by two lengths and SetNextPatchCPs now shifts
  // by three.
  PatchNumber += 1;
}

void CheckPointsMainCS::SetNextPatchCPs() {
  if (nextSource_.points.size() >= 4) {
    tNextCPsGroup = nextSource_.group;
    loadShifted(nextSource_.points, PatchNumber, NextCPPositions);
  }
}

Vec3 CheckPointsMainCS::Interp(const std::vector<Vec3>& pts, float t) { return pathspline::Interp(pts, t); }
float CheckPointsMainCS::PosAngleofVector(Vec3 InputVector) { return pathspline::PosAngleofVector(InputVector); }
Vec3 CheckPointsMainCS::RotateY0Vector(Vec3 inputVector, float angletoRotate) {
  return pathspline::RotateY0Vector(inputVector, angletoRotate);
}

// The speed is added as the distance covered in this one call, and the caller has to pass the
// returned distance back in next time.
float CheckPointsMainCS::SetNextMidPointandRotation(float CurrentDistanceOnPath, float CurrentForwardSpeed) {
  float dist = CurrentDistanceOnPath;
  const float speed = CurrentForwardSpeed;
  if (!hasCurrentPath()) {
    if (!loggedNoPath_) {
      Log::error("CheckPointsMainCS on \"" + gameObject().path() + "\": no path is loaded; the player cannot follow the track");
      loggedNoPath_ = true;
    }
    // The distance still advances without a path, while the midpoint and angle keep their last
    // values.
    return dist + speed;
  }
  CurrentPercent = (dist + speed) / fPathLength;
  if (CurrentPercent >= 1) {
    // Measured before SetCurrentPatchCPs can replace fPathLength: with length 100, distance 99 and
    // speed 3, the excess is 2.
    const float overflow = std::fabs(dist + speed - fPathLength);
    // The order matters: the new patch comes first, then the current path, then the next. The
    // caches must have been refreshed through setChildGroups by the time the two setters run, or
    // the old points are shifted once more.
    if (hPatchesRandomizerCS) hPatchesRandomizerCS->createNewPatch();
    SetCurrentPatchCPs();
    SetNextPatchCPs();
    dist = overflow;
    CurrentPercent = (overflow + speed) / fPathLength;
  }
  const pathspline::PointAndDirection here = pathspline::pointAndDirection(CPPositions, CurrentPercent);
  // The midpoint keeps x and z and drops the height.
  Current_MidPoint = {here.point.x, here.point.z};
  CurrentDir = here.direction;
  CurrentAngle = pathspline::signedHeading(PosAngleofVector(CurrentDir));
  return dist + speed;
}

// Also overwrites WaypointAngle, which the current and next queries share, so read the angle
// before asking for another point. CurrentAngle is not touched.
Vec3 CheckPointsMainCS::pointAndHeading(const std::vector<Vec3>& pts, float percent) {
  const pathspline::PointAndDirection here = pathspline::pointAndDirection(pts, percent);
  WaypointAngle = pathspline::signedHeading(PosAngleofVector(here.direction));
  return here.point;
}

Vec3 CheckPointsMainCS::getCurrentWSPointBasedOnPercent(float Percent_Val) { return pointAndHeading(CPPositions, Percent_Val); }
Vec3 CheckPointsMainCS::getNextWSPointBasedOnPercent(float Percent_Val) { return pointAndHeading(NextCPPositions, Percent_Val); }

}  // namespace gm
