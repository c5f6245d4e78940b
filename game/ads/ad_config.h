// The ad manager's settings, read once from the launch's settings with every
// value checked: a malformed one is logged with its key and what was wrong,
// and its default is used, so a typo never silently changes which networks run.
//
//   adServer                    base address of the ad-configuration server
//   ads.probeUrl                the probe page: a path on adServer or a whole address
//   ads.marker                  the probe body that forbids the host's native banner
//                               (default: store.developerPage)
//   ads.appId                   the application number, 4 decimal digits
//   ads.bannerNetworks, ads.interstitialNetworks, ads.rewardedNetworks
//                               supported network codes, comma-separated ("1,5")
//   ads.requestTimeout          seconds before a configuration request counts as failed
//   ads.adColony.appId, .interstitialZone, .bannerZone, .rewardedZone
//   ads.facebook.bannerPlacement, .interstitialPlacement, .rewardedPlacement
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace gm {

class Settings;

struct AdConfig {
  std::string server;  // empty when not usable: no request is sent
  std::string probeUrl = "/android/jsads1.aspx";
  std::string marker;
  std::string appId;
  std::vector<int> bannerNetworks{5};
  std::vector<int> interstitialNetworks{1, 5};
  std::vector<int> rewardedNetworks{1};
  float requestTimeout = 10.f;
  std::string adColonyAppId, adColonyInterstitialZone, adColonyBannerZone, adColonyRewardedZone;
  std::string facebookBannerPlacement, facebookInterstitialPlacement, facebookRewardedPlacement;

  // Null settings give the defaults (and no server).
  static AdConfig read(const Settings* settings);
  // A probe path becomes an address on the server; an address stays.
  std::string resolve(std::string_view pathOrUrl) const;
};

// "1,5" or "1, 5"; an empty text is an empty list. False on anything else.
bool parseNetworkList(std::string_view text, std::vector<int>& out);

}  // namespace gm
