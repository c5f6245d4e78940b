#include "engine/core/object.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "engine/core/world.h"

namespace gm {

// ---------------------------------------------------------------- Transform

void Transform::setParent(Transform* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;  // refusing a cycle
  Vec3 wp{};
  Quat wr{};
  if (keepWorldPose) {
    wp = position();
    wr = rotation();
  }
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_->countWatchersAbove(-int64_t(watchersBelow_));
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    parent_->countWatchersAbove(int64_t(watchersBelow_));
  }
  owner_->refreshActiveInHierarchy();
  invalidate();
  if (keepWorldPose) {
    setPosition(wp);
    setRotation(wr);
  }
}

Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (auto* c : cur->children_)
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

void Transform::invalidate(bool ownRotationOnly) {
  ++version_;
  rotationValid_ = false;
  if (!ownRotationOnly) placeValid_ = false;
  for (TransformWatcher* w = watchers_; w; w = w->nextWatcher_) w->transformChanged();
  // A child whose pose is out of date already has every one below it out of
  // date too (working a pose out works its parent's out first).
  for (auto* c : children_) c->invalidateFromAbove();
}

void Transform::countWatchersAbove(int64_t delta) {
  if (delta == 0) return;
  for (Transform* t = this; t; t = t->parent_) {
    // A source passing over its unread poses (deferPose) must hear of it.
    if (delta > 0 && t->pendingPose_) t->settlePose();
    t->watchersBelow_ = uint32_t(int64_t(t->watchersBelow_) + delta);
  }
}

void Transform::addWatcher(TransformWatcher& w) {
  removeWatcher(w);
  w.nextWatcher_ = watchers_;
  watchers_ = &w;
  countWatchersAbove(1);
}

void Transform::removeWatcher(TransformWatcher& w) {
  for (TransformWatcher** link = &watchers_; *link; link = &(*link)->nextWatcher_)
    if (*link == &w) {
      *link = w.nextWatcher_;
      w.nextWatcher_ = nullptr;
      countWatchersAbove(-1);
      return;
    }
}

// Setting what is already there is no change: caches keyed on the version
// (colliders, world poses, drawing) stay valid, and children are not walked.
void Transform::setLocalPosition(Vec3 p) {
  if (pendingPose_) settlePose();  // its rotation stays; a later write must not undo this
  if (sameBits(p, localPosition_)) return;
  localPosition_ = p;
  invalidate();
}

void Transform::setLocalRotation(Quat q) {
  if (pendingPose_) settlePose();
  localRotation_ = q.normalized();
  eulerHintValid_ = false;
  rotationFromHint_ = false;
  rotationPending_ = false;
  invalidate(true);
}

Vec3 Transform::localEulerAngles() const {
  if (pendingPose_) settlePose();
  return eulerHintValid_ ? eulerHint_ : localRotation_.eulerAngles();
}

void Transform::settleLocalRotation() const {
  localRotation_ = Quat::euler(eulerHint_);
  rotationPending_ = false;
}

// A bone held still by its clip is no change either. The same angles over a
// rotation made another way (rotate() keeps angles for a pure yaw) are a
// change only when the rotations differ.
void Transform::setLocalEulerAngles(Vec3 d) {
  if (pendingPose_) settlePose();
  if (eulerHintValid_ && sameBits(d, eulerHint_)) {
    if (rotationFromHint_) return;
    if (sameBits(Quat::euler(d), localRotation_)) {
      rotationFromHint_ = true;
      return;
    }
  }
  eulerHint_ = d;
  eulerHintValid_ = true;
  rotationFromHint_ = true;
  rotationPending_ = true;
  invalidate(true);
}

void Transform::setLocalEulerAngles(Vec3 d, Quat rotation) {
  if (pendingPose_) settlePose();
  if (eulerHintValid_ && sameBits(d, eulerHint_) && (rotationFromHint_ || sameBits(rotation, localRotation_))) {
    rotationFromHint_ = true;
    return;
  }
  localRotation_ = rotation;
  eulerHint_ = d;
  eulerHintValid_ = true;
  rotationFromHint_ = true;
  rotationPending_ = false;
  invalidate(true);
}

void Transform::setLocalScale(Vec3 s) {
  if (sameBits(s, localScale_)) return;
  localScale_ = s;
  invalidate();
}

void Transform::settlePose() const {
  PendingPose* source = pendingPose_;
  pendingPose_ = nullptr;  // first: the source reads and writes this transform
  source->settle(const_cast<Transform&>(*this), pendingSlot_);
}

void Transform::deferPose(PendingPose& source, uint32_t slot) {
  if (pendingPose_ == &source && pendingSlot_ == slot && watchersBelow_ == 0) return;
  if (pendingPose_) settlePose();
  pendingPose_ = &source;
  pendingSlot_ = slot;
  invalidate();
}

void Transform::writeSettledPose(const Vec3* position, const Vec3* eulerDegrees) {
  if (position) localPosition_ = *position;
  if (eulerDegrees) {
    // As setLocalEulerAngles leaves it; its rotation is worked out when read.
    eulerHint_ = *eulerDegrees;
    eulerHintValid_ = true;
    rotationFromHint_ = true;
    rotationPending_ = true;
  }
}

void Transform::updatePlace() const {
  if (pendingPose_) settlePose();
  if (parent_) {
    parent_->updateWorld();
    worldScale_ = scale(parent_->worldScale_, localScale_);
    worldPosition_ = parent_->worldPosition_ + parent_->worldRotation_ * scale(parent_->worldScale_, localPosition_);
  } else {
    worldScale_ = localScale_;
    worldPosition_ = localPosition_;
  }
  placeValid_ = true;
}

void Transform::updateRotation() const {
  worldRotation_ = parent_ ? parent_->rotation() * localRotation() : localRotation();
  rotationValid_ = true;
}

void Transform::setPosition(Vec3 p) {
  setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

void Transform::setRotation(Quat q) {
  setLocalRotation(parent_ ? parent_->rotation().inverse() * q : q);
}

namespace {
// Spinning items turn by the same angles every step: the turn is worked out
// once and reused while the angles stay the same, bit for bit.
Quat turnFor(Vec3 e) {
  thread_local Vec3 lastAngles{};
  thread_local Quat lastTurn{};
  thread_local bool valid = false;
  if (!valid || !sameBits(e, lastAngles)) {
    lastAngles = e;
    lastTurn = Quat::euler(e);
    valid = true;
  }
  return lastTurn;
}
}  // namespace

void Transform::rotate(Vec3 e) {
  if (pendingPose_) settlePose();
  // Without a valid hint the turn cannot be a pure yaw, so the angles are
  // not worked out of the quaternion for nothing.
  const Vec3 before = eulerHintValid_ ? eulerHint_ : Vec3{};
  bool pureYaw = e.x == 0 && e.z == 0 && eulerHintValid_ && before.x == 0 && before.z == 0;
  localRotation_ = (localRotation() * turnFor(e)).normalized();
  rotationFromHint_ = false;
  if (pureYaw) {
    // Keep readable angles for the common case of turning about the up axis.
    eulerHint_ = {0, before.y + e.y, 0};
  } else {
    eulerHintValid_ = false;
  }
  invalidate(true);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  updateWorld();
  Vec3 v = worldRotation_.inverse() * (world - worldPosition_);
  // Most parents are unscaled: dividing by 1 would leave every bit as it is.
  if (worldScale_.x == 1.f && worldScale_.y == 1.f && worldScale_.z == 1.f) return v;
  auto safe = [](float s) { return std::fabs(s) > 1e-12f ? s : 1e-12f; };
  return {v.x / safe(worldScale_.x), v.y / safe(worldScale_.y), v.z / safe(worldScale_.z)};
}

// --------------------------------------------------------------- GameObject

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)), transform_(*this) {}

namespace {
std::atomic<uint64_t> layerChangeCount{0};
}  // namespace

void GameObject::setLayer(int layer) {
  layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
  layerChangeCount.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GameObject::layerChanges() { return layerChangeCount.load(std::memory_order_relaxed); }

GameObject::~GameObject() = default;

std::string GameObject::path() const {
  std::string p = name_;
  for (Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
  return p;
}

void GameObject::refreshActiveInHierarchy() {
  const Transform* p = transform_.parent();
  const bool active = activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  // Every object's flag already follows its parent's: an unchanged one
  // leaves its whole subtree as it was.
  if (active == activeInHierarchy_) return;
  activeInHierarchy_ = active;
  if (live_)
    for (auto& c : components_) world_->refreshTurns(*c);
  for (auto* c : transform_.children()) c->gameObject().refreshActiveInHierarchy();
}

bool GameObject::survivesSceneLoad() const {
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject().survives_;
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  bool parentActive = !transform_.parent() || transform_.parent()->gameObject().activeInHierarchy();
  activeSelf_ = active;
  refreshActiveInHierarchy();
  if (live_ && parentActive) world_->objectActivationChanged(*this, active);
}

Component* GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  if (live_) {
    world_->registerComponent(*raw);
    if (activeInHierarchy()) {
      std::vector<Component*> one{raw};
      world_->runLifecycleEntry(one);
    }
  }
  return raw;
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (object_ && object_->live_) world().componentEnabledChanged(*this);
}

void Component::markPhaseUnused(uint8_t phase) {
  if (unusedPhases_ & phase) return;
  unusedPhases_ |= phase;
  world().passFoundUnused(*this, std::countr_zero(phase));  // a pass's index is its phase bit's place
}

void Component::startTask(Task task) { world().scheduler().start(*this, std::move(task)); }
void Component::stopAllTasks() { world().scheduler().stopTasksOf(this); }
void Component::invoke(std::function<void()> fn, float delay) {
  world().scheduler().invoke(*this, std::move(fn), delay, -1);
}
void Component::invokeRepeating(std::function<void()> fn, float first, float every) {
  world().scheduler().invoke(*this, std::move(fn), first, every > 0 ? every : 0.0001);
}
void Component::cancelInvokes() { world().scheduler().cancelInvokesOf(this); }
bool Component::isInvoking() const { return world().scheduler().isInvoking(this); }

}  // namespace gm
