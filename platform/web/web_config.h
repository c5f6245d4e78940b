// What the page is started with, from the optional "config.json" served next
// to it: the server that serves the game writes it (`./x web` points the
// settings at its own ad-configuration server). Query strings are ignored on
// purpose: a link from elsewhere must not be able to redirect the game's requests.
//
//   {"settings": {"ads.serverBase": "http://127.0.0.1:8081"}, "seed": 7, "scene": 0}
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

struct WebConfig {
  std::vector<std::string> overrides;  // "key=value", as --set on the desktop
  std::optional<uint32_t> seed;
  int scene = 0;
};

// An empty text is no configuration. Throws std::invalid_argument naming
// `where` and the JSON path of what is wrong.
WebConfig parseWebConfig(std::string_view text, std::string_view where);

}  // namespace gm
