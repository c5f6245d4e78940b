// libFuzzer target for settings: the file through the JSON reader, the
// game's declared ranges, and one override line. Bad input may only ever
// throw ContentError or std::invalid_argument, and a refused override leaves
// the value it aimed at as it was.
#include <stdexcept>

#include "engine/content/content_error.h"
#include "engine/content/json_text.h"
#include "engine/content/settings.h"
#include "game/common/game_settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::quietLog();
  std::string_view all = gm::fuzz::text(data, size);
  // The last line is an override, the rest the file.
  size_t cut = all.rfind('\n');
  std::string_view file = cut == std::string_view::npos ? all : all.substr(0, cut);
  std::string_view assignment = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  gm::Settings s;
  try {
    s = gm::Settings::fromJson(gm::parseJsonText(file, "settings.json"), "settings.json");
    gm::declareGameSettings(s);
  } catch (const gm::ContentError&) {
    return 0;
  }
  const auto before = s.all();
  try {
    s.applyOverride(assignment);
  } catch (const std::invalid_argument&) {
    gm::fuzz::check(s.all() == before);
  }
  for (auto& [key, value] : s.all()) {
    (void)s.getString(key);
    (void)s.getBool(key);
    if (s.declared(key) && value.is_number()) {
      (void)s.getInt(key);
      (void)s.getFloat(key);
    }
  }
  return 0;
}
