// The world: every live object, the frame loop, scenes and the services the
// scripts reach (time, scheduler, input, store, HTTP, host bridge, device,
// audio, physics, content).
//
// One frame (World::frame):
//   1. the front end has already fed this frame's platform events to input()
//   2. fixed steps: the frame's scaled time (clamped to 1/3 s) is accumulated
//      and zero or more steps of fixedDeltaTime run; each step is FixedUpdate,
//      then the fixed-step systems (physics contacts), then tasks waiting for a step
//   3. Start for new components, Update, delayed calls, tasks waiting for a
//      frame or a time, LateUpdate
//   4. the render hook, GUI passes, tasks waiting for the end of the frame
//   5. deferred work: object destruction, then a requested scene load
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace gm {

class KeyValueStore;
class HttpClient;
class HostBridge;
class DeviceServices;
class Mixer;
class PhysicsWorld;
class ClipLibrary;
class Gui;
class Settings;

// Something that can be placed in the world by name (track patches, pickups).
class ObjectTemplate {
 public:
  virtual ~ObjectTemplate() = default;
  virtual const std::string& name() const = 0;
  // Creates the object tree under parent (not yet live); the world adopts it.
  virtual GameObject* build(World& world, Transform* parent) const = 0;
};

// Where scenes, templates and text assets come from (the content loader).
class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // Creates the scene's objects (not yet live) and returns its roots.
  virtual std::vector<GameObject*> buildScene(World& world, const std::string& sceneFile) = 0;
  virtual const ObjectTemplate* findTemplate(std::string_view name) const = 0;
  virtual const std::string* textAsset(std::string_view name) const = 0;
};

struct SceneEntry {
  std::string name;
  std::string file;
};

struct RenderSettings {
  bool fog = false;
  Color fogColor{0.75f, 0.82f, 0.9f, 1.f};
  float fogStart = 150.f, fogEnd = 900.f;
  Color ambient{0.45f, 0.45f, 0.5f, 1.f};
  // Off where no frame of the world is ever drawn (a headless bot's run):
  // animations then keep their clocks and events but pose no bones.
  bool drawn = true;
};

enum class GuiEventType { Layout, MouseDown, MouseUp, KeyDown, KeyUp, Repaint };
struct GuiEvent {
  GuiEventType type = GuiEventType::Layout;
  Vec2 mousePosition;  // GUI space: origin top-left, pixels
  std::string key;
};

// Called after every fixed step, before tasks waiting for a step resume.
class FixedStepSystem {
 public:
  virtual ~FixedStepSystem() = default;
  virtual void afterFixedStep(World& world) = 0;
};

// Per-type execution priority (lower runs first within a phase, then scene
// order). The game keeps its table in one place and installs it at start-up.
class ExecutionOrder {
 public:
  static void set(std::string_view typeName, int priority);
  static int of(std::string_view typeName);
  static void clear();
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- services -----------------------------------------------------------
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Scheduler& scheduler() { return scheduler_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  RenderSettings& renderSettings() { return renderSettings_; }
  KeyValueStore* store() const { return store_; }
  HttpClient* http() const { return http_; }
  HostBridge* bridge() const { return bridge_; }
  DeviceServices* device() const { return device_; }
  Mixer* mixer() const { return mixer_; }
  ClipLibrary* clips() const { return clips_; }
  PhysicsWorld* physics() const { return physics_; }
  ContentSource* content() const { return content_; }
  // content/settings.json with its overrides; null when the front end has none.
  const Settings* settings() const { return settings_; }
  void setStore(KeyValueStore* s) { store_ = s; }
  void setHttp(HttpClient* h) { http_ = h; }
  void setBridge(HostBridge* b) { bridge_ = b; }
  void setDevice(DeviceServices* d) { device_ = d; }
  void setMixer(Mixer* m) { mixer_ = m; }
  void setClips(ClipLibrary* c) { clips_ = c; }
  void setPhysics(PhysicsWorld* p) { physics_ = p; }
  void setContent(ContentSource* c) { content_ = c; }
  void setSettings(const Settings* s) { settings_ = s; }
  void addFixedStepSystem(FixedStepSystem* s) { fixedSystems_.push_back(s); }
  void removeFixedStepSystem(FixedStepSystem* s);

  // --- objects ------------------------------------------------------------
  // A live object at once; components attached later run Awake/OnEnable on attach.
  GameObject* createObject(std::string name, Transform* parent = nullptr);
  // Not live until adopt(): the content loader builds whole trees this way.
  GameObject* newObject(std::string name, Transform* parent = nullptr);
  // Makes the trees live: Awake and OnEnable for all their components, in
  // execution order.
  void adopt(const std::vector<GameObject*>& roots);
  GameObject* instantiate(const ObjectTemplate& t, Vec3 position, Quat rotation, Transform* parent = nullptr);
  GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation, Transform* parent = nullptr);
  // Deferred to the end of the frame; the object and its children.
  void destroy(GameObject* object);
  // "Root/Child"; the first root with that name.
  GameObject* find(std::string_view path) const;
  std::vector<GameObject*> roots() const;
  size_t objectCount() const { return objects_.size(); }
  template <class T>
  T* findComponent(std::string_view path) const {
    GameObject* o = find(path);
    return o ? o->getComponent<T>() : nullptr;
  }
  // Every component of type T on live objects, in execution order.
  template <class T>
  void collect(std::vector<T*>& out) const {
    for (auto* c : components_)
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
  // Changes whenever the list collect() reads changes (a component added,
  // destroyed or reordered), so per-frame users can keep what they collected.
  // Unique across worlds: a stamp seen on one world never matches another.
  uint64_t componentListVersion() const { return componentListVersion_; }
  // collect() into a cleared `out`, only when the list changed since `seen`.
  template <class T>
  void collectIfChanged(std::vector<T*>& out, uint64_t& seen) const {
    if (seen == componentListVersion_) return;
    out.clear();
    collect(out);
    seen = componentListVersion_;
  }

  // --- frame loop ---------------------------------------------------------
  void frame(double realDeltaSeconds);
  void setRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }
  void queueGuiEvent(GuiEvent e) { guiEvents_.push_back(std::move(e)); }
  const GuiEvent& currentGuiEvent() const { return currentGuiEvent_; }
  // The immediate-mode GUI of the OnGUI passes (engine/ui/immediate_gui.h).
  Gui& gui() { return *gui_; }
  const Gui& gui() const { return *gui_; }
  // The application went to (true) or came back from (false) the background.
  void applicationPause(bool paused);

  // --- scenes -------------------------------------------------------------
  void setBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }
  const std::vector<SceneEntry>& buildList() const { return buildList_; }
  // Takes effect at the end of the frame. Unknown scenes are logged and ignored.
  void loadScene(int index);
  void loadScene(std::string_view name);
  // The build-list number of the scene with that name, or -1.
  int sceneIndex(std::string_view name) const;
  // Loads at once (start-up and tests; never from inside a frame).
  // False (and logged) when there is no such scene or it fails to build.
  bool loadSceneNow(int index);
  int activeSceneIndex() const { return activeScene_; }
  const std::string& activeSceneName() const;
  int scenesLoaded() const { return scenesLoaded_; }

  // --- FixedUpdate sleep ---------------------------------------------------
  // A component with nothing to do in FixedUpdate for a while (an item far
  // from the player) leaves the pass, so a step does not even visit it.
  // Put to sleep during the pass, it still takes a turn that lies ahead and
  // leaves after the pass. Woken during the pass, it is put back in its place
  // and runs in this pass when its turn is still ahead, exactly as if it had
  // never left.
  void sleepFixedUpdate(Component& c);
  void wakeFixedUpdate(Component& c);

  // --- used by components and the scheduler -------------------------------
  void componentEnabledChanged(Component& c);
  // Puts c in or takes it out of each pass list after one of the flags that
  // decide its turns changed (started, enabled, active, destroyed, a pass
  // found unused, asleep).
  void refreshTurns(Component& c);
  // The same for one pass (0 fixed, 1 update, 2 late, 3 GUI) whose flags alone changed.
  void refreshTurn(Component& c, int pass);
  // c's class leaves the pass to the base class (found on its first turn).
  void passFoundUnused(Component& c, int pass);
  // How many components the pass's list holds (0 fixed, 1 update, 2 late,
  // 3 GUI): between frames, exactly those that take a turn in it.
  size_t turnsIn(int pass) const { return passLists_[pass].size(); }
  void objectActivationChanged(GameObject& o, bool nowActive);
  // Runs fn as one callback boundary: exceptions are logged with the
  // component's object path and type, and the game goes on.
  template <class F>
  bool guarded(Component& c, const char* what, F&& fn);

 private:
  friend class GameObject;
  void registerComponent(Component& c);
  void runLifecycleEntry(std::vector<Component*>& comps);
  void awakeAndEnable(Component& c);
  void runPendingStarts();
  void fixedStep();
  template <class F>
  void runPass(int pass, const char* what, F&& call);
  bool takesTurn(const Component& c, int pass) const;
  void insertTurn(int pass, Component& c);
  void removeTurn(int pass, Component& c);
  void endDeferredSleeps();
  void sortComponents();
  // The event's key is taken, not copied: each queued event runs one pass.
  void runGuiPass(GuiEventType type, Vec2 mousePosition, std::string* key);
  void flushDestroyed();
  void destroyNow(GameObject* o);
  bool performSceneLoad(int index);
  void logException(Component& c, const char* what, const char* message);

  Time time_;
  Scheduler scheduler_;
  Random random_;
  Input input_;
  RenderSettings renderSettings_;
  KeyValueStore* store_ = nullptr;
  HttpClient* http_ = nullptr;
  HostBridge* bridge_ = nullptr;
  DeviceServices* device_ = nullptr;
  Mixer* mixer_ = nullptr;
  ClipLibrary* clips_ = nullptr;
  PhysicsWorld* physics_ = nullptr;
  ContentSource* content_ = nullptr;
  const Settings* settings_ = nullptr;
  std::vector<FixedStepSystem*> fixedSystems_;
  std::vector<Component*> startList_;  // runPendingStarts' snapshot

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;  // live ones, sorted when !sorted_
  void componentListChanged();
  // Lists reused by objectActivationChanged, one pair per nesting level.
  struct ActivationScratch {
    std::vector<GameObject*> objects;
    std::vector<Component*> components;
  };
  std::vector<std::unique_ptr<ActivationScratch>> activationScratch_;
  size_t activationDepth_ = 0;
  uint64_t componentListVersion_ = 0;
  // Per pass (fixed, update, late, GUI): exactly the components that take a
  // turn in it, in execution order, kept up to date as their flags change,
  // so a pass visits no component that has nothing to do.
  std::vector<Component*> passLists_[4];
  // Each running pass's place in its list (a stack: passes can nest). An
  // insertion or removal mid-pass moves the places behind it, so a component
  // whose turn is still ahead gets it exactly once and one behind waits.
  // The cursors live on runPass's frames, linked innermost first.
  struct PassCursor {
    int pass;
    size_t next;        // index of the next component to visit
    PassCursor* outer;  // the pass this one runs inside, or null
  };
  PassCursor* innermostCursor_ = nullptr;
  // Pass bits of the lists still holding components found during a pass to
  // leave it unused (unmarked), taken out together at the end of the frame.
  uint8_t unusedLeftInLists_ = 0;
  void dropUnusedFromLists();
  int fixedPasses_ = 0;                    // FixedUpdate passes running
  std::vector<Component*> deferredSleep_;  // put to sleep during them
  bool sorted_ = true;
  bool startsPending_ = false;
  uint64_t nextSequence_ = 1;
  std::vector<GameObject*> destroyQueue_;

  std::function<void()> renderHook_;
  std::vector<GuiEvent> guiEvents_;
  std::vector<GuiEvent> guiEventsInPass_;
  GuiEvent currentGuiEvent_;
  std::unique_ptr<Gui> gui_;

  std::vector<SceneEntry> buildList_;
  int activeScene_ = -1;
  int pendingScene_ = -1;
  int scenesLoaded_ = 0;
};

template <class F>
bool World::guarded(Component& c, const char* what, F&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    logException(c, what, e.what());
  } catch (...) {
    logException(c, what, "unknown exception");
  }
  return false;
}

}  // namespace gm
