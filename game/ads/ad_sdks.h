// The network SDKs as the ad manager sees them: StartApp, AdColony and
// Facebook Audience Network, each with the operations and events the ad
// manager uses and no more, served by the simulated networks of
// engine/adnet. An ad object cancels its pending load when it goes, so a
// handler never reaches an object that no longer exists.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adnet/ad_network.h"

namespace gm {

inline constexpr const char* kStartAppName = "StartApp";
inline constexpr const char* kAdColonyName = "AdColony";
inline constexpr const char* kFacebookName = "Facebook Audience Network";

// What every simulated ad object shares: its network, its pending load and
// whether it still exists when the player closes it.
class SimulatedAd {
 public:
  SimulatedAd(AdNetworkSimulation& sim, std::string network) : sim_(&sim), network_(std::move(network)) {}
  virtual ~SimulatedAd();
  SimulatedAd(const SimulatedAd&) = delete;
  SimulatedAd& operator=(const SimulatedAd&) = delete;

 protected:
  void startLoad(AdFormat format, std::function<void(const AdLoadResult&)> done);
  bool present(AdFormat format, bool video, std::function<void()> completed, std::function<void(bool)> closed);
  AdNetworkSimulation& sim() const { return *sim_; }
  const std::string& network() const { return network_; }

 private:
  AdNetworkSimulation* sim_;
  std::string network_;
  int loadId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- StartApp -----------------------------------------------------------------

class StartAppAd : public SimulatedAd {
 public:
  enum class AdType { FullScreen, Rewarded };
  explicit StartAppAd(AdNetworkSimulation& sim) : SimulatedAd(sim, kStartAppName) {}

  std::function<void()> OnLoaded, OnShown, OnClosed, OnClicked, OnVideoCompleted;
  std::function<void(const std::string&)> OnFailedToLoad;

  void LoadAd(AdType type);
  void ShowAd();
  bool IsReady() const { return ready_; }

 private:
  AdType type_ = AdType::FullScreen;
  bool ready_ = false;
};

class StartAppBanner : public SimulatedAd {
 public:
  enum class Position { Top, Bottom };
  explicit StartAppBanner(AdNetworkSimulation& sim) : SimulatedAd(sim, kStartAppName) {}
  ~StartAppBanner() override { Hide(); }
  void ShowInPosition(Position position);
  void Hide();
  bool IsShown() const { return bannerId_ != 0 && sim().bannerShowing(bannerId_); }

 private:
  int bannerId_ = 0;
};

// --- AdColony -------------------------------------------------------------------

struct AdColonyAppOptions {
  std::string adOrientation = "all";
  bool gdprRequired = false;
  std::string gdprConsentString;
  std::string userId;
  std::vector<std::pair<std::string, std::string>> customOptions;
  // User metadata, as the SDK takes it.
  int age = 0;
  std::string gender, maritalStatus, educationLevel;
  std::vector<std::string> interests;
  double latitude = 0, longitude = 0;
  std::string zipCode;
  int householdIncome = 0;
  std::vector<std::pair<std::string, std::string>> customMetadata;
};

class AdColonySdk;

class AdColonyInterstitial : public SimulatedAd {
 public:
  AdColonyInterstitial(AdColonySdk& sdk, std::string zoneId);
  const std::string ZoneId;
  bool Expired() const { return false; }
  void Show();

 private:
  AdColonySdk* sdk_;
};

class AdColonyAdView : public SimulatedAd {
 public:
  AdColonyAdView(AdNetworkSimulation& sim, std::string zoneId, bool top);
  ~AdColonyAdView() override { DestroyAdView(); }
  const std::string ZoneId;
  void DestroyAdView();
  bool IsShown() const { return bannerId_ != 0 && sim().bannerShowing(bannerId_); }

 private:
  friend class AdColonySdk;
  bool top_;
  int bannerId_ = 0;
};

// AdColony's events are multicast, like the SDK's: every added handler runs.
class AdColonySdk {
 public:
  explicit AdColonySdk(AdNetworkSimulation& sim) : sim_(&sim) {}
  ~AdColonySdk();

  std::vector<std::function<void(const std::vector<std::string>& zones)>> OnConfigurationCompleted;
  std::vector<std::function<void(std::shared_ptr<AdColonyInterstitial>)>> OnRequestInterstitial;
  std::vector<std::function<void(const std::string& zoneId)>> OnRequestInterstitialFailedWithZone;
  std::vector<std::function<void(std::shared_ptr<AdColonyAdView>)>> OnAdViewLoaded;
  std::vector<std::function<void(std::shared_ptr<AdColonyAdView>)>> OnAdViewFailedToLoad;
  std::vector<std::function<void(const std::string& zoneId, bool success, const std::string& name, int amount)>>
      OnRewardGranted;
  std::vector<std::function<void(std::shared_ptr<AdColonyInterstitial>)>> OnOpened, OnClosed;

  void Configure(const std::string& appId, const AdColonyAppOptions& options, const std::vector<std::string>& zones);
  void RequestInterstitialAd(const std::string& zoneId);
  void RequestAdView(const std::string& zoneId, bool top);
  bool configured() const { return configured_; }
  // Which zones serve rewarded videos is set up on the network's side for a
  // real app; the simulation is told.
  void setRewardedZone(std::string zoneId) { rewardedZone_ = std::move(zoneId); }
  bool isRewardedZone(const std::string& zoneId) const { return zoneId == rewardedZone_; }

 private:
  friend class AdColonyInterstitial;
  AdNetworkSimulation* sim_;
  std::vector<std::string> zones_;
  std::string rewardedZone_;
  bool configured_ = false;
  std::vector<std::shared_ptr<SimulatedAd>> inFlight_;  // requests not yet answered
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- Facebook Audience Network ------------------------------------------------------

class AudienceNetworkAds {
 public:
  explicit AudienceNetworkAds(AdNetworkSimulation&) {}
  void Initialize() { initialized_ = true; }
  bool IsInitialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

enum class AdPosition { Custom = 0, Top = 1, Bottom = 2 };

class FacebookAdView : public SimulatedAd {
 public:
  FacebookAdView(AdNetworkSimulation& sim, std::string placementId, int height)
      : SimulatedAd(sim, kFacebookName), PlacementId(std::move(placementId)), Height(height) {}
  ~FacebookAdView() override { Dispose(); }
  const std::string PlacementId;
  const int Height;

  std::function<void()> AdViewDidLoad, AdViewWillLogImpression, AdViewDidClick;
  std::function<void(const std::string& error)> AdViewDidFailWithError;

  void Register(void* owner) { owner_ = owner; }
  void LoadAd();
  bool Show(AdPosition position);
  bool Show(double customOffset);
  bool IsValid() const { return loaded_ && !disposed_; }
  void Dispose();

 private:
  void* owner_ = nullptr;
  bool loaded_ = false, disposed_ = false;
  int bannerId_ = 0;
};

// Interstitial and rewarded video share their shape.
class FacebookFullScreenAd : public SimulatedAd {
 public:
  FacebookFullScreenAd(AdNetworkSimulation& sim, std::string placementId, bool rewarded)
      : SimulatedAd(sim, kFacebookName), PlacementId(std::move(placementId)), rewarded_(rewarded) {}
  const std::string PlacementId;

  std::function<void()> DidLoad, WillLogImpression, DidClick, DidClose, AdActivityDestroyed;
  std::function<void(const std::string& error)> DidFailWithError;
  std::function<void()> DidSucceed, DidFail;  // the server's reward verdict (rewarded only)

  void Register(void* owner) { owner_ = owner; }
  void LoadAd();
  // Throws when nothing is loaded, as the SDK does.
  bool Show();
  bool IsValid() const { return loaded_ && !disposed_; }
  void Dispose() { disposed_ = true; }

 private:
  void* owner_ = nullptr;
  bool rewarded_;
  bool loaded_ = false, disposed_ = false;
};

}  // namespace gm
