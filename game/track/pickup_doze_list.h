// Idle currency items out of the fixed-step pass. An item on the track with
// the player too far away for anything to happen to it (not near, not
// within the catch radius, not about to be left far behind) asks to doze
// for as long as the player needs to travel to change that. The list
// watches the player's transform and adds up every move; once the distance
// travelled could have brought the player within an item's reach, the item
// is woken at once, in the same pass and before its turn, so it sees the
// player exactly where it would have. A change of the catch radius wakes
// them all. The dozers are kept as a heap on their waking distance, so a
// step looks only at those due.
#pragma once
#include <limits>
#include <vector>

#include "engine/core/object.h"

namespace gm {

class PowerupScriptCS;

class PickupDozeList : private TransformWatcher {
 public:
  PickupDozeList() = default;
  PickupDozeList(const PickupDozeList&) = delete;
  PickupDozeList& operator=(const PickupDozeList&) = delete;
  ~PickupDozeList();

  void watch(World& world, Transform& player);
  // The item sleeps until the player has travelled `distance` from where it is now.
  void doze(PowerupScriptCS& item, double distance);
  void wake(PowerupScriptCS& item);
  // Drops a dozing item that is being destroyed, without waking it.
  void forget(PowerupScriptCS& item);
  void wakeAll();
  size_t dozing() const { return dozers_.size(); }

 private:
  struct Dozer {
    PowerupScriptCS* item;
    double wakeAt;  // in travelled distance
  };
  void transformChanged() override;
  void wakeDue();
  // Takes the dozer at heap slot i out; `wakeIt` puts it back in the pass.
  void remove(size_t i, bool wakeIt);
  void place(size_t i, Dozer d);  // writes slot i and tells the item
  void siftUp(size_t i);
  void siftDown(size_t i);

  World* world_ = nullptr;
  Transform* player_ = nullptr;
  Vec3 last_{};
  double travelled_ = 0;
  double nextWake_ = std::numeric_limits<double>::infinity();
  std::vector<Dozer> dozers_;  // a min-heap on wakeAt; each item knows its slot
};

}  // namespace gm
