// Scene objects: transforms, game objects and the component base class.
//
// An object has a transform, an active flag (effective only when every
// ancestor is active), a physics layer and components. The world owns every
// object; destruction is deferred to the end of the frame, so pointers taken
// during a frame stay valid until then.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace gm {

class World;
class GameObject;
class Component;
class Task;
class ObjectTemplate;
class Transform;

// Told when a transform (or an ancestor) changes, so a cache keyed on it
// (collision shapes) is refreshed only when something moved. A watcher
// belongs to one transform at a time.
class TransformWatcher {
 public:
  virtual void transformChanged() = 0;

 protected:
  ~TransformWatcher() = default;

 private:
  friend class Transform;
  TransformWatcher* nextWatcher_ = nullptr;
};

// Works out a transform's local pose when something first needs it (see
// Transform::deferPose): bones posed every frame that nobody looks at, as in
// a headless run, never pay for it.
class PendingPose {
 public:
  // Writes the pose through Transform::writeSettledPose.
  virtual void settle(Transform& t, uint32_t slot) = 0;

 protected:
  ~PendingPose() = default;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const { return parent_; }
  // Keeps the local values by default, as a template placed under a parent.
  void setParent(Transform* parent, bool keepWorldPose = false);
  const std::vector<Transform*>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Transform* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // "A/B/C" below this transform; null when any part is missing.
  Transform* find(std::string_view path) const;
  Transform* root();

  Vec3 localPosition() const {
    if (pendingPose_) settlePose();
    return localPosition_;
  }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const {
    if (pendingPose_) settlePose();
    if (rotationPending_) settleLocalRotation();
    return localRotation_;
  }
  void setLocalRotation(Quat q);
  // Degrees; reads back what was set when it was set as angles.
  Vec3 localEulerAngles() const;
  // The rotation the angles make (Quat::euler) is worked out when something
  // first reads it: bones posed every frame and drawn by no one (headless
  // runs) never pay for it, and setting the angles a transform already has
  // is found to be no change before any of that work.
  void setLocalEulerAngles(Vec3 degrees);
  // The same with the rotation already worked out, which must be
  // Quat::euler(degrees) bit for bit (a script that turns several transforms
  // the same way works it out once).
  void setLocalEulerAngles(Vec3 degrees, Quat rotation);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  // Inline while the cached world pose is valid: everything reads positions.
  Vec3 position() const {
    if (!placeValid_) updatePlace();
    return worldPosition_;
  }
  void setPosition(Vec3 p);
  Quat rotation() const {
    if (!rotationValid_) updateRotation();
    return worldRotation_;
  }
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
  Vec3 lossyScale() const {
    updateWorld();
    return worldScale_;
  }

  // Rotation about the object's own axes (self space), in degrees.
  void rotate(Vec3 eulerDegrees);
  void rotateY(float degrees) { rotate({0, degrees, 0}); }

  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
  // Inline: box sensors place their centres with it every step.
  Vec3 transformPoint(Vec3 local) const {
    updateWorld();
    return worldPosition_ + worldRotation_ * scale(worldScale_, local);
  }
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }

  // Bumped on every change of this transform or an ancestor made since its
  // world pose was last worked out; lets caches that read the pose (physics
  // bounds) notice movement cheaply. A transform whose pose nobody has read
  // since it last changed, with nothing watching below it, is not walked
  // again by its ancestors' changes: it is out of date already.
  uint64_t version() const { return version_; }
  void addWatcher(TransformWatcher& w);
  void removeWatcher(TransformWatcher& w);

  // --- poses written when first needed -------------------------------------
  // `source` has a new local pose for this transform: it is a change at once
  // (watchers are told, world poses below go out of date), but the values are
  // asked of source.settle(*this, slot) only when something reads or sets
  // this transform's pose or works out one below it. Deferred again from the
  // same source and slot while still unread, with nothing watching below,
  // it costs nothing: it is out of date already. A pose pending from another
  // source is written first.
  void deferPose(PendingPose& source, uint32_t slot);
  // Writes the pose `source` deferred here, if it is still pending.
  void settlePoseFrom(const PendingPose& source) const {
    if (pendingPose_ == &source) settlePose();
  }
  // Some watcher is on this transform or one below it. One added there
  // writes every pending pose above it first.
  bool watchedAtOrBelow() const { return watchersBelow_ > 0; }
  // For PendingPose::settle: the local values setLocalPosition(*position)
  // and setLocalEulerAngles(*eulerDegrees) would leave (either may be null:
  // left as it is), without announcing the change again.
  void writeSettledPose(const Vec3* position, const Vec3* eulerDegrees);

 private:
  friend class World;
  friend class GameObject;
  // A change of this transform's own rotation leaves its world position
  // and scale as they were (a spinning item is not moved); every other
  // change, and any change of an ancestor, invalidates the whole world pose.
  void invalidate(bool ownRotationOnly = false);
  void invalidateFromAbove() {
    if (!placeValid_ && !rotationValid_ && watchersBelow_ == 0) return;
    invalidate();
  }
  void countWatchersAbove(int64_t delta);
  void updatePlace() const;
  void updateRotation() const;
  void settleLocalRotation() const;
  void settlePose() const;
  void updateWorld() const {
    if (!placeValid_) updatePlace();
    if (!rotationValid_) updateRotation();
  }

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  TransformWatcher* watchers_ = nullptr;
  uint32_t watchersBelow_ = 0;  // watchers on this transform and every one below it
  Vec3 localPosition_{};
  mutable Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  Vec3 eulerHint_{};
  bool eulerHintValid_ = true;
  // localRotation_ is Quat::euler(eulerHint_), bit for bit, or will be once
  // worked out (when rotationPending_).
  bool rotationFromHint_ = true;
  mutable bool rotationPending_ = false;
  // A pose deferred by deferPose and not yet written.
  mutable PendingPose* pendingPose_ = nullptr;
  uint32_t pendingSlot_ = 0;

  mutable bool placeValid_ = false;     // worldPosition_ and worldScale_
  mutable bool rotationValid_ = false;  // worldRotation_
  mutable Vec3 worldPosition_{};
  mutable Quat worldRotation_{};
  mutable Vec3 worldScale_{1, 1, 1};
  uint64_t version_ = 1;
};

class GameObject {
 public:
  GameObject(World& world, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  // "Root/Child/Grandchild".
  std::string path() const;
  World& world() const { return *world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  // Cached: every phase asks it of every component.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  int layer() const { return layer_; }
  void setLayer(int layer);
  // Counts setLayer calls across all objects, so a cache of layers (the
  // physics world's) knows when it must read them again.
  static uint64_t layerChanges();
  bool isDestroyed() const { return destroyRequested_; }
  // Survives scene loads (with its children).
  void setSurvivesSceneLoad(bool v) { survives_ = v; }
  bool survivesSceneLoad() const;
  const ObjectTemplate* sourceTemplate() const { return template_; }

  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* getComponentInChildren() const;  // defined below GameObject
  template <class T>
  void getComponentsInChildren(std::vector<T*>& out) const;
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  // Takes ownership; runs the lifecycle entry calls when the object is live.
  Component* attach(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Component;
  friend class Transform;
  void refreshActiveInHierarchy();

  World* world_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool survives_ = false;
  bool destroyRequested_ = false;
  bool live_ = false;  // lifecycle calls begin once the world has adopted it
  const ObjectTemplate* template_ = nullptr;
};

// Declares the component's registered type name; every concrete component uses it.
#define GM_COMPONENT(Type)                                        \
 public:                                                          \
  static constexpr std::string_view kTypeName = #Type;            \
  std::string_view typeName() const override { return kTypeName; } \
                                                                  \
 private:

class Collider;

class Component {
 public:
  virtual ~Component();
  virtual std::string_view typeName() const = 0;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  World& world() const { return object_->world(); }
  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }
  int executionPriority() const { return priority_; }
  uint64_t creationSequence() const { return sequence_; }

  // Tasks and delayed calls belong to this component.
  void startTask(Task task);
  void stopAllTasks();
  void invoke(std::function<void()> fn, float delaySeconds);
  void invokeRepeating(std::function<void()> fn, float firstDelay, float every);
  void cancelInvokes();
  bool isInvoking() const;

  // Lifecycle, called by the world; see World for the order. The base
  // versions of the per-frame calls note that the class does not use that
  // phase, and the world stops calling it (an override must not call them).
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void fixedUpdate() { markPhaseUnused(kFixedPhase); }
  virtual void update() { markPhaseUnused(kUpdatePhase); }
  virtual void lateUpdate() { markPhaseUnused(kLatePhase); }
  virtual void onGUI() { markPhaseUnused(kGuiPhase); }
  virtual void onApplicationPause(bool /*paused*/) {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}

 private:
  friend class World;
  friend class GameObject;
  static constexpr uint8_t kFixedPhase = 1, kUpdatePhase = 2, kLatePhase = 4, kGuiPhase = 8;
  void markPhaseUnused(uint8_t phase);
  GameObject* object_ = nullptr;
  uint8_t unusedPhases_ = 0;
  uint64_t sequence_ = 0;  // creation order, the tie-breaker after priority
  int priority_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable delivered and no onDisable since
  bool destroyed_ = false;
  bool fixedAsleep_ = false;  // out of the FixedUpdate pass until woken
  bool sleepDeferred_ = false;  // put to sleep in a running FixedUpdate pass: leaves after it
  uint8_t listedPasses_ = 0;    // the world's pass lists that hold it (phase bits)
};

template <class T>
T* GameObject::getComponentInChildren() const {
  if (auto* t = getComponent<T>()) return t;
  for (auto* c : transform_.children())
    if (auto* t = c->gameObject().getComponentInChildren<T>()) return t;
  return nullptr;
}

template <class T>
void GameObject::getComponentsInChildren(std::vector<T*>& out) const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (auto* c : transform_.children()) c->gameObject().getComponentsInChildren(out);
}

}  // namespace gm
