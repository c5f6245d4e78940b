/*
 * Turns the launch's settings into an AdConfig and logs each value that has the wrong shape.
 * AdConfig::read starts from the defaults in the struct and overwrites a field only when its key
 * gives something to use. A malformed network list or timeout keeps its default and an unusable
 * server stays empty, while malformed ids are logged but kept as given. resolve later joins a path
 * to the checked server address.
 */
#include "game/ads/ad_config.h"

#include <cctype>

#include "engine/content/settings.h"
#include "engine/core/log.h"
#include "game/ads/config_answers.h"

namespace gm {

namespace {
// substr clamps its length, so a text shorter than the prefix compares unequal and does not throw.
bool hasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Matches the whole text, not just its start: with prefix "app" and 18 digits only a text of 21
// characters passes. The size test comes first so that the substr below never starts past the end.
// Hexadecimal accepts a to f in lower case only.
bool matches(std::string_view s, std::string_view prefix, size_t digits, bool hex) {
  if (s.size() != prefix.size() + digits || !hasPrefix(s, prefix)) return false;
  for (char c : s.substr(prefix.size()))
    if (hex ? !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))
            : !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// 16 digits, the underscore at index 16 and 16 more digits make 33. The size test must stay first,
// because it guards s[16].
bool isPlacementId(std::string_view s) {
  return s.size() == 33 && s[16] == '_' && matches(s.substr(0, 16), "", 16, false) && matches(s.substr(17), "", 16, false);
}

void complain(std::string_view key, std::string_view value, std::string_view expected, std::string_view fallback) {
  Log::error("settings: " + std::string(key) + ": \"" + std::string(value) + "\" is not " + std::string(expected) +
             "; " + std::string(fallback));
}
}  // namespace

// Codes are gathered in a local vector and moved to out only on success, so a false return leaves
// the caller's list, here the default, untouched. "1,5" gives 1 from the first pass, then "5" has
// no comma left and ends the loop after the second.
bool parseNetworkList(std::string_view text, std::vector<int>& out) {
  std::vector<int> codes;
  bool blank = true;
  // Stays true for an empty text as well as for one of white space, and both then replace the list
  // with an empty one.
  for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
  if (!blank) {
    while (true) {
      size_t cut = text.find(',');
      int code = 0;
      // For the last code cut is npos, and substr then takes all the remaining text.
      if (!parseAnswerNumber(text.substr(0, cut), code)) return false;
      codes.push_back(code);
      if (cut == std::string_view::npos) break;
      text.remove_prefix(cut + 1);
    }
  }
  out = std::move(codes);
  return true;
}

AdConfig AdConfig::read(const Settings* s) {
  AdConfig c;
  if (!s) return c;
  // A missing key keeps the field's default, but a key that is present replaces it even with an
  // empty text.
  auto text = [&](const char* key, std::string& into) {
    if (s->has(key)) into = s->getString(key);
  };
  std::string server = s->getString("adServer");
  while (!server.empty() && server.back() == '/') server.pop_back();
  if (hasPrefix(server, "http://") || hasPrefix(server, "https://")) c.server = server;
  else if (!server.empty()) complain("adServer", server, "an http:// or https:// address", "no configuration is requested");

  text("ads.probeUrl", c.probeUrl);
  // The marker is the maker's developer page unless set on its own.
  c.marker = s->getString("store.developerPage");
  text("ads.marker", c.marker);
  text("ads.appId", c.appId);
  // An empty application number is reported too, unlike the AdColony and Facebook ids below, where
  // empty passes silently as not set.
  if (!matches(c.appId, "", 4, false))
    complain("ads.appId", c.appId, "an application number of 4 decimal digits", "it is sent as it is");

  struct ListKey {
    const char* key;
    std::vector<int>* list;
  } lists[] = {{"ads.bannerNetworks", &c.bannerNetworks},
               {"ads.interstitialNetworks", &c.interstitialNetworks},
               {"ads.rewardedNetworks", &c.rewardedNetworks}};
  for (auto& l : lists) {
    if (!s->has(l.key)) continue;
    std::string v = s->getString(l.key);
    if (!parseNetworkList(v, *l.list)) complain(l.key, v, "a comma-separated list of network codes such as \"1,5\"", "using the default");
  }

  if (s->has("ads.requestTimeout")) {
    float t = s->getFloat("ads.requestTimeout", c.requestTimeout);
    // Zero, negative and NaN values all fail this comparison and keep the default, whose value of
    // 10 is repeated in the message text.
    if (t > 0) c.requestTimeout = t;
    else complain("ads.requestTimeout", s->getString("ads.requestTimeout"), "a positive number of seconds", "using 10");
  }

  text("ads.adColony.appId", c.adColonyAppId);
  text("ads.adColony.interstitialZone", c.adColonyInterstitialZone);
  text("ads.adColony.bannerZone", c.adColonyBannerZone);
  text("ads.adColony.rewardedZone", c.adColonyRewardedZone);
  if (!c.adColonyAppId.empty() && !matches(c.adColonyAppId, "app", 18, true))
    complain("ads.adColony.appId", c.adColonyAppId, "\"app\" and 18 lower-case hexadecimal digits", "it is used as it is");
  for (auto [key, value] : {std::pair{"ads.adColony.interstitialZone", &c.adColonyInterstitialZone},
                            std::pair{"ads.adColony.bannerZone", &c.adColonyBannerZone},
                            std::pair{"ads.adColony.rewardedZone", &c.adColonyRewardedZone}})
    if (!value->empty() && !matches(*value, "vz", 18, true))
      complain(key, *value, "\"vz\" and 18 lower-case hexadecimal digits", "it is used as it is");

  text("ads.facebook.bannerPlacement", c.facebookBannerPlacement);
  text("ads.facebook.interstitialPlacement", c.facebookInterstitialPlacement);
  text("ads.facebook.rewardedPlacement", c.facebookRewardedPlacement);
  for (auto [key, value] : {std::pair{"ads.facebook.bannerPlacement", &c.facebookBannerPlacement},
                            std::pair{"ads.facebook.interstitialPlacement", &c.facebookInterstitialPlacement},
                            std::pair{"ads.facebook.rewardedPlacement", &c.facebookRewardedPlacement}})
    if (!value->empty() && !isPlacementId(*value))
      complain(key, *value, "16 decimal digits, \"_\" and 16 decimal digits", "it is used as it is");
  return c;
}

// A whole address works even without a server; a path without one gives an empty string, which
// makes AdEngine::TestUrl skip the probe. The slash is added only when the path lacks it, as the
// server has none at its end.
std::string AdConfig::resolve(std::string_view p) const {
  if (hasPrefix(p, "http://") || hasPrefix(p, "https://")) return std::string(p);
  if (server.empty()) return {};
  return server + (hasPrefix(p, "/") ? "" : "/") + std::string(p);
}

}  // namespace gm
