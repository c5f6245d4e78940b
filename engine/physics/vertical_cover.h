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
  // A triangle's barycentrics of b and c as linear functions of x and z
  // about corner a, its height there, and what rounding can do to them.
  struct Face {
    double ax, az, ay;
    double ux, uz, vx, vz;
    double rise1, rise2;      // b's and c's height over a
    double size;              // its largest coordinate
    double roundingPerSize;   // the barycentrics' rounding, per unit of coordinate size
  };
  float x0_ = 0, z0_ = 0, inverseCell_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<uint32_t> cellStart_;  // by cell, where its faces begin in faceOfEntry_; one more at the end
  std::vector<uint32_t> faceOfEntry_;
  std::vector<Face> faces_;
};

}  // namespace gm
