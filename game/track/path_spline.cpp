#include "game/track/path_spline.h"

#include <algorithm>
#include <cmath>

namespace gm::pathspline {

namespace {

// The section Interp evaluates at t and where in it, as Interp works them out.
int sectionAt(int n, float t, float& u) {
  t = std::clamp(t, 0.f, 2.f);
  const int sections = n - 3;
  const int s = std::min(int(std::floor(t * float(sections))), n - 4);
  u = t * float(sections) - float(s);
  return s;
}

// The cubic of one spline section, its four coefficients worked out once:
// Interp evaluates its points with it, so a kept one gives Interp's to the bit.
struct Section {
  Vec3 cubic, square, linear, constant;
  explicit Section(const Vec3* q)
      : cubic(-q[0] + 3.f * q[1] - 3.f * q[2] + q[3]),
        square(2.f * q[0] - 5.f * q[1] + 4.f * q[2] - q[3]),
        linear(-q[0] + q[2]),
        constant(2.f * q[1]) {}
  Vec3 at(float u) const { return 0.5f * (cubic * (u * u * u) + square * (u * u) + linear * u + constant); }
};

}  // namespace

Vec3 Interp(const std::vector<Vec3>& pts, float t) {
  const int n = int(pts.size());
  if (n < 4) return {};
  float u;
  const int s = sectionAt(n, t, u);
  return Section(&pts[size_t(s)]).at(u);
}

PointAndDirection pointAndDirection(const std::vector<Vec3>& pts, float t, float d) {
  const int n = int(pts.size());
  if (n < 4) return {};
  const float ahead = t + d, behind = t - d;
  float u, uAhead, uBehind;
  const int s = sectionAt(n, t, u);
  if (sectionAt(n, ahead, uAhead) != s || sectionAt(n, behind, uBehind) != s)
    return {Interp(pts, t), Interp(pts, ahead) - Interp(pts, behind)};
  const Section section(&pts[size_t(s)]);
  return {section.at(u), section.at(uAhead) - section.at(uBehind)};
}

float PosAngleofVector(Vec3 v) {
  float angle = radToDeg(std::atan2(v.z, v.x));
  if (angle < 0) angle += 360.f;
  return angle;
}

float signedHeading(float positiveDegrees) { return positiveDegrees > 180.f ? positiveDegrees - 360.f : positiveDegrees; }

Vec3 RotateY0Vector(Vec3 v, float degrees) {
  const float r = degToRad(degrees);
  const float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.z * s, 0.f, v.x * s + v.z * c};
}

float PathLength(const std::vector<Vec3>& pts) {
  const int n = 20 * int(pts.size());
  float length = 0;
  Vec3 previous = Interp(pts, 0.f);
  for (int i = 1; i <= n; ++i) {
    Vec3 p = Interp(pts, float(i) / float(n));
    length += distance(previous, p);
    previous = p;
  }
  return length;
}

std::vector<Vec3> PathControlPointGenerator(const std::vector<Vec3>& markers) {
  const size_t m = markers.size();
  if (m < 2) return {};
  std::vector<Vec3> padded(m + 2);
  std::copy(markers.begin(), markers.end(), padded.begin() + 1);
  padded.front() = markers[0] + (markers[0] - markers[1]);
  padded.back() = markers[m - 1] + (markers[m - 1] - markers[m - 2]);
  // A closed loop wraps around instead of extrapolating.
  if ((markers.front() - markers.back()).sqrMagnitude() < 1e-10f) {
    padded.front() = padded[padded.size() - 3];
    padded.back() = padded[2];
  }
  return padded;
}


std::vector<Vec3> ParameterizeCPs(const std::vector<Vec3>& padded) {
  if (padded.size() < 4) return {};
  const float segment = PathLength(padded) / float(kResampledPoints - 1);
  std::vector<Vec3> points(kResampledPoints);
  points.front() = padded[1];
  points.back() = padded[padded.size() - 2];

  // Walk the curve in tiny parameter steps and drop a point every `segment`
  // of accumulated straight distance; the parameter is computed from the
  // step count, so it does not drift as a running float sum would. Each
  // step is Interp's arithmetic on its section's coefficients (t stays
  // within [0, 1], so Interp's clamp never acts and its floor is a plain
  // truncation). The points of a block of steps are worked out first, free
  // of the running sum, so they can go side by side.
  constexpr int kSteps = 1000000;
  constexpr int kBlock = 1024;
  const int n = int(padded.size());
  const int sections = n - 3;
  std::vector<Section> cubic;
  cubic.reserve(size_t(sections));
  for (int s = 0; s < sections; ++s) cubic.emplace_back(&padded[size_t(s)]);
  std::vector<Vec3> block(kBlock);
  int next = 1;
  float accumulated = 0;
  Vec3 previous = Interp(padded, 0.f);
  for (int first = 1; first <= kSteps && next < kResampledPoints - 1; first += kBlock) {
    const int count = std::min(kBlock, kSteps - first + 1);
    for (int k = 0; k < count; ++k) {
      const float t = float(first + k) / float(kSteps);
      const int s = std::min(int(t * float(sections)), n - 4);
      block[size_t(k)] = cubic[size_t(s)].at(t * float(sections) - float(s));
    }
    for (int k = 0; k < count && next < kResampledPoints - 1; ++k) {
      const Vec3 p = block[size_t(k)];
      accumulated += distance(previous, p);
      previous = p;
      if (accumulated >= segment) {
        points[size_t(next++)] = p;
        accumulated = 0;
      }
    }
  }
  // A walk that falls short (rounding at the very end) repeats the last
  // marker rather than leaving zero points in the record.
  for (; next < kResampledPoints - 1; ++next) points[size_t(next)] = points.back();
  return PathControlPointGenerator(points);
}

PreparedPath preparePath(std::vector<Vec3> markers) {
  for (auto& m : markers) m.y = 0;
  PreparedPath out;
  out.points = ParameterizeCPs(PathControlPointGenerator(markers));
  out.length = PathLength(out.points);
  return out;
}

}  // namespace gm::pathspline
