/*
 * Sleeping items sit in a binary min-heap keyed on the total distance the player must have
 * travelled before each wakes. Every player move adds its length to that total, and the items now
 * due are taken off the top. Slot writes go through place, which keeps an item's dozeSlot_ equal
 * to its heap position, so wake and forget can take it out from the middle. A travelled path is at
 * least as long as the straight line, so a winding player wakes an item early rather than late.
 */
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
  // The old list is emptied before world_ is replaced, because remove wakes items through world_.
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
  // With 1000 travelled so far and a distance of 150, the item is due at 1150.
  dozers_.push_back({&item, travelled_ + distance});
  place(dozers_.size() - 1, dozers_.back());
  siftUp(dozers_.size() - 1);
  nextWake_ = dozers_.front().wakeAt;
  world_->sleepFixedUpdate(item);
}

void PickupDozeList::place(size_t i, Dozer d) {
  dozers_[i] = d;
  d.item->dozeSlot_ = i;
}

void PickupDozeList::siftUp(size_t i) {
  const Dozer d = dozers_[i];
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(d.wakeAt < dozers_[parent].wakeAt)) break;
    place(i, dozers_[parent]);
    i = parent;
  }
  place(i, d);
}

void PickupDozeList::siftDown(size_t i) {
  const Dozer d = dozers_[i];
  const size_t n = dozers_.size();
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && dozers_[child + 1].wakeAt < dozers_[child].wakeAt) ++child;
    if (!(dozers_[child].wakeAt < d.wakeAt)) break;
    place(i, dozers_[child]);
    i = child;
  }
  place(i, d);
}

void PickupDozeList::remove(size_t i, bool wakeIt) {
  PowerupScriptCS& item = *dozers_[i].item;
  const Dozer last = dozers_.back();
  dozers_.pop_back();
  if (i < dozers_.size()) {
    // The last dozer fills the hole and may be out of order in either direction, so siftDown
    // starts from wherever siftUp left it.
    place(i, last);
    siftUp(i);
    siftDown(last.item->dozeSlot_);
  }
  item.dozeList_ = nullptr;
  nextWake_ = dozers_.empty() ? std::numeric_limits<double>::infinity() : dozers_.front().wakeAt;
  if (wakeIt) world_->wakeFixedUpdate(item);
}

void PickupDozeList::wake(PowerupScriptCS& item) {
  if (item.dozeList_ == this) remove(item.dozeSlot_, true);
}

void PickupDozeList::forget(PowerupScriptCS& item) {
  if (item.dozeList_ == this) remove(item.dozeSlot_, false);
}

// Taking from the end leaves no hole, so nothing is sifted.
void PickupDozeList::wakeAll() {
  while (!dozers_.empty()) remove(dozers_.size() - 1, true);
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
  while (!dozers_.empty() && !(travelled_ < dozers_.front().wakeAt)) remove(0, true);
}

}  // namespace gm
