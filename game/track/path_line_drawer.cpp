/*
 * Turns the marker objects below a checkpoint group into a stored path record and checks that such
 * a record can be used. SetCPValues() takes the sorted, flattened positions from markerPositions()
 * and hands them to the spline code, which returns both the points and their length.
 */
#include "game/track/path_line_drawer.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "game/track/path_spline.h"

namespace gm {

std::vector<Transform*> PathLineDrawerCS::SortCPsbyName(const std::vector<Transform*>& children) {
  std::vector<Transform*> sorted = children;
  // Stable, so that of several children with one name the first stays first.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Transform* a, const Transform* b) {
    // Names compare as text, so numbers need leading zeros: "CP_10" sorts before "CP_2".
    return a->gameObject().name() < b->gameObject().name();
  });
  std::vector<Transform*> unique;
  std::set<std::string, std::less<>> seen;
  for (Transform* t : sorted)
    if (seen.insert(t->gameObject().name()).second) unique.push_back(t);
  return unique;
}

std::vector<Vec3> PathLineDrawerCS::markerPositions() const {
  // Relative to the patch, so a record does not depend on where the patch
  // happened to stand when it was prepared.
  const Transform* patch = transform().parent() ? transform().parent() : &transform();
  std::vector<Vec3> out;
  // Every direct child with a distinct name counts as a marker, whatever it is called.
  for (Transform* marker : SortCPsbyName(transform().children())) {
    Vec3 p = patch->inverseTransformPoint(marker->position());
    out.push_back({p.x, 0.f, p.z});
  }
  return out;
}

bool PathLineDrawerCS::SetCPValues() {
  std::vector<Vec3> markers = markerPositions();
  // Repeated names are already dropped here, so two children both named CP_01 count as one marker.
  if (markers.size() < 2) {
    Log::error("PathLineDrawerCS on \"" + gameObject().path() + "\": a path needs at least two checkpoint markers (CP_01, CP_02, ...), found " +
               std::to_string(markers.size()) + "; the record is left as it was");
    return false;
  }
  pathspline::PreparedPath prepared = pathspline::preparePath(std::move(markers));
  Parameterized_CPPositions = std::move(prepared.points);
  fPathLength = prepared.length;
  return true;
}

bool PathLineDrawerCS::isUsable(std::string* why) const {
  // Each spline section is a cubic over four neighbouring points, so fewer give no section to
  // evaluate.
  if (Parameterized_CPPositions.size() < 4) {
    if (why) *why = "holds " + std::to_string(Parameterized_CPPositions.size()) + " points (at least four are needed)";
    return false;
  }
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(fPathLength > 0)) {
    if (why) *why = "has a path length of " + std::to_string(fPathLength) + " (it must be positive)";
    return false;
  }
  return true;
}

}  // namespace gm
