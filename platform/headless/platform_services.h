// The services a Runtime takes from the platform it is built for, one function
// each. platform/native fills them in for Linux (SQLite, libcurl, the machine's
// facts) and platform/web for the browser (fetch, the page's facts); a new
// front end fills in this file and the linker names whatever it left out.
#pragma once
#include <filesystem>
#include <memory>

#include "engine/device/device_services.h"
#include "engine/net/http_client.h"
#include "engine/store/key_value_store.h"

namespace gm {

// The store kept in a data folder. Throws std::runtime_error where a platform
// has no folders to keep one in.
std::unique_ptr<KeyValueStore> openPlatformStore(const std::filesystem::path& dataDir);
std::unique_ptr<HttpClient> openPlatformHttp();
std::unique_ptr<DeviceServices> openPlatformDevice();

}  // namespace gm
