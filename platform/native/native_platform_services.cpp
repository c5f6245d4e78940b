// The Linux services of a Runtime: a SQLite file, libcurl, this machine's facts
// and a thread that synthesises the sounds while the game starts.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless/platform_services.h"
#include "platform/native/background_thread.h"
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
// told to stop after the clip in hand and joined. While held, each makes its
// first clip (the longest, which the first scene's music is) and then waits
// for the release.
class ClipMakers {
 public:
  ~ClipMakers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    released_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void start(std::shared_ptr<const ClipLibrary> clips) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, clips = std::move(clips)] {
      markAsBackgroundWork();
      try {
        for (bool first = true; !stop_ && clips->synthesizeNext(); first = false)
          if (first) waitUntilReleased();
      } catch (...) {
        // The clip stays unmade; the game thread makes it when it is played
        // and meets the error where a failure is caught and logged.
      }
    });
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

 private:
  void waitUntilReleased() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_ || stop_; });
  }
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

ClipMakers& clipMakers() {
  static ClipMakers makers;
  return makers;
}
}  // namespace

void makeClipsAhead(std::shared_ptr<const ClipLibrary> clips) { clipMakers().start(std::move(clips)); }
void holdClipsAhead() { clipMakers().hold(); }
void releaseClipsAhead() { clipMakers().release(); }

}  // namespace gm
