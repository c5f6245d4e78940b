#include "engine/core/world.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/ui/immediate_gui.h"

namespace gm {

// ----------------------------------------------------------- ExecutionOrder

namespace {
// Looked up by string_view without making a string: every component created asks.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using OrderTable = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;
OrderTable& orderTable() {
  static OrderTable table;
  return table;
}

// Objects of a subtree, parents before children.
void collectSubtree(GameObject& o, std::vector<GameObject*>& out) {
  out.push_back(&o);
  for (auto* c : o.transform().children()) collectSubtree(c->gameObject(), out);
}

// Objects of a subtree whose effective activity follows o's (inactive
// children keep their own state and are skipped with their subtrees).
void collectActivated(GameObject& o, std::vector<GameObject*>& out) {
  out.push_back(&o);
  for (auto* c : o.transform().children())
    if (c->gameObject().activeSelf()) collectActivated(c->gameObject(), out);
}

bool executionLess(const Component* a, const Component* b) {
  if (a->executionPriority() != b->executionPriority()) return a->executionPriority() < b->executionPriority();
  return false;
}

// std::stable_sort by execution order without its temporary buffer: the
// lists are short and nearly sorted, and activation changes run mid-game.
void sortByExecution(std::vector<Component*>& comps) {
  for (size_t i = 1; i < comps.size(); ++i) {
    Component* c = comps[i];
    size_t j = i;
    for (; j > 0 && executionLess(c, comps[j - 1]); --j) comps[j] = comps[j - 1];
    comps[j] = c;
  }
}
}  // namespace

void ExecutionOrder::set(std::string_view typeName, int priority) { orderTable()[std::string(typeName)] = priority; }
int ExecutionOrder::of(std::string_view typeName) {
  auto it = orderTable().find(typeName);
  return it == orderTable().end() ? 0 : it->second;
}
void ExecutionOrder::clear() { orderTable().clear(); }

// -------------------------------------------------------------------- World

World::World() : scheduler_(*this), gui_(std::make_unique<Gui>()) {
  componentListChanged();
}

World::~World() {
  // Scripts may reach into each other while being torn down; give them the
  // same end-of-life calls a scene unload would.
  for (auto* r : roots()) destroyNow(r);
}

void World::removeFixedStepSystem(FixedStepSystem* s) {
  fixedSystems_.erase(std::remove(fixedSystems_.begin(), fixedSystems_.end(), s), fixedSystems_.end());
}

void World::logException(Component& c, const char* what, const char* message) {
  std::string path = c.object_ ? c.gameObject().path() : std::string("?");
  Log::error("exception in " + path + " (" + std::string(c.typeName()) + ") during " + what + ": " + message);
}

GameObject* World::newObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* o = objects_.back().get();
  if (parent) o->transform().setParent(parent);
  return o;
}

GameObject* World::createObject(std::string name, Transform* parent) {
  GameObject* o = newObject(std::move(name), parent);
  adopt({o});
  return o;
}

void World::componentListChanged() {
  static std::atomic<uint64_t> stamps{0};
  componentListVersion_ = ++stamps;
}

void World::registerComponent(Component& c) {
  c.sequence_ = nextSequence_++;
  c.priority_ = ExecutionOrder::of(c.typeName());
  components_.push_back(&c);
  componentListChanged();
  sorted_ = false;
}

void World::adopt(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> objs;
  for (auto* r : roots) collectSubtree(*r, objs);
  std::vector<Component*> entering;
  for (auto* o : objs) {
    if (o->live_) continue;
    o->live_ = true;
    for (auto& c : o->components_) {
      registerComponent(*c);
      if (o->activeInHierarchy()) entering.push_back(c.get());
    }
  }
  runLifecycleEntry(entering);
}

void World::runLifecycleEntry(std::vector<Component*>& comps) {
  sortByExecution(comps);
  for (auto* c : comps) awakeAndEnable(*c);
}

void World::awakeAndEnable(Component& c) {
  if (c.destroyed_ || !c.gameObject().activeInHierarchy()) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    guarded(c, "Awake", [&] { c.awake(); });
  }
  if (c.enabled_ && !c.enabledCalled_ && c.gameObject().activeInHierarchy()) {
    c.enabledCalled_ = true;
    guarded(c, "OnEnable", [&] { c.onEnable(); });
  }
  if (!c.started_ && c.enabled_) startsPending_ = true;
}

void World::componentEnabledChanged(Component& c) {
  refreshTurns(c);
  if (c.destroyed_ || !c.gameObject().activeInHierarchy()) return;
  if (c.enabled_) {
    awakeAndEnable(c);
  } else if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    guarded(c, "OnDisable", [&] { c.onDisable(); });
  }
}

void World::objectActivationChanged(GameObject& o, bool nowActive) {
  // A handler below may switch other objects: each nesting level has lists of its own.
  if (activationDepth_ == activationScratch_.size()) activationScratch_.push_back(std::make_unique<ActivationScratch>());
  ActivationScratch& scratch = *activationScratch_[activationDepth_];
  struct Level {
    size_t& depth;
    ~Level() { --depth; }
  } level{++activationDepth_};
  std::vector<GameObject*>& objs = scratch.objects;
  std::vector<Component*>& comps = scratch.components;
  objs.clear();
  comps.clear();
  collectActivated(o, objs);
  for (auto* obj : objs)
    for (auto& c : obj->components_) comps.push_back(c.get());
  if (nowActive) {
    runLifecycleEntry(comps);
    return;
  }
  sortByExecution(comps);
  for (auto* c : comps) {
    scheduler_.stopTasksOf(c);
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      guarded(*c, "OnDisable", [&] { c->onDisable(); });
    }
  }
}

void World::sortComponents() {
  if (sorted_) return;
  std::stable_sort(components_.begin(), components_.end(), [](const Component* a, const Component* b) {
    if (a->priority_ != b->priority_) return a->priority_ < b->priority_;
    return a->sequence_ < b->sequence_;
  });
  componentListChanged();
  sorted_ = true;
}

namespace {
bool runsBefore(const Component* a, const Component* b) {
  if (a->executionPriority() != b->executionPriority()) return a->executionPriority() < b->executionPriority();
  return a->creationSequence() < b->creationSequence();
}
constexpr uint8_t kPassBits[4] = {1, 2, 4, 8};  // the Component phase bits, by pass index
}  // namespace

bool World::takesTurn(const Component& c, int pass) const {
  if (c.destroyed_ || !c.started_ || !c.enabled_ || !c.object_->activeInHierarchy()) return false;
  if (c.unusedPhases_ & kPassBits[pass]) return false;
  return pass != 0 || !c.fixedAsleep_ || c.sleepDeferred_;
}

void World::refreshTurn(Component& c, int pass) {
  const bool listed = c.listedPasses_ & kPassBits[pass];
  if (takesTurn(c, pass) == listed) return;
  if (listed)
    removeTurn(pass, c);
  else
    insertTurn(pass, c);
}

void World::refreshTurns(Component& c) {
  for (int pass = 0; pass < 4; ++pass) refreshTurn(c, pass);
}

void World::insertTurn(int pass, Component& c) {
  auto& list = passLists_[pass];
  auto it = std::lower_bound(list.begin(), list.end(), &c, runsBefore);
  const size_t at = size_t(it - list.begin());
  list.insert(it, &c);
  c.listedPasses_ |= kPassBits[pass];
  // Behind a running pass's place: it waits for the next pass.
  for (PassCursor* cur = innermostCursor_; cur; cur = cur->outer)
    if (cur->pass == pass && at < cur->next) ++cur->next;
}

void World::removeTurn(int pass, Component& c) {
  auto& list = passLists_[pass];
  auto it = std::lower_bound(list.begin(), list.end(), &c, runsBefore);
  if (it == list.end() || *it != &c) return;
  const size_t at = size_t(it - list.begin());
  list.erase(it);
  c.listedPasses_ &= uint8_t(~kPassBits[pass]);
  for (PassCursor* cur = innermostCursor_; cur; cur = cur->outer)
    if (cur->pass == pass && at < cur->next) --cur->next;
}

void World::passFoundUnused(Component& c, int pass) {
  const uint8_t bit = kPassBits[pass];
  bool running = false;
  for (PassCursor* cur = innermostCursor_; cur; cur = cur->outer) running = running || cur->pass == pass;
  if (!running || !(c.listedPasses_ & bit)) {
    refreshTurn(c, pass);
    return;
  }
  // A pool's objects all find this out on their first turn, in one pass:
  // erased one by one, each would move the rest of a long list. Marked
  // unlisted, it stays in place (its turn has come; another pass this frame
  // finds the call unused again at once) until the frame ends.
  c.listedPasses_ &= uint8_t(~bit);
  unusedLeftInLists_ |= bit;
}

void World::dropUnusedFromLists() {
  for (int pass = 0; pass < 4; ++pass) {
    const uint8_t bit = kPassBits[pass];
    if (!(unusedLeftInLists_ & bit)) continue;
    auto& list = passLists_[pass];
    auto unlisted = [bit](const Component* c) { return !(c->listedPasses_ & bit); };
    // Running passes (an object destroyed mid-pass) keep their places.
    for (PassCursor* cur = innermostCursor_; cur; cur = cur->outer)
      if (cur->pass == pass) cur->next -= size_t(std::count_if(list.begin(), list.begin() + ptrdiff_t(cur->next), unlisted));
    std::erase_if(list, unlisted);
  }
  unusedLeftInLists_ = 0;
}

template <class F>
void World::runPass(int pass, const char* what, F&& call) {
  // By index into the live list, through a cursor that insertions and
  // removals keep in place: components added mid-pass have not started yet
  // and wait for the next pass, as do those enabled behind the cursor.
  // The cursor is unlinked however the pass ends: nothing may point at it
  // once this frame is gone.
  const auto& list = passLists_[pass];
  PassCursor cursor{pass, 0, innermostCursor_};
  innermostCursor_ = &cursor;
  struct Unlink {
    PassCursor*& innermost;
    PassCursor* outer;
    ~Unlink() { innermost = outer; }
  } unlink{innermostCursor_, cursor.outer};
  while (cursor.next < list.size()) {
    Component* c = list[cursor.next++];
    guarded(*c, what, [&] { call(*c); });
  }
}

void World::sleepFixedUpdate(Component& c) {
  if (c.fixedAsleep_) return;
  c.fixedAsleep_ = true;
  if (fixedPasses_ > 0 && !c.sleepDeferred_) {
    c.sleepDeferred_ = true;
    deferredSleep_.push_back(&c);
  }
  refreshTurn(c, 0);  // sleep decides the FixedUpdate turn alone
}

void World::wakeFixedUpdate(Component& c) {
  if (!c.fixedAsleep_) return;
  c.fixedAsleep_ = false;
  refreshTurn(c, 0);
}

void World::endDeferredSleeps() {
  for (Component* c : deferredSleep_) {
    c->sleepDeferred_ = false;
    refreshTurn(*c, 0);
  }
  deferredSleep_.clear();
}

void World::runPendingStarts() {
  for (int round = 0; startsPending_ && round < 16; ++round) {
    startsPending_ = false;
    sortComponents();
    // A snapshot, in a list kept for the next time: pool instances coming
    // into play mid-run must not cost an allocation each.
    std::vector<Component*>& list = startList_;
    list.assign(components_.begin(), components_.end());
    for (auto* c : list) {
      if (c->started_ || c->destroyed_ || !c->awoken_ || !c->enabled_ || !c->gameObject().activeInHierarchy())
        continue;
      c->started_ = true;
      refreshTurns(*c);
      guarded(*c, "Start", [&] { c->start(); });
    }
  }
}

void World::fixedStep() {
  time_.inFixedStep_ = true;
  time_.fixedTime_ += double(time_.fixedDeltaTime_);
  scheduler_.countStep();
  ++fixedPasses_;
  runPass(0, "FixedUpdate", [](Component& c) { c.fixedUpdate(); });
  if (--fixedPasses_ == 0) endDeferredSleeps();
  for (auto* s : fixedSystems_) s->afterFixedStep(*this);
  scheduler_.resumeFixedStep();
  time_.inFixedStep_ = false;
}

void World::frame(double realDelta) {
  if (realDelta < 0) realDelta = 0;
  time_.frameCount_++;
  time_.realTime_ += realDelta;
  time_.unscaledDeltaTime_ = float(realDelta);
  double dt = std::min(realDelta, double(time_.maximumDeltaTime_)) * time_.timeScale_;
  time_.deltaTime_ = float(dt);
  time_.frameTime_ += dt;

  // 2. fixed steps (Start first, so no component steps before it has started)
  runPendingStarts();
  for (int n = time_.fixedStepsWithin(0); n > 0; --n) fixedStep();

  // 3. Start, Update, delayed calls and frame tasks, LateUpdate
  runPendingStarts();
  runPass(1, "Update", [](Component& c) { c.update(); });
  scheduler_.resumeFrame();
  runPass(2, "LateUpdate", [](Component& c) { c.lateUpdate(); });

  // 4. picture and GUI
  if (renderHook_) renderHook_();
  // Two lists that keep their storage from frame to frame: events a pass adds
  // go to the next frame.
  guiEventsInPass_.clear();
  guiEventsInPass_.swap(guiEvents_);
  for (auto& e : guiEventsInPass_) {
    runGuiPass(GuiEventType::Layout, e.mousePosition, nullptr);
    runGuiPass(e.type, e.mousePosition, &e.key);
  }
  runGuiPass(GuiEventType::Layout, {}, nullptr);
  runGuiPass(GuiEventType::Repaint, {}, nullptr);
  gui_->endFrame();
  scheduler_.resumeEndOfFrame();

  // 5. deferred work (no pass runs now, and nothing destroyed is still listed)
  if (unusedLeftInLists_) dropUnusedFromLists();
  flushDestroyed();
  if (pendingScene_ >= 0) {
    int index = pendingScene_;
    pendingScene_ = -1;
    performSceneLoad(index);
  }
}

void World::runGuiPass(GuiEventType type, Vec2 mousePosition, std::string* key) {
  // Field by field: a pass without a key (most of them) builds no string.
  currentGuiEvent_.type = type;
  currentGuiEvent_.mousePosition = mousePosition;
  if (key)
    currentGuiEvent_.key.swap(*key);
  else
    currentGuiEvent_.key.clear();
  gui_->beginPass(currentGuiEvent_);
  runPass(3, "OnGUI", [](Component& c) { c.onGUI(); });
}

void World::applicationPause(bool paused) {
  sortComponents();
  std::vector<Component*> list(components_.begin(), components_.end());
  for (auto* c : list) {
    if (c->destroyed_ || !c->awoken_ || !c->enabled_ || !c->gameObject().activeInHierarchy()) continue;
    guarded(*c, "OnApplicationPause", [&] { c->onApplicationPause(paused); });
  }
}

// ------------------------------------------------------ creation, destruction

GameObject* World::instantiate(const ObjectTemplate& t, Vec3 position, Quat rotation, Transform* parent) {
  GameObject* o = t.build(*this, parent);
  if (!o) return nullptr;
  o->template_ = &t;
  o->transform().setLocalPosition(parent ? parent->inverseTransformPoint(position) : position);
  o->transform().setRotation(rotation);
  adopt({o});
  return o;
}

GameObject* World::instantiate(std::string_view name, Vec3 position, Quat rotation, Transform* parent) {
  const ObjectTemplate* t = content_ ? content_->findTemplate(name) : nullptr;
  if (!t) {
    Log::error("instantiate: no template named \"" + std::string(name) + "\"");
    return nullptr;
  }
  return instantiate(*t, position, rotation, parent);
}

void World::destroy(GameObject* o) {
  if (!o || o->destroyRequested_) return;
  std::vector<GameObject*> objs;
  collectSubtree(*o, objs);
  for (auto* x : objs) x->destroyRequested_ = true;
  destroyQueue_.push_back(o);
}

void World::flushDestroyed() {
  if (destroyQueue_.empty()) return;
  std::vector<GameObject*> queue;
  queue.swap(destroyQueue_);
  for (auto* o : queue) {
    // A child queued after its parent went with the parent.
    bool alive = std::any_of(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == o; });
    if (alive) destroyNow(o);
  }
}

void World::destroyNow(GameObject* o) {
  if (unusedLeftInLists_) dropUnusedFromLists();  // no list may keep a component freed here
  std::vector<GameObject*> objs;
  collectSubtree(*o, objs);
  std::vector<Component*> comps;
  for (auto* x : objs) {
    x->destroyRequested_ = true;
    for (auto& c : x->components_) comps.push_back(c.get());
  }
  std::stable_sort(comps.begin(), comps.end(), executionLess);
  for (auto* c : comps) {
    if (c->destroyed_) continue;
    scheduler_.stopTasksOf(c);
    scheduler_.cancelInvokesOf(c);
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      guarded(*c, "OnDisable", [&] { c->onDisable(); });
    }
  }
  for (auto* c : comps) {
    if (c->destroyed_) continue;
    c->destroyed_ = true;
    refreshTurns(*c);
    if (c->sleepDeferred_) {
      c->sleepDeferred_ = false;
      std::erase(deferredSleep_, c);
    }
    if (c->awoken_) guarded(*c, "OnDestroy", [&] { c->onDestroy(); });
  }
  components_.erase(std::remove_if(components_.begin(), components_.end(), [](Component* c) { return c->destroyed_; }),
                    components_.end());
  componentListChanged();
  o->transform().setParent(nullptr);
  // Freed in list order, not parents last: a watcher let go of on the way
  // (a script's destructor) must not walk up into an object already gone.
  for (auto* x : objs) x->transform().parent_ = nullptr;
  std::vector<GameObject*> sortedObjs(objs);
  std::sort(sortedObjs.begin(), sortedObjs.end());
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [&](auto& p) { return std::binary_search(sortedObjs.begin(), sortedObjs.end(), p.get()); }),
                 objects_.end());
}

GameObject* World::find(std::string_view path) const {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  for (auto& o : objects_) {
    if (o->transform().parent() || o->destroyRequested_ || o->name() != rootName) continue;
    if (slash == std::string_view::npos) return o.get();
    if (Transform* t = o->transform().find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

std::vector<GameObject*> World::roots() const {
  std::vector<GameObject*> r;
  for (auto& o : objects_)
    if (!o->transform().parent()) r.push_back(o.get());
  return r;
}

// ------------------------------------------------------------------- scenes

void World::loadScene(int index) {
  if (index < 0 || index >= int(buildList_.size())) {
    Log::error("loadScene: no scene number " + std::to_string(index) + " in the build list");
    return;
  }
  pendingScene_ = index;
}

int World::sceneIndex(std::string_view name) const {
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i].name == name) return int(i);
  return -1;
}

void World::loadScene(std::string_view name) {
  if (int i = sceneIndex(name); i >= 0) {
    pendingScene_ = i;
    return;
  }
  Log::error("loadScene: no scene named \"" + std::string(name) + "\" in the build list");
}

bool World::loadSceneNow(int index) {
  if (index < 0 || index >= int(buildList_.size())) {
    Log::error("loadScene: no scene number " + std::to_string(index) + " in the build list");
    return false;
  }
  return performSceneLoad(index);
}

const std::string& World::activeSceneName() const {
  static const std::string none;
  return activeScene_ >= 0 && activeScene_ < int(buildList_.size()) ? buildList_[activeScene_].name : none;
}

bool World::performSceneLoad(int index) {
  flushDestroyed();  // a destruction asked for before the load still happens (survivors too)
  for (auto* r : roots())
    if (!r->survivesSceneLoad()) destroyNow(r);
  activeScene_ = index;
  ++scenesLoaded_;
  if (!content_) return true;
  try {
    adopt(content_->buildScene(*this, buildList_[index].file));
  } catch (const std::exception& e) {
    Log::error("loading scene \"" + buildList_[index].name + "\" failed: " + e.what());
    return false;
  }
  return true;
}

}  // namespace gm
