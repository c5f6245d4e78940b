#include "game/common/game_settings.h"

#include <string>
#include <string_view>

namespace gm {

namespace {

std::string httpAddress(std::string_view text) {
  const bool scheme = text.starts_with("http://") || text.starts_with("https://");
  const bool clean = text.find_first_of(" \t\r\n\"<>\\") == std::string_view::npos;
  return scheme && clean && text.size() <= 2048 ? "" : "an http:// or https:// address without spaces";
}

std::string digits(std::string_view text) {
  const bool ok = !text.empty() && text.size() <= 32 &&
                  text.find_first_not_of("0123456789") == std::string_view::npos;
  return ok ? "" : "1 to 32 digits";
}

}  // namespace

void declareGameSettings(Settings& s) {
  // The front end's cap on frames drawn a second.
  s.declareNumber("frameRate", 1, 1000);
  s.declareText("interface", [](std::string_view t) {
    return t == "text" || t == "widgets" ? std::string() : std::string("\"text\" or \"widgets\"");
  });
  s.declareText("ads.serverBase", httpAddress);
  s.declareText("ads.appId", digits);
  s.declareText("store.gamePage", httpAddress);
  s.declareText("store.developerPage", httpAddress);
}

}  // namespace gm
