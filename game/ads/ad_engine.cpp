// AdEngine core: creation, facts, sign-in, the AdColony set-up, the per-frame
// duties, and the class-level state.
#include "game/ads/ad_engine.h"

#include "engine/adnet/ad_network_screen.h"
#include "engine/bridge/host_bridge.h"
#include "engine/content/settings.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/device/device_services.h"
#include "game/ads/reward_prompt.h"

namespace gm {

// Filled by awake before any AdColony call. The ad handlers compare zone ids with these to tell a
// rewarded video from an interstitial.
std::string Constants::AppID;
std::string Constants::InterstitialZoneID;
std::string Constants::AdViewZoneID;
std::string Constants::CurrencyZoneID;

// Set near the end of awake and cleared in onDestroy. Between those two it is the launch's one
// manager.
AdEngine* AdEngine::_instance = nullptr;
// Class-level state outlives the object, so onDestroy resets this flag and the three startapp
// ones; isRemoveAds is left as it is.
bool AdEngine::is_ADC_Configured = false;
bool AdEngine::isRemoveAds = false;
bool AdEngine::startappfullad = false;
bool AdEngine::startappvideoad = false;
bool AdEngine::startappReward = false;
AdEvent AdEngine::OnLoadingAd, AdEngine::OnAdLoaded, AdEngine::OnSorryPrompt, AdEngine::OnInterLoadingAd,
    AdEngine::OnInterAdLoaded;

namespace {
// The application object of the last world that gathered facts, for the
// class-level GetVersionName().
HostBridge* gLastBridge = nullptr;
}  // namespace

AdEngine::AdEngine() = default;
AdEngine::~AdEngine() = default;

// awake overwrites the three arrays from the configuration but fills url only when it is empty, so
// a url that is already set wins over ads.probeUrl.
void AdEngine::describe(FieldSet<AdEngine>& f) {
  f.field("url", &AdEngine::url);
  f.field("BannersdkArray", &AdEngine::BannersdkArray);
  f.field("FullsdkArray", &AdEngine::FullsdkArray);
  f.field("RewardedsdkArray", &AdEngine::RewardedsdkArray);
}

// Needs awake to have run: screen_ is null before that, and stays null in a duplicate.
AdNetworkSimulation& AdEngine::networks() { return screen_->simulation(); }

void AdEngine::awake() {
  // A second start scene's "Engine" is already on its way out (the services
  // script sees to that): the launch keeps its one ad manager.
  if (gameObject().isDestroyed()) return;
  // Read first, because the filters, the ids, the probe address and the request timeout below all
  // come from it.
  config_ = AdConfig::read(world().settings());
  BannersdkArray = config_.bannerNetworks;
  FullsdkArray = config_.interstitialNetworks;
  RewardedsdkArray = config_.rewardedNetworks;
  appid = config_.appId;
  // Stays empty when the setting is a path and no server is usable; TestUrl then sends nothing.
  if (url.empty()) url = config_.resolve(config_.probeUrl);
  Constants::AppID = config_.adColonyAppId;
  Constants::InterstitialZoneID = config_.adColonyInterstitialZone;
  Constants::AdViewZoneID = config_.adColonyBannerZone;
  Constants::CurrencyZoneID = config_.adColonyRewardedZone;

  // An existing screen component is reused. Both SDK objects are built on its one simulation, so
  // it has to be there before them.
  screen_ = gameObject().getComponent<AdNetworkScreen>();
  if (!screen_) screen_ = gameObject().addComponent<AdNetworkScreen>();
  adColony_ = std::make_unique<AdColonySdk>(screen_->simulation());
  adColony_->setRewardedZone(Constants::CurrencyZoneID);
  audienceNetwork_ = std::make_unique<AudienceNetworkAds>(screen_->simulation());

  // Creation, in the order the flows rely on.
  TestUrl();
  _instance = this;
  is_starter = true;
  Configure_play_service();
  // Has to happen before start, whose configuration requests send these facts as form fields.
  getAndroidId();
  // Throws when the world has no host bridge. As the last step, it does so with everything above
  // already in place.
  hostCall("IntializeIntertital");
}

// Runs after awake, so the settings and device facts are ready. The three requests are independent
// and their answers may be read in any order.
void AdEngine::start() {
  if (gameObject().isDestroyed()) return;
  if (DeviceServices* d = world().device()) d->setKeepScreenAwake(true);
  FetchBannerDetail();
  FetchIntertetialDetail();
  FetchVideoAddDetail();
}

void AdEngine::update() {
  // Raised again on every update, so a false written elsewhere lasts no longer than until the next
  // one. The test skips a duplicate, which never got a screen.
  if (screen_) AdCoVideoAdCalling::is_reward_btn = true;
}

void AdEngine::onDestroy() {
  if (!screen_) return;  // a duplicate that never started
  // Dispose is called before the pointer is dropped because the ads are shared: reset alone would
  // not end an ad that another owner still holds.
  if (interstitialAd) interstitialAd->Dispose();
  if (rewardedVideoAd) rewardedVideoAd->Dispose();
  interstitialAd.reset();
  rewardedVideoAd.reset();
  // A manager that is not the current one must not wipe the class-level state of the one that is.
  if (_instance == this) {
    // The launch's manager goes, and with it the networks it started: the
    // class-level record of them must not outlive it.
    _instance = nullptr;
    is_ADC_Configured = false;
    startappfullad = startappvideoad = startappReward = false;
  }
  // The pointer is raw and does not keep the bridge alive. It is cleared only if it is this
  // world's, and GetVersionName then reports that there is no application object.
  if (gLastBridge == world().bridge()) gLastBridge = nullptr;
}

// A world without device services counts as offline.
bool AdEngine::networkReachable() const {
  DeviceServices* d = world().device();
  return d && d->networkReachable();
}

// Calls the method on the host's activity. It throws without a bridge instead of skipping the
// call, so a caller that can do without the host has to catch. A call with no arguments picks this
// overload over the template.
void AdEngine::hostCall(const char* method) {
  HostBridge* b = world().bridge();
  if (!b) throw std::runtime_error(std::string("no host bridge for ") + method);
  b->call(kHostClass, kHostField, method);
}

template <class... Args>
void AdEngine::hostCall(const char* method, Args... args) {
  HostBridge* b = world().bridge();
  if (!b) throw std::runtime_error(std::string("no host bridge for ") + method);
  b->call(kHostClass, kHostField, method, args...);
}
// The template's body is in this source file, so other files can link only to the argument lists
// instantiated here. A call with a new combination of types needs its own line.
template void AdEngine::hostCall<bool>(const char*, bool);
template void AdEngine::hostCall<int, int>(const char*, int, int);

// --- sign-in --------------------------------------------------------------------

// The platform's social service answers on a later frame, as a phone's does;
// here it accepts whoever asks when the setting says the player is signed in.
void AdEngine::Configure_play_service() {
  // A failure here is swallowed so that awake goes on. The callback only ever raises is_login; a
  // refusal leaves it as it was. Missing settings count as signed in.
  try {
    const Settings* s = world().settings();
    const bool accepted = !s || s->getBool("social.signedIn", true);
    invoke([this, accepted] { if (accepted) is_login = true; }, 0.f);
  } catch (...) {
  }
}

// Clears is_login and asks again. The answer comes on a later frame, so the value returned is
// false even for a player who will be accepted; read is_login afterwards for the result. Unlike
// Configure_play_service, a refusal is written too.
bool AdEngine::Login() {
  is_login = false;
  const Settings* s = world().settings();
  const bool accepted = !s || s->getBool("social.signedIn", true);
  invoke([this, accepted] { is_login = accepted; }, 0.f);
  return is_login;
}

// --- device facts ------------------------------------------------------------------

void AdEngine::getAndroidId() {
  // Each fact is stored as soon as it is read, so the order decides what survives a failure:
  // without device services the package and version names are kept, while language and the facts
  // after it stay empty.
  try {
    HostBridge* b = world().bridge();
    if (!b) throw std::runtime_error("no host bridge");
    // Stored before the calls below, so GetVersionName can ask for itself even if one of them
    // throws.
    gLastBridge = b;
    android_id = b->callStatic<std::string>(kApplicationClass, kApplicationField, "getAndroidId");
    packageName = b->callStatic<std::string>(kApplicationClass, kApplicationField, "getPackageName");
    (void)b->callStatic<int>(kApplicationClass, kApplicationField, "getVersionCode", packageName);
    versionName = b->callStatic<std::string>(kApplicationClass, kApplicationField, "getVersionName", packageName);
    DeviceServices* d = world().device();
    if (!d) throw std::runtime_error("no device services");
    language = d->systemLanguage();
    osVersion = d->operatingSystem();
    model = d->model();
    deviceId = d->deviceId();
    appname = d->productName();
  } catch (...) {
    // Facts read so far stay; the rest stay empty and go out as empty values.
  }
}

// Being static, it has no world to ask and uses the bridge that getAndroidId remembered. It asks
// the host afresh on each call.
std::string AdEngine::GetVersionName() {
  try {
    if (!gLastBridge) throw std::runtime_error("no application object");
    std::string package = gLastBridge->callStatic<std::string>(kApplicationClass, kApplicationField, "getPackageName");
    (void)gLastBridge->callStatic<int>(kApplicationClass, kApplicationField, "getVersionCode", package);
    return gLastBridge->callStatic<std::string>(kApplicationClass, kApplicationField, "getVersionName", package);
  } catch (const std::exception& e) {
    // The error text is returned in place of a version, so the result is not certain to be a
    // version number.
    return e.what();
  }
}

// --- network start-up ------------------------------------------------------------------

void AdEngine::startAppStart() {
  InitStartAppSdkAccordingToConsent([this] { startAppStarted_ = true; });
}

void AdEngine::InitStartAppSdkAccordingToConsent(std::function<void()>) {}

// Connects the SDK's events to the flows. The handlers are appended to its lists, so each call
// adds another set.
void AdEngine::addAdColonyHandlers() {
  AdColonySdk& sdk = *adColony_;
  sdk.OnConfigurationCompleted.push_back([this](const std::vector<std::string>& zones) {
    // A completed configuration without zones leaves the flag false, and the start-up guards will
    // then configure again. The banner is shown again in either case if one is wanted.
    if (!zones.empty() && !is_ADC_Configured) is_ADC_Configured = true;
    if (is_banner) UnHideAds();
  });
  sdk.OnRequestInterstitial.push_back([this](std::shared_ptr<AdColonyInterstitial> ad) {
    // Interstitials and rewarded videos arrive through this one event, and only the zone tells
    // them apart. Each ad is stored before its flow is told, so the flow can find it. If both
    // zones had the same id, the ad would count as rewarded.
    if (ad->ZoneId == Constants::CurrencyZoneID) {
      Ad = ad;
      adcolonyvideoad = true;
      showVideoAfterResponse(true);
    } else if (ad->ZoneId == Constants::InterstitialZoneID) {
      Ad_interstitial = ad;
      showAfterResponse(true);
    }
  });
  sdk.OnRequestInterstitialFailedWithZone.push_back([this](const std::string& zone) {
    // While the flag is up, further failures are dropped, whichever zone they are for, so one
    // failure moves the flow on only once.
    if (AdcolReqFail) return;
    // Set first: the flow may request again at once, which clears it anew.
    AdcolReqFail = true;
    if (zone == Constants::CurrencyZoneID) showVideoAfterResponse(false);
    else if (zone == Constants::InterstitialZoneID) showAfterResponse(false);
  });
  sdk.OnAdViewLoaded.push_back([this](std::shared_ptr<AdColonyAdView> view) {
    // The list holds on to each view that loads, while ADC_adView is just the newest.
    arrayList.push_back(view);
    ADC_adView = view;
  });
  sdk.OnAdViewFailedToLoad.push_back([this](std::shared_ptr<AdColonyAdView>) { Banner_load_failed(); });
  sdk.OnOpened.push_back([](std::shared_ptr<AdColonyInterstitial>) {});
  sdk.OnClosed.push_back([](std::shared_ptr<AdColonyInterstitial>) {});
}

// The handlers are added before Configure is called, so a completion reported at once is not
// missed. Constants must already be filled, as the application id and the three zones are taken
// from there.
void AdEngine::ConfigureAds() {
  addAdColonyHandlers();
  AdColonyAppOptions o;
  o.adOrientation = "all";
  o.gdprRequired = true;
  o.gdprConsentString = "1";
  o.userId = "foo";
  o.customOptions = {{"test_key", "Happy Fun Time!"}};
  o.age = 35;
  o.gender = "Male";
  o.interests = {"gaming", "hiking"};
  const Settings* s = world().settings();
  // Without settings the position is 0, 0 and the zip code "00000", the same values used when the
  // keys are absent.
  o.latitude = s ? s->getFloat("ads.adColony.latitude", 0) : 0;
  o.longitude = s ? s->getFloat("ads.adColony.longitude", 0) : 0;
  o.zipCode = s ? s->getString("ads.adColony.zipCode", "00000") : "00000";
  o.householdIncome = 75000;
  o.maritalStatus = "Single";
  o.educationLevel = "Bachelors";
  o.customMetadata = {{"test_key_02", "Happy Meta Time?"}};
  adColony_->Configure(Constants::AppID, o,
                       {Constants::InterstitialZoneID, Constants::AdViewZoneID, Constants::CurrencyZoneID});
}

}  // namespace gm
