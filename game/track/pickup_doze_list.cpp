#include "game/track/pickup_doze_list.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/track/powerup_script.h"

namespace gm {

PickupDozeList::~PickupDozeList() {
  if (player_) player_->removeWatcher(*this);
  for (Dozer& d : dozers_) d.item->dozeList_ = nullptr;  // the world is going; nothing to wake
}

void PickupDozeList::watch(World& world, Transform& player) {
  if (player_) player_->removeWatcher(*this);
  wakeAll();
  world_ = &world;
  player_ = &player;
  player.addWatcher(*this);
  last_ = player.position();
}

void PickupDozeList::doze(PowerupScriptCS& item, double distance) {
  if (!world_ || item.dozeList_) return;
  item.dozeList_ = this;
  const double at = travelled_ + distance;
  dozers_.push_back({&item, at});
  nextWake_ = std::min(nextWake_, at);
  world_->sleepFixedUpdate(item);
}

void PickupDozeList::release(size_t i) {
  PowerupScriptCS& item = *dozers_[i].item;
  dozers_[i] = dozers_.back();
  dozers_.pop_back();
  item.dozeList_ = nullptr;
  world_->wakeFixedUpdate(item);
}

void PickupDozeList::wake(PowerupScriptCS& item) {
  for (size_t i = 0; i < dozers_.size(); ++i)
    if (dozers_[i].item == &item) {
      release(i);
      return;
    }
}

void PickupDozeList::forget(PowerupScriptCS& item) {
  for (size_t i = 0; i < dozers_.size(); ++i)
    if (dozers_[i].item == &item) {
      dozers_[i] = dozers_.back();
      dozers_.pop_back();
      item.dozeList_ = nullptr;
      return;
    }
}

void PickupDozeList::wakeAll() {
  while (!dozers_.empty()) release(dozers_.size() - 1);
  nextWake_ = std::numeric_limits<double>::infinity();
}

void PickupDozeList::transformChanged() {
  // Moves that only turn the player cost a comparison.
  const Vec3 p = player_->position();
  if (p.x == last_.x && p.y == last_.y && p.z == last_.z) return;
  travelled_ += double((p - last_).magnitude());
  last_ = p;
  // A position that is not a number wakes everything (the sum stops comparing).
  if (!(travelled_ < nextWake_)) wakeDue();
}

void PickupDozeList::wakeDue() {
  nextWake_ = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < dozers_.size();) {
    if (!(travelled_ < dozers_[i].wakeAt)) {
      release(i);
      continue;
    }
    nextWake_ = std::min(nextWake_, dozers_[i].wakeAt);
    ++i;
  }
}

}  // namespace gm
