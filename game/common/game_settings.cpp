/*
 * Declares every setting's key together with what it accepts: a range for numbers, a check
 * function for texts, and a plain switch. A text check returns an empty string for an accepted
 * value and otherwise a phrase saying what was expected. Checks used by several keys are built
 * once by the helpers above the declarations; the others are lambdas written beside their key.
 */
#include "game/common/game_settings.h"

#include <string>
#include <string_view>

namespace gm {

namespace {

// `allowed` lists the characters accepted besides ASCII letters and digits. Empty text passes, so
// a caller that needs content must test for it, as text does through mayBeEmpty.
bool only(std::string_view text, std::string_view allowed, size_t maxLength) {
  for (char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && allowed.find(c) == std::string_view::npos) return false;
  }
  return text.size() <= maxLength;
}

std::string httpAddress(std::string_view text) {
  const bool scheme = text.starts_with("http://") || text.starts_with("https://");
  // Looks for forbidden characters only; the host and path behind the scheme are not parsed.
  const bool clean = text.find_first_of(" \t\r\n\"<>\\") == std::string_view::npos;
  return scheme && clean && text.size() <= 2048 ? "" : "an http:// or https:// address without spaces";
}

Settings::TextCheck text(std::string_view allowed, size_t maxLength, bool mayBeEmpty, std::string expected) {
  // `allowed` is captured as a view and must outlive the check, which the string literals passed
  // below do; `expected` is a string of its own.
  return [allowed, maxLength, mayBeEmpty, expected](std::string_view t) {
    return (mayBeEmpty || !t.empty()) && only(t, allowed, maxLength) ? std::string() : expected;
  };
}

}  // namespace

void declareGameSettings(Settings& s) {
  // The front end's cap on frames drawn a second.
  s.declareNumber("frameRate", 1, 1000);
  // Samples per pixel of the window: "auto" lets the front end pick by what
  // the graphics driver does fast.
  s.declareText("multisample", [](std::string_view t) {
    // One digit, or "1" followed by 0 to 6: "8" and "16" pass, "17" and "08" do not.
    const bool count = (t.size() == 1 && t[0] >= '0' && t[0] <= '9') ||
                       (t.size() == 2 && t[0] == '1' && t[1] >= '0' && t[1] <= '6');
    return t == "auto" || count ? std::string() : std::string("\"auto\" or a whole number from 0 to 16");
  });
  s.declareText("interface", [](std::string_view t) {
    return t == "text" || t == "widgets" ? std::string() : std::string("\"text\" or \"widgets\"");
  });
  // Empty: the front end starts its own configuration server.
  s.declareText("adServer", [](std::string_view t) { return t.empty() ? "" : httpAddress(t); });

  const auto digits = text("", 32, false, "1 to 32 digits");
  // May be empty, unlike the identifiers below, so a network list can be left blank.
  const auto networkList = text(",", 64, true, "network numbers separated by commas");
  const auto adId = text("_-", 64, false, "1 to 64 letters, digits, '_' or '-'");
  s.declareText("ads.appId", digits);
  s.declareText("ads.probeUrl", [](std::string_view t) {
    // Query characters are allowed too, so a path may carry parameters as long as it starts with
    // "/" and fits in 512 characters.
    return t.starts_with("/") && only(t, "/._-?=&%", 512) ? "" : "a path on the server, such as /android/page.aspx";
  });
  s.declareText("ads.bannerNetworks", networkList);
  s.declareText("ads.interstitialNetworks", networkList);
  s.declareText("ads.rewardedNetworks", networkList);
  s.declareNumber("ads.requestTimeout", 0.1, 300);
  // These seven keys share one check; a further identifier of the same form only needs its name in
  // this list.
  for (const char* key : {"ads.adColony.appId", "ads.adColony.interstitialZone", "ads.adColony.bannerZone",
                          "ads.adColony.rewardedZone", "ads.facebook.bannerPlacement",
                          "ads.facebook.interstitialPlacement", "ads.facebook.rewardedPlacement"})
    s.declareText(key, adId);
  s.declareNumber("ads.adColony.latitude", -90, 90);
  s.declareNumber("ads.adColony.longitude", -180, 180);
  s.declareText("ads.adColony.zipCode", text(" -", 16, true, "a postal code of up to 16 letters and digits"));

  // The simulated ad networks: delays in seconds, fill rates as fractions.
  s.declareNumber("adNetworks.seed", 0, 4294967295.0);
  s.declareNumber("adNetworks.latency", 0, 60);
  s.declareNumber("adNetworks.latencySpread", 0, 60);
  s.declareNumber("adNetworks.videoSeconds", 0, 600);
  // Builds nine keys, such as "adNetworks.StartApp.bannerFill". The spaces in "Facebook Audience
  // Network" are part of its keys.
  for (const char* network : {"StartApp", "AdColony", "Facebook Audience Network"})
    for (const char* fill : {"bannerFill", "interstitialFill", "rewardedFill"})
      s.declareNumber(std::string("adNetworks.") + network + "." + fill, 0, 1);
  s.declareSwitch("social.signedIn");

  s.declareText("app.packageName", text("._", 128, false, "a package name such as com.example.game"));
  s.declareText("app.versionName", text(".-_+", 32, false, "a version such as 1.0.2"));
  s.declareNumber("app.versionCode", 1, 2100000000);
  // The check is passed directly here, so an empty address is refused, while adServer accepts one.
  s.declareText("store.gamePage", httpAddress);
  s.declareText("store.developerPage", httpAddress);
}

}  // namespace gm
