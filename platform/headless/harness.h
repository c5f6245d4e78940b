// The in-process harness of scenario tests: a headless runtime on the
// virtual clock (exactly 1/60 s a frame) with a memory store, recorded HTTP
// and host calls, and scripted input placed at the current frame.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/device/headless_device_services.h"
#include "engine/net/recording_http_client.h"
#include "engine/store/memory_backend.h"
#include "platform/headless/runtime.h"

namespace gm {

// Live-network tests (the ad flows against the reference server) use the
// real HTTP client and point settings at their server.
struct HarnessOptions {
  std::filesystem::path contentDir;
  bool realNetwork = false;
  std::vector<std::string> settings;  // "key=value" overrides
};

class Harness {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit Harness(std::filesystem::path contentDir = {});
  explicit Harness(HarnessOptions options);
  // A new runtime over the same stored values, as after quitting and starting again.
  void restart();

  Runtime& runtime() { return *runtime_; }
  World& world() { return runtime_->world(); }
  KeyValueStore& store() { return runtime_->store(); }
  // The recording client; only without realNetwork.
  RecordingHttpClient& http() { return static_cast<RecordingHttpClient&>(runtime_->http()); }
  HeadlessDeviceServices& device() { return static_cast<HeadlessDeviceServices&>(runtime_->device()); }
  HostBridge& bridge() { return runtime_->bridge(); }
  HeadlessAudioSink& audio() { return runtime_->audio(); }

  void loadScene(int index) { runtime_->start(index); }
  void frames(int n);
  void seconds(double s) { frames(int(s * 60.0 + 0.5)); }

  // Input at the next frame (pixels, origin bottom-left).
  void tap(Vec2 p) { runtime_->inputScript().tap(nextFrame(), p); }
  void swipe(Vec2 from, Vec2 to, int overFrames = 4) { runtime_->inputScript().drag(nextFrame(), from, to, overFrames); }
  void key(const std::string& name) { runtime_->inputScript().key(nextFrame(), name); }
  void tilt(Vec3 g) { runtime_->inputScript().tilt(nextFrame(), g); }

  template <class T>
  T* component(std::string_view path) {
    return world().findComponent<T>(path);
  }
  static bool logged(std::string_view fragment);

 private:
  int nextFrame() const { return runtime_->framesRun(); }
  HarnessOptions options_;
  std::shared_ptr<MemoryBackend> backend_;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace gm
