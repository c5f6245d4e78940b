// The path record of one patch: the spline control points of its centre line
// (patch-local, y = 0) and the path's length, on the patch's checkpoint
// group. Prepared once from the group's "CP_01", "CP_02", ... markers by
// SetCPValues (tools/prepare-paths does it for every patch template and
// stores the result with the template); only read during a run.
#pragma once
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class PathLineDrawerCS : public Component {
  GM_COMPONENT(PathLineDrawerCS)
 public:
  std::vector<Vec3> Parameterized_CPPositions = std::vector<Vec3>(53);
  float fPathLength = 3000;

  static void describe(FieldSet<PathLineDrawerCS>& f) {
    f.field("Parameterized_CPPositions", &PathLineDrawerCS::Parameterized_CPPositions);
    f.field("fPathLength", &PathLineDrawerCS::fPathLength);
  }

  // Prepares the record from the markers below this object. Returns false
  // (and logs why, naming the group) when there are fewer than two markers.
  bool SetCPValues();

  // Children in ascending name order; for a repeated name the first child
  // bearing it is kept.
  static std::vector<Transform*> SortCPsbyName(const std::vector<Transform*>& children);
  // Marker positions relative to the patch (the group's parent, or the group
  // itself when it has none), heights dropped.
  std::vector<Vec3> markerPositions() const;
  // A record the path component can use: at least four points and a
  // positive length. `why` gets a reason when it is not.
  bool isUsable(std::string* why = nullptr) const;
};

}  // namespace gm
