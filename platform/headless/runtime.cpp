#include "platform/headless/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <ctime>
#include <map>

#include "engine/anim/animation_library.h"
#include "engine/content/json_text.h"
#include "engine/core/log.h"
#include "engine/device/headless_device_services.h"
#include "engine/net/recording_http_client.h"
#include "engine/physics/physics_world.h"
#include "engine/store/memory_backend.h"
#include "game/common/game_registry.h"
#include "game/common/game_settings.h"
#include "platform/headless/platform_services.h"

namespace gm {

namespace fs = std::filesystem;

#ifndef GM_CONTENT_DIR
#define GM_CONTENT_DIR "content"
#endif

fs::path defaultContentDir() {
  if (const char* c = std::getenv("GLENMARROW_CONTENT")) return c;
  return GM_CONTENT_DIR;
}

namespace {
// Synthesising the sounds is the slowest part of start-up, and clips never
// change once made: runtimes of one process (tests, restarts) share them,
// and they are made off the game thread while the game starts.
std::shared_ptr<ClipLibrary> sharedClipLibrary(const fs::path& file, int sampleRate) {
  static std::map<std::pair<std::string, int>, std::shared_ptr<ClipLibrary>> cache;
  std::error_code ec;
  auto stamp = fs::exists(file) ? fs::last_write_time(file, ec).time_since_epoch().count() : 0;
  auto key = std::make_pair(file.string() + "@" + std::to_string(static_cast<long long>(stamp)), sampleRate);
  auto& lib = cache[key];
  if (!lib) {
    auto fresh = std::make_shared<ClipLibrary>(sampleRate);
    if (fs::exists(file)) fresh->loadFile(file.string());
    makeClipsAhead(fresh);
    lib = std::move(fresh);
  }
  return lib;
}
// Read-only once loaded, so shared like the clips. The key includes the
// newest modification time under the folder, so edited content reloads.
std::shared_ptr<Runtime::LoadedContent> sharedContent(const fs::path& dir) {
  static std::map<std::string, std::shared_ptr<Runtime::LoadedContent>> cache;
  std::error_code ec;
  auto newest = fs::file_time_type::min();
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    newest = std::max(newest, it->last_write_time(ec));
  std::string key = dir.string() + "@" + std::to_string(static_cast<long long>(newest.time_since_epoch().count()));
  auto& entry = cache[key];
  if (!entry) {
    auto c = std::make_shared<Runtime::LoadedContent>();
    registerEngineComponents(c->registry);
    registerGameComponents(c->registry);
    c->library = std::make_unique<ContentLibrary>(dir, c->registry);
    c->library->setMeshFactory([cache = &c->meshes](const nlohmann::json& recipe, const std::function<std::string()>& where) {
      return cache->get(recipe, where);
    });
    c->library->load();  // throws ContentError; nothing is cached then
    entry = std::move(c);
  }
  return entry;
}

// The library as the world sees it: a scene not checked yet is checked, with
// its variants, before it is built, and no scene is built once a fault is
// known, so a scene checked after the first frame still cannot load bad.
class CheckedContent final : public ContentSource {
 public:
  CheckedContent(ContentLibrary& library, ContentCheck& check) : library_(library), check_(check) {}
  std::vector<GameObject*> buildScene(World& world, const std::string& sceneFile) override {
    const std::vector<SceneEntry>& list = library_.buildList();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].file == sceneFile) check_.scene(i);
    check_.throwFaults();
    return library_.buildScene(world, sceneFile);
  }
  const ObjectTemplate* findTemplate(std::string_view name) const override { return library_.findTemplate(name); }
  const std::string* textAsset(std::string_view name) const override { return library_.textAsset(name); }

 private:
  ContentLibrary& library_;
  ContentCheck& check_;
};

}  // namespace

Settings loadGameSettings(const fs::path& contentDir, const std::vector<std::string>& overrides) {
  Settings settings;
  const fs::path file = contentDir / "settings.json";
  if (fs::exists(file)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(file.string() + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    settings = Settings::fromJson(parseJsonText(text, "settings.json"), "settings.json");
  }
  declareGameSettings(settings);
  settings.applyEnvironment([](const char* n) { return std::getenv(n); });
  for (auto& o : overrides) settings.applyOverride(o);
  return settings;
}

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)) {
  if (options_.contentDir.empty()) options_.contentDir = defaultContentDir();
  if (!fs::is_directory(options_.contentDir))
    throw ContentError(options_.contentDir.string() + ": no content folder there");
  // First, so the sounds are being made while everything else loads.
  mixer_ = std::make_unique<Mixer>(44100, 2);
  clips_ = sharedClipLibrary(options_.contentDir / "sounds.json", mixer_->sampleRate());
  installExecutionOrder();
  loaded_ = sharedContent(options_.contentDir);

  settings_ = loadGameSettings(options_.contentDir, options_.settingOverrides);
  // Caught here rather than as a half-built game scene later.
  if (std::string ui = settings_.getString("interface", "text"); ui != "text" && ui != "widgets")
    throw std::invalid_argument("setting interface is \"" + ui + "\": expected \"text\" (3D-text menus) or \"widgets\"");

  world_ = std::make_unique<World>();
  if (!loaded_->check) loaded_->check = std::make_unique<ContentCheck>(*loaded_->library);
  checkedContent_ = std::make_unique<CheckedContent>(*loaded_->library, *loaded_->check);
  world_->setContent(checkedContent_.get());
  world_->setSettings(&settings_);
  world_->setBuildList(loaded_->library->buildList());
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
    store_ = openPlatformStore(*options_.dataDir);
  } else {
    auto backend = options_.memoryBackend ? options_.memoryBackend : std::make_shared<MemoryBackend>();
    store_ = std::make_unique<KeyValueStore>(backend);
  }
  world_->setStore(store_.get());

  if (options_.realNetwork) http_ = openPlatformHttp();
  else http_ = std::make_unique<RecordingHttpClient>();
  world_->setHttp(http_.get());

  bridge_.setRecording(true);
  world_->setBridge(&bridge_);
  if (options_.realDevice) device_ = openPlatformDevice();
  else device_ = std::make_unique<HeadlessDeviceServices>();
  world_->setDevice(device_.get());
  host_ = std::make_unique<HeadlessHost>(store_.get(), device_.get());
  host_->bind(bridge_);
  bindApplicationObject();

  sink_ = std::make_unique<HeadlessAudioSink>(*mixer_);
  sink_->setRecording(false);
  sink_->setClock([w = world_.get()] { return double(w->time().time()); });
  world_->setMixer(mixer_.get());
  world_->setClips(clips_.get());

  physics_ = std::make_unique<PhysicsWorld>();
  if (fs::exists(options_.contentDir / "physics.json")) physics_->loadLayerMatrix(loaded_->library->readJson("physics.json"));
  world_->setPhysics(physics_.get());
  world_->addFixedStepSystem(physics_.get());

  animations_ = std::make_unique<AnimationLibrary>();
  animations_->loadContent(options_.contentDir);
  AnimationLibrary::setCurrent(animations_.get());
  // Every scene and template builds before any frame (or, with a first
  // scene, that one and the templates: the others before they load); once
  // per loaded content, as it needs the clips and controllers just read.
  try {
    ContentCheck& check = *loaded_->check;
    if (options_.firstScene) {
      check.scene(size_t(std::max(0, *options_.firstScene)));
      check.templates();
    } else {
      while (check.checkNext()) {
      }
    }
    check.throwFaults();
  } catch (...) {
    AnimationLibrary::setCurrent(nullptr);
    throw;
  }
}

Runtime::~Runtime() {
  if (store_) store_->saveBeforeQuit();
  // Scripts tear down while every service still exists.
  world_.reset();
  if (AnimationLibrary::current() == animations_.get()) AnimationLibrary::setCurrent(nullptr);
}

// The app's own record, as a phone's application object gives it: package,
// version and the device's secure id (the hashed device id, never a raw one).
void Runtime::bindApplicationObject() {
  auto app = std::make_shared<HostObject>();
  const std::string package = settings_.getString("app.packageName");
  const std::string version = settings_.getString("app.versionName");
  const int code = settings_.getInt("app.versionCode");
  DeviceServices* device = device_.get();
  app->method("getPackageName", [package] { return package; });
  app->method("getVersionName", [version](const std::string&) { return version; });
  app->method("getVersionCode", [code](const std::string&) { return code; });
  app->method("getAndroidId", [device] { return device->deviceId(); });
  bridge_.bindStatic("android.app.Application", "current", std::move(app));
}

void Runtime::start(int scene) {
  // Its faults in full rather than the load's note of them.
  if (scene >= 0) loaded_->check->scene(size_t(scene));
  loaded_->check->throwFaults();
  if (!world_->loadSceneNow(scene))
    throw ContentError("scene " + std::to_string(scene) + " of " + (options_.contentDir / "scenes/build.json").string() +
                       " could not be loaded (see the log)");
}

bool Runtime::checkNextContent() {
  const bool checked = loaded_->check->checkNext();
  loaded_->check->throwFaults();
  return checked;
}

void Runtime::frame(double realDelta) {
  Input& in = world_->input();
  in.beginFrame();
  script_.apply(frames_, in);
  if (feedInput) feedInput(in);
  // The immediate-mode GUI sees this frame's pointer presses as events, in
  // GUI space (origin top-left).
  Vec2 gui{in.pointerPosition().x, float(in.screenHeight()) - in.pointerPosition().y};
  if (in.pointerWentDown()) world_->queueGuiEvent({GuiEventType::MouseDown, gui, {}});
  if (in.pointerWentUp()) world_->queueGuiEvent({GuiEventType::MouseUp, gui, {}});
  http_->poll();
  host_->update(realDelta);
  world_->frame(realDelta);
  if (options_.renderAudio) sink_->renderSeconds(realDelta);
  ++frames_;
}

}  // namespace gm
