// A cast straight down said to be surely hit by the grid of triangles is hit
// by the tree's cast: over strips, pits' edges, slopes and random triangles,
// with points just inside and just outside the edges; and most points well
// inside are answered without the tree. The tree's cast, where the grid
// settles it, gives the walk's triangle and distance to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Ground as the patches have it, far from the origin, sloped, and random.
std::vector<Shape> grounds(std::mt19937& rng) {
  std::vector<Shape> shapes;
  shapes.push_back({"strip", strip(-3, 903, 46, 64, 0)});
  shapes.push_back({"far strip", strip(20000, 900, 46, 64, 0)});
  shapes.push_back({"ramp", strip(0, 300, 12, 64, 0.35f)});
  shapes.push_back({"triangles", soup(rng)});
  return shapes;
}

TEST(VerticalCover, ASureHitIsAlwaysTheTreesHit) {
  std::mt19937 rng(1224);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Shape> shapes = grounds(rng);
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

// Two copies of every triangle of `m`, the second raised by `rise` (0: the
// very same triangles, whose hits tie).
Mesh doubled(Mesh m, float rise) {
  const uint32_t n = uint32_t(m.positions.size());
  for (uint32_t i = 0; i < n; ++i) m.positions.push_back(m.positions[i] + Vec3{0, rise, 0});
  const size_t indices = m.indices.size();
  for (size_t i = 0; i < indices; ++i) m.indices.push_back(m.indices[i] + n);
  return m;
}

// A steep sliver above a strip, seen from above nearly edge-on.
Mesh walled(Mesh m, float x) {
  const uint32_t first = uint32_t(m.positions.size());
  m.positions.insert(m.positions.end(), {{x, 5, -20}, {x + 40, 20, 20}, {x + 40.4f, 5, 20}});
  m.indices.insert(m.indices.end(), {first, first + 1, first + 2});
  return m;
}

// A triangle whose edge lies on a border of the grid's cells (the grid is
// 0.5 units a cell here: two triangles over 4 x 1), listed only on its own
// side, and a small one far off so the cells next to the edge hold nothing.
// The cast may take a point a hair outside the edge, in the empty cell.
Mesh edgeOnACellBorder() {
  Mesh m;
  m.positions = {{2, 0, 0}, {2, 0, 1}, {4, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.2f, 0, 0}};
  m.indices = {0, 1, 2, 3, 4, 5};
  return m;
}

TEST(VerticalCover, ASettledCastIsTheWalksToTheBit) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Shape> shapes = grounds(rng);
  shapes.push_back({"the same triangles twice", doubled(strip(0, 300, 12, 64, 0.1f), 0)});
  shapes.push_back({"two sheets a float step apart", doubled(strip(0, 300, 12, 64, 0), 3e-5f)});
  shapes.push_back({"two sheets apart", doubled(soup(rng), 0.5f)});
  shapes.push_back({"a steep sliver", walled(strip(0, 300, 12, 64, 0), 100)});
  shapes.push_back({"an edge on a cell border", edgeOnACellBorder()});
  int settled = 0, casts = 0;
  for (const Shape& s : shapes) {
    const MeshBvh bvh(s.mesh);
    const Aabb& box = bvh.bounds();
    for (int k = 0; k < 20000; ++k) {
      // Near a triangle's edge or corner, or anywhere over the mesh.
      Vec3 a, b, c;
      bvh.triangle(size_t(unit(rng) * float(bvh.triangleCount() - 1)), a, b, c);
      Vec3 p;
      if (k % 3 == 0) {
        const float w = unit(rng), off = (unit(rng) - 0.5f) * (k % 2 ? 1e-3f : 1e-6f);
        p = a + (b - a) * w + (c - a) * off;
      } else if (k % 3 == 1) {
        p = a + Vec3{(unit(rng) - 0.5f) * 1e-3f, 0, (unit(rng) - 0.5f) * 1e-3f} * float(k % 2);
      } else {
        p = {box.min.x - 5 + (box.max.x - box.min.x + 10) * unit(rng), 0, box.min.z - 5 + (box.max.z - box.min.z + 10) * unit(rng)};
      }
      const float top = box.max.y + 20, length = k % 7 ? top - box.min.y + 30 * unit(rng) : 20 + (box.max.y - box.min.y) * unit(rng);
      const float zero = k % 5 ? 0.f : -0.f;
      const Vec3 origin{p.x, top, p.z}, down{zero, -1, zero};
      float walkT = -1, t = -2;
      uint32_t walkTriangle = 0, triangle = 1;
      const bool walkHit = bvh.walk(origin, down, length, walkT, walkTriangle);
      ASSERT_EQ(bvh.raycast(origin, down, length, t, triangle), walkHit) << s.name << " at " << p.x << ", " << p.z;
      uint32_t unused;
      if (k % 3 == 2) {
        settled += bvh.cover().nearest(origin, down, length, unused) != VerticalCover::Nearest::Unknown;
        ++casts;
      }
      if (!walkHit) continue;
      ASSERT_EQ(triangle, walkTriangle) << s.name << " at " << p.x << ", " << p.z;
      ASSERT_EQ(std::memcmp(&t, &walkT, sizeof t), 0) << s.name << " at " << p.x << ", " << p.z;
    }
  }
  // The grid settles most casts anywhere over a mesh, or it saves nothing.
  EXPECT_GT(settled, casts / 2) << settled << " of " << casts;
}

}  // namespace
}  // namespace gm
