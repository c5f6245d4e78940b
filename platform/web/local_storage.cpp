/*
 * Reads and writes single localStorage slots through two small JavaScript functions and builds the
 * save-game back end on top of them. Both functions catch browser exceptions and return a C string
 * or null; the C++ methods copy that string and free it.
 */
#include "platform/web/local_storage.h"

#include <cstdlib>

#include <emscripten/emscripten.h>

#include "engine/store/utc_stamp.h"

namespace gm {

namespace {

// Null when the slot is empty or storage is switched off; a switched-off
// storage then reports itself at the first save.
EM_JS(char*, gm_web_storage_read, (const char* slot), {
  try {
    var v = localStorage.getItem(UTF8ToString(slot));
    return v === null ? 0 : gmNewUTF8(v);
  } catch (e) {
    return 0;
  }
});

// Null means the write succeeded; otherwise the result is the error text, starting with the
// exception's name when it has one.
EM_JS(char*, gm_web_storage_write, (const char* slot, const char* text), {
  try {
    localStorage.setItem(UTF8ToString(slot), UTF8ToString(text));
    return 0;
  } catch (e) {
    return gmNewUTF8(String((e && e.name) || e) + ": " + String((e && e.message) || "storage refused the write"));
  }
});

}  // namespace

std::optional<std::string> LocalStorageSlots::read(const std::string& slot) {
  char* v = gm_web_storage_read(slot.c_str());
  if (!v) return std::nullopt;
  std::string s = v;
  std::free(v);
  return s;
}

bool LocalStorageSlots::write(const std::string& slot, const std::string& text, std::string& error) {
  char* e = gm_web_storage_write(slot.c_str(), text.c_str());
  if (!e) return true;
  error = e;
  std::free(e);
  return false;
}

std::shared_ptr<StoreBackend> openLocalStorageBackend() {
  // utcStamp is passed as a function, so the time is taken when a damaged save needs a new name.
  return std::make_shared<TextSlotBackend>(std::make_shared<LocalStorageSlots>(), kSaveSlot, utcStamp);
}

}  // namespace gm
