// The Linux services of a Runtime: a SQLite file, libcurl and this machine's facts.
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

}  // namespace gm
