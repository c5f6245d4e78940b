// The browser services of a Runtime: fetch and the page's facts. The save game
// is not kept in a data folder here but in the page's storage, handed to the
// Runtime as its store back end (platform/web/local_storage.h).
#include <stdexcept>

#include "platform/headless/platform_services.h"
#include "platform/web/fetch_http.h"
#include "platform/web/web_device.h"

namespace gm {

std::unique_ptr<KeyValueStore> openPlatformStore(const std::filesystem::path& dataDir) {
  throw std::runtime_error("the browser keeps the save game in its own storage, not in " + dataDir.string());
}
std::unique_ptr<HttpClient> openPlatformHttp() { return std::make_unique<FetchHttpClient>(); }
std::unique_ptr<DeviceServices> openPlatformDevice() { return std::make_unique<WebDeviceServices>(); }
// No threads in this build: the page makes one clip after each frame (web_app.cpp).
void makeClipsAhead(std::shared_ptr<const ClipLibrary>) {}
void holdClipsAhead() {}
void releaseClipsAhead() {}

}  // namespace gm
