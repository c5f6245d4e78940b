// A small scene in steady state for allocation checks and benchmarks: boxes
// along the x axis, a sensor sweeping past them, a component stepping every
// fixed step and a task waiting on every step.
#pragma once
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace gm::testing {

class Mover : public Component {
  GM_COMPONENT(Mover)
 public:
  int contacts = 0, stepsSeen = 0;
  float speed = 300.f;
  void start() override {
    startTask([](Mover& self) -> Task {
      for (;;) {
        co_await nextFixedStep();
        ++self.stepsSeen;
      }
    }(*this));
  }
  void fixedUpdate() override {
    Vec3 p = transform().position();
    p.x += speed * world().time().deltaTime();
    if (p.x > 3000) p.x = 0;
    transform().setPosition(p);
    RaycastHit hit;
    world().physics()->raycast(p + Vec3{0, 5, 0}, {0, -1, 0}, 20, kAllLayers, hit, SensorHits::Ignore);
  }
  void onTriggerEnter(Collider&) override { ++contacts; }
};

struct SteadyScene {
  World world;
  PhysicsWorld physics;
  Mover* mover = nullptr;
  explicit SteadyScene(int boxes = 300) {
    world.setPhysics(&physics);
    world.addFixedStepSystem(&physics);
    for (int i = 0; i < boxes; ++i) {
      auto* o = world.createObject("Box");
      o->transform().setPosition({float(i) * 10.f, 0, float((i % 3) - 1) * 16.f});
      o->addComponent<BoxCollider>()->size = {4, 4, 4};
    }
    auto* player = world.createObject("Player");
    player->addComponent<BoxCollider>()->isTrigger = true;
    mover = player->addComponent<Mover>();
    for (int i = 0; i < 120; ++i) world.frame(1.0 / 60);  // warm: caches and capacities settle
  }
};

}  // namespace gm::testing
