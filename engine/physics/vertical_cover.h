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

  // What the tree's nearest-hit cast answers for a cast straight along y,
  // when the grid can tell for certain: no triangle (None), or one triangle
  // (Hit, its index in the corner list) that the ray-triangle test surely
  // accepts while every other triangle over the point surely misses or
  // surely lies further along. Unknown whenever a triangle's answer is in
  // doubt: near an edge, near a cell's border, an edge-on triangle in the
  // cell, two hits within rounding of each other, or a far-off origin.
  enum class Nearest { Unknown, None, Hit };
  Nearest nearest(Vec3 origin, Vec3 direction, float maxT, uint32_t& triangle) const;

 private:
  // A triangle's barycentrics of b and c as linear functions of x and z
  // about corner a, its height there, and what rounding can do to them.
  struct Face {
    double ax, az, ay;
    double ux, uz, vx, vz;
    double rise1, rise2;      // b's and c's height over a
    double size;              // its largest coordinate
    double roundingPerSize;   // the barycentrics' rounding, per unit of coordinate size
    uint32_t triangle;        // its index in the corner list
    // The point's barycentrics in the x-z plane: what the ray-triangle test
    // works out (in float) for a ray along y.
    void barycentrics(double x, double z, double& u, double& v) const {
      const double sx = x - ax, sz = z - az;
      u = sx * ux + sz * uz, v = sx * vx + sz * vz;
    }
    // How far inside (or outside) an edge the point must be for the test's
    // answer to be sure, for an origin of this size.
    double margin(double originSize) const;
  };
  void putCoveringFacesFirst();
  void markDoubtfulCells(const std::vector<Vec3>& corners, const std::vector<uint32_t>& kept);

  float x0_ = 0, z0_ = 0, inverseCell_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<uint32_t> cellStart_;  // by cell, where its faces begin in faceOfEntry_; one more at the end
  std::vector<uint32_t> faceOfEntry_;
  std::vector<Face> faces_;
  // For nearest(): cells that an edge-on triangle, or one whose answer can
  // stray far past its edges, may reach; how close to a cell's border a
  // point may lie (in cells) before a triangle listed only next door could
  // still take it; the largest origin coordinate those bounds allow for.
  std::vector<uint8_t> doubtfulCell_;
  float borderCells_ = 0;
  double originSizeLimit_ = 0;
  double largestFace_ = 0;  // the largest coordinate of any corner
};

}  // namespace gm
