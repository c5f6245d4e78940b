// Which of a mesh's triangles lie over each cell of a grid across its x-z
// extent, in the mesh's own space. A cast straight along the y axis through
// a point well inside one of them, meeting it well within the segment, is
// surely hit by the tree's ray cast too: that answer needs no tree walk. The
// ground checks cast straight down thousands of times a patch.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace gm {

class VerticalCover {
 public:
  VerticalCover() = default;
  // Three corners a triangle.
  explicit VerticalCover(const std::vector<Vec3>& corners);

  // True only when a ray cast from `origin` along `direction` (t in its
  // units, over [0, maxT]) surely hits a triangle as the ray-triangle test
  // sees it, with margins far beyond that test's rounding. Only casts
  // straight along y are answered; false says nothing.
  bool surelyHit(Vec3 origin, Vec3 direction, float maxT) const;

 private:
  float x0_ = 0, z0_ = 0, inverseCell_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<uint32_t> cellStart_;  // by cell, where its triangles begin in triangles_; one more at the end
  std::vector<uint32_t> triangles_;
  std::vector<Vec3> corners_;
};

}  // namespace gm
