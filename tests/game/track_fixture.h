// A small track world built in code for the track tests: a bare world with
// physics, the "Player" object with the track components, and patch
// templates made from code (a straight path along +x whose record is 53
// evenly spaced points, so the spline is exactly the line and parameter t
// is distance / 3000).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/shapes/shape_mesh.h"
#include "game/common/game_registry.h"
#include "game/track/check_points_main.h"
#include "game/track/path_line_drawer.h"
#include "game/track/patches_randomizer.h"

namespace gm::test {

// A template whose objects are made by a function.
class CodeTemplate : public ObjectTemplate {
 public:
  CodeTemplate(std::string name, std::function<GameObject*(World&, Transform*)> make)
      : name_(std::move(name)), make_(std::move(make)) {}
  const std::string& name() const override { return name_; }
  GameObject* build(World& world, Transform* parent) const override { return make_(world, parent); }

 private:
  std::string name_;
  std::function<GameObject*(World&, Transform*)> make_;
};

// 53 points from x = -step to 3000 + step, evenly spaced on the line z = zOffset.
inline std::vector<Vec3> straightRecord(float length = 3000, float zOffset = 0) {
  std::vector<Vec3> pts;
  const float step = length / 50.f;
  for (int i = -1; i <= 51; ++i) pts.push_back({step * float(i), 0, zOffset});
  return pts;
}

struct PatchOptions {
  float length = 3000;
  bool checkpointGroup = true;
  bool ground = true;       // a level ground box on layer 9 at y = groundY
  float groundY = 0;
  float zOffset = 0;        // shifts the path sideways, to tell patches apart
};

inline GameObject* makePatch(World& w, Transform* parent, const std::string& name, PatchOptions o) {
  GameObject* patch = w.newObject(name, parent);
  if (o.checkpointGroup) {
    GameObject* group = w.newObject("CheckPoints", &patch->transform());
    auto* record = group->addComponent<PathLineDrawerCS>();
    record->Parameterized_CPPositions = straightRecord(o.length, o.zOffset);
    record->fPathLength = o.length;
  }
  if (o.ground) {
    GameObject* ground = w.newObject("Ground", &patch->transform());
    ground->setLayer(9);
    ground->transform().setLocalPosition({o.length / 2, o.groundY - 0.5f, 0});
    auto* c = ground->addComponent<BoxCollider>();
    c->size = {o.length, 1, 80};
  }
  return patch;
}

inline std::unique_ptr<CodeTemplate> patchTemplate(const std::string& name, PatchOptions o = {}) {
  return std::make_unique<CodeTemplate>(name, [name, o](World& w, Transform* parent) { return makePatch(w, parent, name, o); });
}

// The world, its physics and the player; components are added by each test.
struct TrackWorld {
  PhysicsWorld physics;  // outlives the world, whose colliders unregister from it
  World world;
  GameObject* player = nullptr;

  TrackWorld() {
    installExecutionOrder();
    world.setPhysics(&physics);
    world.addFixedStepSystem(&physics);
    world.random().setFixedSeed(1234);
    player = world.createObject("Player");
  }
  ~TrackWorld() { world.removeFixedStepSystem(&physics); }

  template <class T>
  T* add() {
    return player->addComponent<T>();
  }
  // Frames of 1/60 s: starts, fixed steps, updates.
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
  }
  // Fixed steps only, one 0.02 s frame each.
  void steps(int n) {
    for (int i = 0; i < n; ++i) world.frame(0.02);
  }
};

}  // namespace gm::test
