#include "engine/physics/vertical_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace gm {

namespace {

constexpr int kMaxCellsPerAxis = 1024;
// Well inside: barycentrics at least this far from 0 and 1, on top of what
// rounding of the coordinates can move them.
constexpr double kInside = 1e-3;
// A position's rounding in the cast, generously: 1e-5 of the coordinates'
// size is about 160 float steps.
constexpr double kRounding = 1e-5;

double magnitude(double x, double z) { return std::sqrt(x * x + z * z); }

}  // namespace

VerticalCover::VerticalCover(const std::vector<Vec3>& corners) {
  const size_t count = corners.size() / 3;
  if (count == 0) return;
  float x1 = corners[0].x, z1 = corners[0].z;
  x0_ = x1, z0_ = z1;
  for (const Vec3& c : corners) {
    x0_ = std::min(x0_, c.x), x1 = std::max(x1, c.x);
    z0_ = std::min(z0_, c.z), z1 = std::max(z1, c.z);
  }
  if (!std::isfinite(x0_ + x1 + z0_ + z1)) return;

  // Each triangle's barycentrics as linear functions of x and z, in double.
  // One seen nearly edge-on is left out: the cast's own products cancel there.
  std::vector<uint32_t> kept;
  for (size_t t = 0; t < count; ++t) {
    const Vec3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
    const double e1x = double(b.x) - a.x, e1z = double(b.z) - a.z, e2x = double(c.x) - a.x, e2z = double(c.z) - a.z;
    const double det = e1x * e2z - e1z * e2x;
    if (!(std::fabs(det) > 0.0625 * (std::fabs(e1x * e2z) + std::fabs(e1z * e2x)))) continue;
    Face f;
    f.ax = a.x, f.az = a.z, f.ay = a.y;
    f.ux = e2z / det, f.uz = -e2x / det, f.vx = -e1z / det, f.vz = e1x / det;
    f.rise1 = double(b.y) - a.y, f.rise2 = double(c.y) - a.y;
    f.size = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y), std::fabs(b.z),
                       std::fabs(c.x), std::fabs(c.y), std::fabs(c.z), 1.f});
    // A position's rounding over the triangle's smallest height.
    f.roundingPerSize =
        kRounding * (magnitude(e1x, e1z) + magnitude(e2x, e2z) + magnitude(e2x - e1x, e2z - e1z)) / std::fabs(det);
    if (!std::isfinite(f.ux + f.uz + f.vx + f.vz + f.roundingPerSize)) continue;
    f.triangle = uint32_t(t);
    faces_.push_back(f);
    kept.push_back(uint32_t(t));
  }

  // About eight cells a triangle (a cell then lists four or so), square, at
  // most kMaxCellsPerAxis a side.
  const double width = std::max(double(x1) - x0_, 1e-3), depth = std::max(double(z1) - z0_, 1e-3);
  double cell = std::sqrt(width * depth / (8.0 * double(count)));
  cell = std::max({cell, width / kMaxCellsPerAxis, depth / kMaxCellsPerAxis});
  inverseCell_ = float(1.0 / cell);
  columns_ = std::clamp(int(width * inverseCell_) + 1, 1, kMaxCellsPerAxis + 1);
  rows_ = std::clamp(int(depth * inverseCell_) + 1, 1, kMaxCellsPerAxis + 1);

  auto cellRange = [&](uint32_t t, int& c0, int& c1, int& r0, int& r1) {
    const Vec3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
    auto column = [&](float x) { return std::clamp(int((x - x0_) * inverseCell_), 0, columns_ - 1); };
    auto row = [&](float z) { return std::clamp(int((z - z0_) * inverseCell_), 0, rows_ - 1); };
    c0 = column(std::min({a.x, b.x, c.x})), c1 = column(std::max({a.x, b.x, c.x}));
    r0 = row(std::min({a.z, b.z, c.z})), r1 = row(std::max({a.z, b.z, c.z}));
  };
  // Counted first, then filled: one list for all cells.
  cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
  for (uint32_t t : kept) {
    int c0, c1, r0, r1;
    cellRange(t, c0, c1, r0, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) ++cellStart_[size_t(r) * size_t(columns_) + size_t(c) + 1];
  }
  for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
  faceOfEntry_.resize(cellStart_.back());
  std::vector<uint32_t> filled(cellStart_.begin(), cellStart_.end() - 1);
  for (uint32_t k = 0; k < uint32_t(kept.size()); ++k) {
    int c0, c1, r0, r1;
    cellRange(kept[k], c0, c1, r0, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) faceOfEntry_[filled[size_t(r) * size_t(columns_) + size_t(c)]++] = k;
  }
  putCoveringFacesFirst();
  markDoubtfulCells(corners, kept);
}

// A cell lists every triangle whose bounds meet it, and only one or two of
// them cover most of it: those go first, so a cast that one of them surely
// takes is answered after a test or two. Neither query's answer depends on
// the order.
void VerticalCover::putCoveringFacesFirst() {
  constexpr double kSamples[][2] = {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  const double cell = 1.0 / double(inverseCell_);
  std::vector<int> covered;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const size_t i = size_t(r) * size_t(columns_) + size_t(c);
      const uint32_t begin = cellStart_[i], end = cellStart_[i + 1];
      if (end - begin < 2) continue;
      covered.assign(end - begin, 0);
      for (uint32_t k = begin; k < end; ++k) {
        const Face& f = faces_[faceOfEntry_[k]];
        for (const auto& s : kSamples) {
          double u, v;
          f.barycentrics(x0_ + (c + s[0]) * cell, z0_ + (r + s[1]) * cell, u, v);
          covered[k - begin] += u >= 0 && v >= 0 && 1 - u - v >= 0;
        }
      }
      // A few faces a cell: an insertion sort, most covered first, ties kept in order.
      for (uint32_t k = begin + 1; k < end; ++k)
        for (uint32_t j = k; j > begin && covered[j - begin] > covered[j - 1 - begin]; --j) {
          std::swap(covered[j - begin], covered[j - 1 - begin]);
          std::swap(faceOfEntry_[j], faceOfEntry_[j - 1]);
        }
    }
}

// The ray-triangle test's answer strays past a triangle's outline by its
// edge allowance (a millionth of the barycentrics, so of an edge) and a few
// float steps of the coordinates; kReach of the longest edge and of the
// largest coordinate covers both a hundredfold.
void VerticalCover::markDoubtfulCells(const std::vector<Vec3>& corners, const std::vector<uint32_t>& kept) {
  constexpr double kReach = 1e-5;
  const size_t count = corners.size() / 3;
  double size = 1, longest = 0;
  for (size_t t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k) {
      const Vec3 &p = corners[3 * t + size_t(k)], &q = corners[3 * t + size_t((k + 1) % 3)];
      size = std::max({size, double(std::fabs(p.x)), double(std::fabs(p.y)), double(std::fabs(p.z))});
      longest = std::max(longest, magnitude(double(q.x) - p.x, double(q.z) - p.z));
    }
  // Origins beyond a few times the mesh's own size are left to the tree.
  originSizeLimit_ = 4 * size + 1000;
  largestFace_ = size;
  const double reach = kReach * (longest + originSizeLimit_);
  borderCells_ = float(reach * inverseCell_ + 1e-3);
  doubtfulCell_.assign(size_t(columns_) * size_t(rows_), 0);
  std::vector<bool> judged(count, false);
  for (uint32_t t : kept) judged[t] = true;
  for (size_t t = 0; t < count; ++t) {
    if (judged[t]) continue;
    const Vec3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
    const double lowX = std::min({a.x, b.x, c.x}) - reach, highX = std::max({a.x, b.x, c.x}) + reach;
    const double lowZ = std::min({a.z, b.z, c.z}) - reach, highZ = std::max({a.z, b.z, c.z}) + reach;
    int c0 = 0, c1 = columns_ - 1, r0 = 0, r1 = rows_ - 1;  // a corner that is not finite reaches everywhere
    if (std::isfinite(lowX + highX + lowZ + highZ)) {
      auto at = [&](double v, float origin, int cells) {
        return int(std::clamp(std::floor((v - origin) * inverseCell_), 0.0, double(cells - 1)));
      };
      c0 = at(lowX, x0_, columns_), c1 = at(highX, x0_, columns_);
      r0 = at(lowZ, z0_, rows_), r1 = at(highZ, z0_, rows_);
    }
    for (int r = r0; r <= r1; ++r)
      for (int col = c0; col <= c1; ++col) doubtfulCell_[size_t(r) * size_t(columns_) + size_t(col)] = 1;
  }
}

double VerticalCover::Face::margin(double originSize) const {
  return kInside + roundingPerSize * std::max(size, originSize);
}

bool VerticalCover::surelyHit(Vec3 origin, Vec3 direction, float maxT) const {
  if (direction.x != 0 || direction.z != 0 || !(direction.y != 0) || !(maxT > 0) || cellStart_.empty()) return false;
  const float fx = (origin.x - x0_) * inverseCell_, fz = (origin.z - z0_) * inverseCell_;
  if (!(fx >= 0 && fz >= 0 && fx < float(columns_) && fz < float(rows_))) return false;
  const size_t cell = size_t(int(fz)) * size_t(columns_) + size_t(int(fx));
  const double dy = direction.y, span = double(maxT) * std::fabs(dy);
  const double originSize = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
  auto sure = [&](const Face& f) {
    double u, v;
    f.barycentrics(origin.x, origin.z, u, v);
    const double margin = f.margin(originSize);
    if (!(u >= margin && v >= margin && 1 - u - v >= margin)) return false;
    // Where it meets the triangle, well within the segment.
    const double at = (f.ay + u * f.rise1 + v * f.rise2 - origin.y) / dy;
    const double slack = kRounding * 10 * (std::max(f.size, originSize) + span) / std::fabs(dy);
    return at >= slack && at <= double(maxT) - slack;
  };
  for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k)
    if (sure(faces_[faceOfEntry_[k]])) return true;
  return false;
}

VerticalCover::Nearest VerticalCover::nearest(Vec3 origin, Vec3 direction, float maxT, uint32_t& triangle) const {
  if (direction.x != 0 || direction.z != 0 || !(direction.y != 0) || !(maxT > 0) || cellStart_.empty())
    return Nearest::Unknown;
  const double originSize = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
  if (!(originSize <= originSizeLimit_)) return Nearest::Unknown;
  const float fx = (origin.x - x0_) * inverseCell_, fz = (origin.z - z0_) * inverseCell_;
  if (!(fx >= 0 && fz >= 0 && fx < float(columns_) && fz < float(rows_))) return Nearest::Unknown;
  const int column = int(fx), row = int(fz);
  // A triangle listed only in the next cell may still take a point this
  // close to the border.
  if (fx - float(column) < borderCells_ || float(column + 1) - fx < borderCells_ || fz - float(row) < borderCells_ ||
      float(row + 1) - fz < borderCells_)
    return Nearest::Unknown;
  const size_t cell = size_t(row) * size_t(columns_) + size_t(column);
  if (doubtfulCell_[cell]) return Nearest::Unknown;

  // One slack for every triangle, for the largest of them: a hit surely
  // lies within it of the ray-triangle test's distance.
  const double dy = direction.y, perY = 1 / dy, span = double(maxT) * std::fabs(dy);
  const double slack = kRounding * 10 * (std::max(largestFace_, originSize) + span) / std::fabs(dy);
  const double x = origin.x, z = origin.z, y = origin.y, end = double(maxT);
  // The nearest sure hit, and the lowest distance any other triangle over
  // the point may be met at.
  uint32_t best = 0;
  double bestAt = std::numeric_limits<double>::infinity(), othersFrom = bestAt;
  bool considered = false;
  for (uint32_t k = cellStart_[cell], last = cellStart_[cell + 1]; k < last; ++k) {
    const Face& f = faces_[faceOfEntry_[k]];
    double u, v;
    f.barycentrics(x, z, u, v);
    const double w = 1 - u - v, margin = f.margin(originSize);
    if (u < -margin || v < -margin || w < -margin) continue;  // surely outside
    const double at = (f.ay + u * f.rise1 + v * f.rise2 - y) * perY;
    if (at < -slack || at > end + slack) continue;  // surely off the segment
    considered = true;
    const bool sure = u >= margin && v >= margin && w >= margin && at >= slack && at <= end - slack;
    if (sure && at < bestAt) {
      othersFrom = std::min(othersFrom, bestAt - slack);
      bestAt = at;
      best = k;
    } else {
      othersFrom = std::min(othersFrom, at - slack);  // also a height that is not a number
      if (at != at) return Nearest::Unknown;
    }
  }
  if (!considered) return Nearest::None;
  // Every other triangle the cast may meet lies surely further along.
  if (!(bestAt < std::numeric_limits<double>::infinity()) || !(othersFrom > bestAt + slack)) return Nearest::Unknown;
  triangle = faces_[faceOfEntry_[best]].triangle;
  return Nearest::Hit;
}

}  // namespace gm
