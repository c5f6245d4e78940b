// The Linux services of a Runtime: a SQLite file, libcurl, this machine's facts
// and a thread that synthesises the sounds while the game starts.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless/platform_services.h"
#include "platform/native/curl_http.h"
#include "platform/native/linux_device.h"
#include "platform/native/sqlite_store.h"

namespace gm {

std::unique_ptr<KeyValueStore> openPlatformStore(const std::filesystem::path& dataDir) {
  return openSqliteStore(dataDir);
}
std::unique_ptr<HttpClient> openPlatformHttp() { return std::make_unique<CurlHttpClient>(); }
std::unique_ptr<DeviceServices> openPlatformDevice() { return std::make_unique<LinuxDeviceServices>(); }

namespace {
// One thread per library, each ending when its clips are made; at exit they are
// told to stop after the clip in hand and joined.
class ClipMakers {
 public:
  ~ClipMakers() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  void start(std::shared_ptr<const ClipLibrary> clips) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, clips = std::move(clips)] {
      try {
        while (!stop_ && clips->synthesizeNext()) {
        }
      } catch (...) {
        // The clip stays unmade; the game thread makes it when it is played
        // and meets the error where a failure is caught and logged.
      }
    });
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
}  // namespace

void makeClipsAhead(std::shared_ptr<const ClipLibrary> clips) {
  static ClipMakers makers;
  makers.start(std::move(clips));
}

}  // namespace gm
