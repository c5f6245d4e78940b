#include "platform/headless/runtime.h"

#include <cstdlib>
#include <ctime>

#include "engine/anim/animation_library.h"
#include "engine/core/log.h"
#include "engine/device/headless_device_services.h"
#include "engine/net/recording_http_client.h"
#include "engine/physics/physics_world.h"
#include "engine/shapes/shape_mesh.h"
#include "engine/store/memory_backend.h"
#include "game/common/game_registry.h"
#include "platform/native/curl_http.h"
#include "platform/native/linux_device.h"
#include "platform/native/sqlite_store.h"

namespace gm {

namespace fs = std::filesystem;

#ifndef GM_CONTENT_DIR
#define GM_CONTENT_DIR "content"
#endif

fs::path defaultContentDir() {
  if (const char* c = std::getenv("GLENMARROW_CONTENT")) return c;
  return GM_CONTENT_DIR;
}

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)) {
  if (options_.contentDir.empty()) options_.contentDir = defaultContentDir();
  registerEngineComponents(registry_);
  registerGameComponents(registry_);
  installExecutionOrder();

  content_ = std::make_unique<ContentLibrary>(options_.contentDir, registry_);
  meshCache_ = std::make_unique<ShapeMeshCache>();
  content_->setMeshFactory([cache = meshCache_.get()](const nlohmann::json& recipe, const std::string& where) {
    return cache->get(recipe, where);
  });
  content_->load();

  if (fs::exists(options_.contentDir / "settings.json"))
    settings_ = Settings::fromJson(content_->readJson("settings.json"), "settings.json");
  settings_.applyEnvironment([](const char* n) { return std::getenv(n); });
  for (auto& o : options_.settingOverrides) settings_.applyOverride(o);

  world_ = std::make_unique<World>();
  world_->setContent(content_.get());
  world_->setBuildList(content_->buildList());
  if (options_.realDevice) {
    world_->random().setClock([] {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
    });
  } else {
    world_->random().setClock([] { return TimeOfDay{10, 20, 30}; });  // reproducible runs
  }

  if (options_.dataDir) {
    store_ = openSqliteStore(*options_.dataDir);
  } else {
    auto backend = options_.memoryBackend ? options_.memoryBackend : std::make_shared<MemoryBackend>();
    store_ = std::make_unique<KeyValueStore>(backend);
  }
  world_->setStore(store_.get());

  if (options_.realNetwork) http_ = std::make_unique<CurlHttpClient>();
  else http_ = std::make_unique<RecordingHttpClient>();
  world_->setHttp(http_.get());

  bridge_.setRecording(true);
  world_->setBridge(&bridge_);
  if (options_.realDevice) device_ = std::make_unique<LinuxDeviceServices>();
  else device_ = std::make_unique<HeadlessDeviceServices>();
  world_->setDevice(device_.get());

  mixer_ = std::make_unique<Mixer>(44100, 2);
  sink_ = std::make_unique<HeadlessAudioSink>(*mixer_);
  sink_->setRecording(false);
  sink_->setClock([w = world_.get()] { return double(w->time().time()); });
  clips_ = std::make_unique<ClipLibrary>(mixer_->sampleRate());
  if (fs::exists(options_.contentDir / "sounds.json")) clips_->loadFile((options_.contentDir / "sounds.json").string());
  world_->setMixer(mixer_.get());
  world_->setClips(clips_.get());

  physics_ = std::make_unique<PhysicsWorld>();
  if (fs::exists(options_.contentDir / "physics.json")) physics_->loadLayerMatrix(content_->readJson("physics.json"));
  world_->setPhysics(physics_.get());
  world_->addFixedStepSystem(physics_.get());

  animations_ = std::make_unique<AnimationLibrary>();
  animations_->loadContent(options_.contentDir);
  AnimationLibrary::setCurrent(animations_.get());
}

Runtime::~Runtime() {
  if (store_) store_->save();
  // Scripts tear down while every service still exists.
  world_.reset();
  if (AnimationLibrary::current() == animations_.get()) AnimationLibrary::setCurrent(nullptr);
}

void Runtime::start(int scene) { world_->loadSceneNow(scene); }

void Runtime::frame(double realDelta) {
  Input& in = world_->input();
  in.beginFrame();
  script_.apply(frames_, in);
  if (feedInput) feedInput(in);
  http_->poll();
  world_->frame(realDelta);
  if (options_.renderAudio) sink_->renderSeconds(realDelta);
  ++frames_;
}

}  // namespace gm
