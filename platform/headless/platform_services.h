// The services a Runtime takes from the platform it is built for, one function
// each. platform/native fills them in for Linux (SQLite, libcurl, the machine's
// facts) and platform/web for the browser (fetch, the page's facts); a new
// front end fills in this file and the linker names whatever it left out.
#pragma once
#include <filesystem>
#include <memory>

#include "engine/audio/clip_library.h"
#include "engine/device/device_services.h"
#include "engine/net/http_client.h"
#include "engine/store/key_value_store.h"

namespace gm {

// The store kept in a data folder. Throws std::runtime_error where a platform
// has no folders to keep one in.
std::unique_ptr<KeyValueStore> openPlatformStore(const std::filesystem::path& dataDir);
std::unique_ptr<HttpClient> openPlatformHttp();
std::unique_ptr<DeviceServices> openPlatformDevice();
// Has the library's clips made ahead of need, off the game thread, where the
// platform has threads. Where it has none, this does nothing and the front end
// calls ClipLibrary::synthesizeNext() between frames instead.
void makeClipsAhead(std::shared_ptr<const ClipLibrary> clips);
// Between these two, clips are made ahead only one a library, the longest
// (what the first scene plays at once); the rest wait. A front end holds them
// over its start so the window and the first frame get the machine; a clip
// asked for meanwhile is still made on the spot.
void holdClipsAhead();
void releaseClipsAhead();

}  // namespace gm
