// Physics work done every frame or step: the player's ground ray straight
// down onto a track patch, and one contact pass over a busy stretch of track.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace gm {
namespace {

// A patch-sized ground: 3000 x 50 units, 200 x 10 cells (4000 triangles),
// gently rolling along the track and a little across it.
MeshPtr patchMesh() {
  const int cellsX = 200, cellsZ = 10;
  const float length = 3000, width = 50;
  auto m = std::make_shared<Mesh>();
  m->name = "patch";
  for (int j = 0; j <= cellsZ; ++j)
    for (int i = 0; i <= cellsX; ++i) {
      float x = length * float(i) / cellsX, z = width * float(j) / cellsZ - width / 2;
      m->positions.push_back({x, 25 * std::sin(x / 400) + 1.5f * std::cos(z / 8), z});
    }
  for (int j = 0; j < cellsZ; ++j)
    for (int i = 0; i < cellsX; ++i) {
      uint32_t a = uint32_t(j * (cellsX + 1) + i), b = a + 1, d = a + uint32_t(cellsX + 1), c = d + 1;
      m->indices.insert(m->indices.end(), {a, b, c, a, c, d});
    }
  return m;
}

void BM_GroundRaycast(benchmark::State& state) {
  PhysicsWorld physics;
  World world;
  world.setPhysics(&physics);
  world.createObject("Patch")->addComponent<MeshCollider>()->mesh = patchMesh();
  RaycastHit hit;
  float x = 1;
  for (auto _ : state) {
    x += 7.31f;  // walk the patch so each ray takes a different path
    if (x > 2990) x -= 2980;
    bool found = physics.raycast({x, 200, 3}, {0, -1, 0}, 500, kAllLayers, hit);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_GroundRaycast)->Unit(benchmark::kNanosecond);

void BM_ContactPass(benchmark::State& state) {
  PhysicsWorld physics;
  World world;
  world.setPhysics(&physics);
  // 298 obstacles and pickups every 10 units in three lanes, and 2 sensors
  // (the player and its magnet) moving along x through them.
  for (int i = 0; i < 298; ++i) {
    GameObject* o = world.createObject("Box");
    o->transform().setPosition({10.f * float(i) + 5, 0.5f, float(i % 3) * 3 - 3});
    o->addComponent<BoxCollider>();
  }
  Transform* sensors[2];
  for (int k = 0; k < 2; ++k) {
    GameObject* o = world.createObject("Sensor");
    o->addComponent<BoxCollider>()->isTrigger = true;
    sensors[k] = &o->transform();
  }
  float x = 0;
  for (auto _ : state) {
    x += 0.4f;
    if (x > 2980) x -= 2980;
    sensors[0]->setPosition({x, 0.5f, -3});
    sensors[1]->setPosition({std::fmod(x + 1500, 2980.f), 0.5f, 0});
    physics.afterFixedStep(world);
  }
}
BENCHMARK(BM_ContactPass)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace gm

BENCHMARK_MAIN();
