/*
 * Turns the start-up text into a WebConfig in one pass over the top-level fields, throwing at the
 * first bad one, so a caller never receives a half-read configuration.
 */
#include "platform/web/web_config.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/json_pointer.h"

namespace gm {

using nlohmann::json;

WebConfig parseWebConfig(std::string_view text, std::string_view where) {
  WebConfig config;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return config;
  auto fail = [&](const std::string& path, const std::string& what) {
    throw std::invalid_argument(std::string(where) + ": " + path + ": " + what);
  };
  // With exceptions off, malformed text yields a discarded value, and fail reports it as the
  // std::invalid_argument that WebSession::start catches.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) fail("", "is not JSON");
  if (!doc.is_object()) fail("", "expected an object");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string path = "/" + jsonPointerToken(it.key());
    const json& v = it.value();
    if (it.key() == "settings") {
      if (!v.is_object()) fail(path, "expected an object of setting names and values");
      for (auto s = v.begin(); s != v.end(); ++s) {
        const json& value = s.value();
        if (!value.is_string() && !value.is_number() && !value.is_boolean())
          fail(path + "/" + jsonPointerToken(s.key()), "expected a text, a number or true/false");
        // dump() would keep a string's quotes, so strings are taken raw: "a" gives key=a, while 5
        // gives key=5 and true gives key=true.
        config.overrides.push_back(s.key() + "=" + (value.is_string() ? value.get<std::string>() : value.dump()));
      }
    } else if (it.key() == "seed") {
      // Negatives and fractions such as 7.0 are not unsigned; the 64-bit comparison precedes the
      // narrowing, which would turn 4294967296 into 0.
      if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xffffffffu) fail(path, "expected a whole number from 0 to 4294967295");
      config.seed = uint32_t(v.get<uint64_t>());
    } else if (it.key() == "scene") {
      // This bound only keeps the int cast in range; WebSession::start checks the scene against
      // the real build list.
      if (!v.is_number_unsigned() || v.get<uint64_t>() > 1000) fail(path, "expected a scene number of the build list");
      config.scene = int(v.get<uint64_t>());
    } else {
      fail(path, "unknown field (known: settings, seed, scene)");
    }
  }
  return config;
}

}  // namespace gm
