// A cast straight down said to be surely hit by the grid of triangles is hit
// by the tree's cast: over strips, pits' edges, slopes and random triangles,
// with points just inside and just outside the edges; and most points well
// inside are answered without the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/physics/mesh_bvh.h"
#include "engine/physics/vertical_cover.h"

namespace gm {
namespace {

struct Shape {
  const char* name;
  Mesh mesh;
};

// A road strip of `segments` quads along x, as the patches' ground is made,
// at a height rising with x.
Mesh strip(float x0, float length, int segments, float width, float slope) {
  Mesh m;
  for (int i = 0; i <= segments; ++i)
    for (float z : {-width / 2, width / 2}) {
      const float x = x0 + length * float(i) / float(segments);
      m.positions.push_back({x, slope * x, z});
    }
  for (uint32_t i = 0; i < uint32_t(segments); ++i) m.indices.insert(m.indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1});
  return m;
}

Mesh soup(std::mt19937& rng) {
  std::uniform_real_distribution<float> at(-60, 60), high(-8, 8), unit(0, 1);
  Mesh m;
  for (uint32_t t = 0; t < 80; ++t) {
    const Vec3 a{at(rng), high(rng), at(rng)};
    // Some slivers and some nearly upright.
    const float k = unit(rng) < 0.2f ? 0.02f : 1.f;
    m.positions.push_back(a);
    m.positions.push_back(a + Vec3{15 * unit(rng), unit(rng) < 0.2f ? 40.f : high(rng), 15 * unit(rng)});
    m.positions.push_back(a + Vec3{-15 * unit(rng) * k, high(rng), 15 * unit(rng) * k});
    m.indices.insert(m.indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  }
  return m;
}

TEST(VerticalCover, ASureHitIsAlwaysTheTreesHit) {
  std::mt19937 rng(1224);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Shape> shapes;
  shapes.push_back({"strip", strip(-3, 903, 46, 64, 0)});
  shapes.push_back({"far strip", strip(20000, 900, 46, 64, 0)});
  shapes.push_back({"ramp", strip(0, 300, 12, 64, 0.35f)});
  shapes.push_back({"triangles", soup(rng)});
  int sure = 0, sureAnywhere = 0, hitAnywhere = 0;
  for (const Shape& s : shapes) {
    const MeshBvh bvh(s.mesh);
    std::vector<Vec3> corners;
    for (size_t t = 0; t < bvh.triangleCount(); ++t) {
      Vec3 a, b, c;
      bvh.triangle(t, a, b, c);
      corners.insert(corners.end(), {a, b, c});
    }
    const VerticalCover cover(corners);
    for (int k = 0; k < 20000; ++k) {
      // Near a random triangle's edge (just inside or just outside it), or
      // anywhere over the mesh.
      Vec3 a, b, c;
      bvh.triangle(size_t(unit(rng) * float(bvh.triangleCount() - 1)), a, b, c);
      Vec3 p;
      if (k % 2) {
        const float w = unit(rng), off = (unit(rng) - 0.5f) * (k % 4 == 1 ? 1e-2f : 1.f);
        const Vec3 edge = a + (b - a) * w, inward = (c - edge);
        p = edge + inward * off;
      } else {
        const Aabb& box = bvh.bounds();
        p = {box.min.x - 5 + (box.max.x - box.min.x + 10) * unit(rng), 0, box.min.z - 5 + (box.max.z - box.min.z + 10) * unit(rng)};
      }
      const float top = bvh.bounds().max.y + 30, length = top - bvh.bounds().min.y + 30 * unit(rng);
      const Vec3 origin{p.x, top, p.z}, down{0, -1, 0};
      float t;
      uint32_t tri;
      const bool hit = bvh.raycast(origin, down, length, t, tri);
      const bool surely = cover.surelyHit(origin, down, length);
      if (surely) {
        ++sure;
        EXPECT_TRUE(hit) << s.name << ": a sure hit the tree misses at " << p.x << ", " << p.z;
      }
      if (k % 2 == 0) sureAnywhere += surely, hitAnywhere += hit;
      // A segment that ends above the mesh is never surely hit.
      EXPECT_FALSE(cover.surelyHit(origin, down, 29)) << s.name;
      // Slanted casts are left to the tree.
      EXPECT_FALSE(cover.surelyHit(origin, Vec3{0.01f, -1, 0}.normalized(), length)) << s.name;
    }
  }
  // The grid answers most hits anywhere over a mesh, or it saves nothing.
  EXPECT_GT(sureAnywhere, hitAnywhere * 9 / 10);
  EXPECT_GT(sure, sureAnywhere);
}

}  // namespace
}  // namespace gm
