// AdEngine: the game's advertising manager. It gathers the device and app
// facts, asks the ad-configuration server which networks serve banners,
// interstitials and rewarded videos and in which order, starts those
// networks, and runs the three flows (interstitial at every game over,
// rewarded video for the reward prompt, banner while the main menu is
// closed). Prompts listen to its five class-level events.
//
// It lives on "Engine" in the start scene, which survives scene loads, so
// there is one per launch and the configuration is asked once per launch.
//
// Files: ad_engine.cpp (core, facts, sign-in, AdColony set-up),
// ad_config_service.cpp (the four requests and their answers),
// ad_interstitial.cpp, ad_rewarded.cpp, ad_banner.cpp (the flows).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/ads/ad_config.h"
#include "game/ads/ad_event.h"
#include "game/ads/ad_sdks.h"

namespace gm {

class AdNetworkScreen;
struct HttpResponse;

// The AdColony identifiers; settings, filled when an ad manager is created.
struct Constants {
  static std::string AppID;
  static std::string InterstitialZoneID;
  static std::string AdViewZoneID;
  static std::string CurrencyZoneID;
};

class AdEngine : public Component {
  GM_COMPONENT(AdEngine)

 public:
  using LoadingAd = AdEvent::Handler;
  using AdComplete = AdEvent::Handler;
  using InterLoadingAd = AdEvent::Handler;
  using InterAdComplete = AdEvent::Handler;

  static constexpr const char* kHostClass = "com.games.apps.main.MainPanelActivity";
  static constexpr const char* kHostField = "ctx";
  // The app's own record on the host (package name, version name, the
  // device's secure id), as the platform's application object offers them.
  static constexpr const char* kApplicationClass = "android.app.Application";
  static constexpr const char* kApplicationField = "current";

  AdEngine();
  ~AdEngine() override;

  // --- current network per kind, lists, positions ---
  int bannerId = 3, fullAdId = 1, rewardAdId = 1;
  int fulladType = 1;
  std::vector<int> bannerPriority, fulladPriority, videoadPriority;
  int bannerPriorityIndex = 0, fullAdPriorityIndex = 0, videoAdPriorityIndex = 0;
  std::vector<int> BannersdkArray{5}, FullsdkArray{1, 5}, RewardedsdkArray{1};
  bool startApp = false, adCol = false, facebook = false, applovin = false;

  // --- device and app facts ---
  std::string android_id, packageName, versionName, language, osVersion, model, deviceId, appname;
  std::string appid;
  std::string url;  // the probe page; empty: the setting

  // --- banner state ---
  bool is_banner = false;
  bool nativeAdBlank = false;
  int bannerRecall = 0;
  std::shared_ptr<FacebookAdView> adView;
  int currentAdViewPosition = 2;
  int currentScreenOrientation = 0;
  std::shared_ptr<AdColonyAdView> ADC_adView;
  std::vector<std::shared_ptr<AdColonyAdView>> arrayList;

  // --- interstitial state ---
  std::shared_ptr<FacebookFullScreenAd> interstitialAd;
  bool isLoaded = false, didClose = false;
  std::shared_ptr<AdColonyInterstitial> Ad_interstitial;
  std::shared_ptr<StartAppAd> startapp_fullad;
  bool is_alternate_ads = false;

  // --- rewarded state ---
  std::shared_ptr<FacebookFullScreenAd> rewardedVideoAd;
  bool isLoadedvideo = false, didClosevideo = false;
  std::shared_ptr<AdColonyInterstitial> Ad;
  bool adcolonyvideoad = false;
  std::shared_ptr<StartAppAd> startapp_rewardAd;
  bool rewardedAd = false;
  bool inException = false;
  bool AdcolReqFail = false;

  bool is_login = false;
  bool is_starter = false;

  // --- class-level ---
  static AdEngine* _instance;
  static bool is_ADC_Configured;
  static bool isRemoveAds;
  static bool startappfullad, startappvideoad;
  static bool startappReward;
  static AdEvent OnLoadingAd, OnAdLoaded, OnSorryPrompt, OnInterLoadingAd, OnInterAdLoaded;

  // --- operations other parts call ---
  void fullAd();
  void videoAd();
  void HideAds();
  void UnHideAds();
  void UnHideAds(bool Top);
  void Banner_load_failed();
  bool Login();
  static std::string GetVersionName();

  // --- core (ad_engine.cpp) ---
  void Configure_play_service();
  void getAndroidId();
  void ConfigureAds();
  void startAppStart();
  void InitStartAppSdkAccordingToConsent(std::function<void()> callback);

  // --- configuration service (ad_config_service.cpp) ---
  void FetchBannerDetail();
  void FetchIntertetialDetail();
  void FetchVideoAddDetail();
  void initializebannerSdk();
  void initializefulladSdk();
  void initializevideoadSdk();
  void init_banner(int id);
  void removeExtraBanId();
  void removeExtraFullId();
  void removeExtraVideoId();

  // --- interstitial (ad_interstitial.cpp) ---
  void fullAd_Inter();
  void showIntertetialAd();
  void CheckRequestFullad();
  void startaap_requestIntertetial();
  void RequestFullad();
  void LoadFbInterstitial();
  void ShowFbInterstitial();
  void Fullad_adc();
  void PlayAd();
  void showAfterResponse(bool show);
  void showfullAds();
  void startAppfullAd();
  void intertetialvideoAd();

  // --- rewarded (ad_rewarded.cpp) ---
  void CheckRequestVideoad();
  void startaap_requestRewarded();
  void RequestvideoAd();
  void LoadRewardedVideo();
  void showVideoAfterResponse(bool show);
  void ShowRewardedVideo();
  void startAppVideoAd();
  void CheckfulladRequestVideoad();
  void CheckfulladVideoadResponse();

  // --- banners (ad_banner.cpp) ---
  void showBanner();
  int change_bannerPriority();
  void LoadBanner(int position);
  void RequestBannerAd(bool top);
  void showNativeBanner(bool Top);
  void hideNativeBanner();
  void SetAdViewPosition(int position);
  void ChangePosition();
  void Destroy_adview();

  // --- lifecycle ---
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // What the simulated networks show, for tests and the desktop front end.
  AdNetworkSimulation& networks();
  AdColonySdk& adColony() { return *adColony_; }
  // Configuration requests still waiting for their answer.
  int requestsInFlight() const { return requestsInFlight_; }
  const AdConfig& config() const { return config_; }

  static void describe(FieldSet<AdEngine>& f);

 private:
  enum class ConfigRequest { Banner, Interstitial, Rewarded };
  void sendConfigRequest(ConfigRequest which, const char* path);
  Task waitForRequest(ConfigRequest which, std::shared_ptr<struct PendingAnswer> pending);
  void readAnswer(ConfigRequest which, const HttpResponse& response);
  void TestUrl();
  bool networkReachable() const;
  void hostCall(const char* method);
  template <class... Args>
  void hostCall(const char* method, Args... args);
  void addAdColonyHandlers();
  void attachStartAppInterstitialHandlers(StartAppAd& ad);

  AdConfig config_;
  AdNetworkScreen* screen_ = nullptr;
  std::unique_ptr<AdColonySdk> adColony_;
  std::unique_ptr<AudienceNetworkAds> audienceNetwork_;
  int requestsInFlight_ = 0;
  bool adColonyHandlersAdded_ = false;
  bool adColonyRewardHandlerAdded_ = false;
  bool startAppStarted_ = false;
};

}  // namespace gm
