// Everything a running game needs, wired together: the world, content,
// settings, store, HTTP, host bridge, device services, audio and physics.
// The headless front end, the desktop front end and the scenario harness all
// build one of these; they differ only in the services they choose.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_sink.h"
#include "engine/audio/clip_library.h"
#include "engine/audio/mixer.h"
#include "engine/bridge/host_bridge.h"
#include "engine/content/content_library.h"
#include "engine/content/settings.h"
#include "engine/core/world.h"
#include "engine/device/device_services.h"
#include "engine/input/input_script.h"
#include "engine/net/http_client.h"
#include "engine/shapes/shape_mesh.h"
#include "engine/store/key_value_store.h"
#include "platform/headless/headless_host.h"

namespace gm {

class PhysicsWorld;
class AnimationLibrary;
class StoreBackend;

struct RuntimeOptions {
  std::filesystem::path contentDir;
  // A SQLite store in this folder; without one the store lives in memory
  // (over `memoryBackend` when given, so a test can restart over it).
  std::optional<std::filesystem::path> dataDir;
  std::shared_ptr<StoreBackend> memoryBackend;
  bool realNetwork = false;   // the platform's client (libcurl, fetch); otherwise a recording client
  bool realDevice = false;    // this machine's facts; otherwise fixed headless facts
  bool renderAudio = true;    // pull the mixer every frame (headless timing of sounds)
  std::vector<std::string> settingOverrides;  // "key=value"
  // The scene a front end shows first. With it, only that scene and the
  // templates are checked as the runtime is made, and the other scenes by
  // checkNextContent() or as one is loaded; without it every scene is.
  std::optional<int> firstScene;
};

class Runtime {
 public:
  // Throws ContentError (bad content) or std::invalid_argument (bad override).
  explicit Runtime(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  World& world() { return *world_; }
  ContentLibrary& content() { return *loaded_->library; }
  Settings& settings() { return settings_; }
  KeyValueStore& store() { return *store_; }
  HttpClient& http() { return *http_; }
  HostBridge& bridge() { return bridge_; }
  // The scripted host activity bound at start; a front end may bind its own over it.
  HeadlessHost& host() { return *host_; }
  DeviceServices& device() { return *device_; }
  Mixer& mixer() { return *mixer_; }
  HeadlessAudioSink& audio() { return *sink_; }
  ClipLibrary& clips() { return *clips_; }
  PhysicsWorld& physics() { return *physics_; }
  InputScript& inputScript() { return script_; }

  // Loads a scene of the build list at once; throws ContentError when it fails.
  void start(int scene);
  // Checks one more scene the runtime was made without checking (see
  // RuntimeOptions::firstScene); false when all are. Throws ContentError
  // listing every fault found, now or as a scene was loaded.
  bool checkNextContent();
  // One frame: input for this frame, HTTP callbacks, then the world's frame.
  void frame(double realDelta);
  int framesRun() const { return frames_; }
  // Whether frame() pulls the mixer itself (no audio device does).
  void setRenderAudio(bool on) { options_.renderAudio = on; }
  // Front ends feed their own events through this before frame().
  std::function<void(Input&)> feedInput;

  // Templates, scenes' build list, text assets and meshes: read-only once
  // loaded, shared by the runtimes of one process.
  struct LoadedContent {
    ComponentRegistry registry;
    ShapeMeshCache meshes;  // identical recipes share one mesh
    std::unique_ptr<ContentLibrary> library;
    std::unique_ptr<ContentCheck> check;  // what of it was built once to find faults
  };

 private:
  void bindApplicationObject();
  RuntimeOptions options_;
  std::shared_ptr<LoadedContent> loaded_;
  std::unique_ptr<ContentSource> checkedContent_;  // the library as the world sees it
  Settings settings_;
  std::unique_ptr<World> world_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<HttpClient> http_;
  HostBridge bridge_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<DeviceServices> device_;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<HeadlessAudioSink> sink_;
  std::shared_ptr<ClipLibrary> clips_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<AnimationLibrary> animations_;
  InputScript script_;
  int frames_ = 0;
};

// Where content/ is: GLENMARROW_CONTENT, else next to the executable's
// source tree as configured at build time.
std::filesystem::path defaultContentDir();

// The settings a Runtime on this content folder reads: settings.json (when
// there is one), GLENMARROW_* and the overrides, held to the game's
// declarations. A front end that needs one before its Runtime exists (the
// window's multisampling) reads them here. Throws ContentError for a bad file,
// std::invalid_argument for a bad override.
Settings loadGameSettings(const std::filesystem::path& contentDir, const std::vector<std::string>& overrides);

}  // namespace gm
