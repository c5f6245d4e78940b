// The spline arithmetic of the track paths: the uniform Catmull-Rom point of
// a control-point list, its length, and the preparation of a path record from
// checkpoint markers (pad, resample to 51 evenly spaced points, pad again).
// Shared by the path component during a run and by tools/prepare-paths,
// which stores the prepared records with the patch templates.
#pragma once
#include <vector>

#include "engine/core/math.h"

namespace gm::pathspline {

// Spline point at parameter t of a list of at least four points. t is
// clamped to [0, 2]: 0 gives pts[1], 1 gives pts[n-2], and beyond 1 the last
// segment's cubic is extrapolated. Fewer than four points give the zero vector.
Vec3 Interp(const std::vector<Vec3>& pts, float t);

// Interp(pts, t), and Interp(pts, t + d) - Interp(pts, t - d) as the
// direction there, to the bit; the section's cubic is worked out once when
// all three lie in one section (the path's every step asks for both).
struct PointAndDirection {
  Vec3 point, direction;
};
PointAndDirection pointAndDirection(const std::vector<Vec3>& pts, float t, float d = 0.001f);

// Heading of the x-z part of a vector in degrees, in [0, 360), with the
// game's 57.3 degrees per radian. The zero vector has heading 0.
float PosAngleofVector(Vec3 v);
// A heading in [0, 360) mapped into (-180, 180] as the path stores it.
float signedHeading(float positiveDegrees);
// The x-z part turned by `degrees` (57.3 per radian); y of the result is 0.
Vec3 RotateY0Vector(Vec3 v, float degrees);

// Length of the curve: 20 x (number of points) straight pieces between
// spline samples.
float PathLength(const std::vector<Vec3>& pts);
// Markers padded by one extrapolated point at each end (a closed loop when
// the first and last markers coincide). Needs at least two markers.
std::vector<Vec3> PathControlPointGenerator(const std::vector<Vec3>& markers);
// The padded list resampled into 51 points about evenly spaced along the
// curve, padded again: the 53 control points of a record.
std::vector<Vec3> ParameterizeCPs(const std::vector<Vec3>& padded);

inline constexpr int kResampledPoints = 51;
inline constexpr int kRecordPoints = kResampledPoints + 2;

struct PreparedPath {
  std::vector<Vec3> points;  // kRecordPoints, y = 0
  float length = 0;
};
// Markers in path order (heights are dropped here). Needs at least two.
PreparedPath preparePath(std::vector<Vec3> markers);

}  // namespace gm::pathspline
