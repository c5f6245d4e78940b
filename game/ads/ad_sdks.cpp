/*
 * Turns the answers of the ad simulation into each network's own callbacks. StartApp and Facebook
 * ads load through startLoad, which ties the request to the ad object; AdColony requests go to the
 * simulation directly, and the SDK keeps the new object in inFlight_ until the answer hands it to
 * the handlers. Full-screen ads of all three are shown through present. Callbacks that may outlive
 * their owner first test a weak pointer to its alive_ flag. State such as ready_ and loaded_ is
 * updated before handlers run, because a handler may show or release the ad at once.
 */
#include "game/ads/ad_sdks.h"

#include <algorithm>
#include <stdexcept>

namespace gm {

namespace {
template <class... A, class... B>
void raiseAll(const std::vector<std::function<void(A...)>>& handlers, B&&... args) {
  // A copy: a handler may add more handlers while this runs.
  auto copy = handlers;
  // The arguments are passed as plain values rather than forwarded, so no handler can move away
  // something the next one still needs.
  for (auto& h : copy)
    if (h) h(args...);
}
// Runs a handler from a copy: the handler may well replace the very ad object
// that holds it (the waterfall does), which would destroy it mid-call.
template <class F, class... B>
void fire(const F& handler, B&&... args) {
  if (!handler) return;
  F copy = handler;
  copy(std::forward<B>(args)...);
}
}  // namespace

SimulatedAd::~SimulatedAd() {
  *alive_ = false;
  if (loadId_) sim_->cancelLoad(loadId_);
}

void SimulatedAd::startLoad(AdFormat format, std::function<void(const AdLoadResult&)> done) {
  // An object has at most one load pending; a new one replaces it, and the old answer is dropped.
  if (loadId_) sim_->cancelLoad(loadId_);
  std::weak_ptr<bool> alive = alive_;
  loadId_ = sim_->load(network_, format, [this, alive, done = std::move(done)](const AdLoadResult& r) {
    if (alive.expired()) return;
    // Cleared before done runs: done may destroy this ad, or start another load whose id must not
    // be overwritten.
    loadId_ = 0;
    done(r);
  });
}

// The simulation holds these events for as long as the ad is on screen, which can be longer than
// the ad object lives. Each one checks alive first, so an ad released while showing hears neither
// its completion nor its close.
bool SimulatedAd::present(AdFormat format, bool video, std::function<void()> completed,
                          std::function<void(bool)> closed) {
  std::weak_ptr<bool> alive = alive_;
  FullScreenEvents events;
  events.completed = [alive, completed = std::move(completed)] {
    if (!alive.expired() && completed) completed();
  };
  events.closed = [alive, closed = std::move(closed)](bool done) {
    if (!alive.expired() && closed) closed(done);
  };
  return sim_->showFullScreen(network_, format, video, std::move(events));
}

// --- StartApp ---

void StartAppAd::LoadAd(AdType type) {
  type_ = type;
  // A reload makes the ad unready until the new answer arrives, even if an earlier one had filled.
  ready_ = false;
  startLoad(type == AdType::Rewarded ? AdFormat::RewardedVideo : AdFormat::Interstitial, [this](const AdLoadResult& r) {
    // Set before OnLoaded fires, because the ad manager calls ShowAd from inside that handler and
    // ShowAd ignores an ad that is not ready.
    ready_ = r.filled;
    if (r.filled) {
      fire(OnLoaded);
    } else {
      fire(OnFailedToLoad, r.error);
    }
  });
}

void StartAppAd::ShowAd() {
  if (!ready_) return;  // StartApp shows nothing until loaded
  // Each load is good for one showing; another ShowAd does nothing until the next fill.
  ready_ = false;
  const bool rewarded = type_ == AdType::Rewarded;
  bool shown = present(rewarded ? AdFormat::RewardedVideo : AdFormat::Interstitial, rewarded,
                       [this] { fire(OnVideoCompleted); },
                       [this](bool) { fire(OnClosed); });
  if (shown && OnShown) OnShown();
}

void StartAppBanner::ShowInPosition(Position position) {
  // Takes down the previous banner first; its id is about to be overwritten, and it could not be
  // hidden afterwards.
  Hide();
  bannerId_ = sim().showBanner(network(), position == Position::Top ? AdEdge::Top : AdEdge::Bottom, 50);
}

void StartAppBanner::Hide() {
  if (bannerId_) sim().hideBanner(bannerId_);
  bannerId_ = 0;
}

// --- AdColony ---

AdColonyInterstitial::AdColonyInterstitial(AdColonySdk& sdk, std::string zoneId)
    : SimulatedAd(*sdk.sim_, kAdColonyName), ZoneId(std::move(zoneId)), sdk_(&sdk) {}

// The zone decides whether this runs as a rewarded video. The completion callback reports to the
// SDK's handlers, not to the ad, so it checks separately that the SDK still exists.
void AdColonyInterstitial::Show() {
  const bool rewarded = sdk_->isRewardedZone(ZoneId);
  std::weak_ptr<bool> sdkAlive = sdk_->alive_;
  AdColonySdk* sdk = sdk_;
  std::string zone = ZoneId;
  present(rewarded ? AdFormat::RewardedVideo : AdFormat::Interstitial, rewarded,
          [sdk, sdkAlive, zone] {
            if (!sdkAlive.expired()) raiseAll(sdk->OnRewardGranted, zone, true, std::string("coins"), 1);
          },
          [](bool) {});
}

AdColonyAdView::AdColonyAdView(AdNetworkSimulation& sim, std::string zoneId, bool top)
    : SimulatedAd(sim, kAdColonyName), ZoneId(std::move(zoneId)), top_(top) {}

void AdColonyAdView::DestroyAdView() {
  if (bannerId_) sim().hideBanner(bannerId_);
  bannerId_ = 0;
}

AdColonySdk::~AdColonySdk() { *alive_ = false; }

void AdColonySdk::Configure(const std::string& appId, const AdColonyAppOptions&, const std::vector<std::string>& zones) {
  // An empty app id throws before anything is changed, so zones_ and configured_ keep their
  // values.
  if (appId.empty()) throw std::invalid_argument("AdColony: Configure needs an app id");
  zones_ = zones;
  // Configuration is answered like a load: after the network's latency.
  auto probe = std::make_shared<AdColonyInterstitial>(*this, "");
  inFlight_.push_back(probe);
  std::weak_ptr<bool> alive = alive_;
  sim_->after(kAdColonyName, AdFormat::Banner, [this, alive, probe] {
    if (alive.expired()) return;
    std::erase(inFlight_, probe);
    // Set before the handlers run, so they already see configured() as true.
    configured_ = true;
    raiseAll(OnConfigurationCompleted, zones_);
  });
}

// Each request creates its own ad object, so several can be pending at once. On a fill the
// handlers receive it as a shared pointer, and one that wants to show it later must keep that
// pointer; on a failure they get only the zone id.
void AdColonySdk::RequestInterstitialAd(const std::string& zoneId) {
  auto ad = std::make_shared<AdColonyInterstitial>(*this, zoneId);
  inFlight_.push_back(ad);
  const AdFormat format = isRewardedZone(zoneId) ? AdFormat::RewardedVideo : AdFormat::Interstitial;
  std::weak_ptr<bool> alive = alive_;
  sim_->load(kAdColonyName, format, [this, alive, ad, zoneId](const AdLoadResult& r) {
    // These loads are not cancelled when the SDK goes, so a late answer has to be caught here
    // before it touches any member.
    if (alive.expired()) return;
    std::erase(inFlight_, ad);
    if (r.filled) raiseAll(OnRequestInterstitial, ad);
    else raiseAll(OnRequestInterstitialFailedWithZone, zoneId);
  });
}

void AdColonySdk::RequestAdView(const std::string& zoneId, bool top) {
  auto view = std::make_shared<AdColonyAdView>(*sim_, zoneId, top);
  inFlight_.push_back(view);
  std::weak_ptr<bool> alive = alive_;
  sim_->load(kAdColonyName, AdFormat::Banner, [this, alive, view](const AdLoadResult& r) {
    if (alive.expired()) return;
    std::erase(inFlight_, view);
    if (r.filled) {
      // The banner is already up when the handlers hear of it. Its id is stored in the view, so a
      // view that no handler keeps hides its banner again when it is destroyed.
      view->bannerId_ = sim_->showBanner(kAdColonyName, view->top_ ? AdEdge::Top : AdEdge::Bottom, 50);
      raiseAll(OnAdViewLoaded, view);
    } else {
      raiseAll(OnAdViewFailedToLoad, view);
    }
  });
}

// --- Facebook Audience Network ---

void FacebookAdView::LoadAd() {
  startLoad(AdFormat::Banner, [this](const AdLoadResult& r) {
    // Dispose does not cancel the load, so an answer may still come; it is ignored and the view
    // stays invalid.
    if (disposed_) return;
    loaded_ = r.filled;
    if (r.filled) {
      fire(AdViewDidLoad);
    } else {
      fire(AdViewDidFailWithError, r.error);
    }
  });
}

bool FacebookAdView::Show(AdPosition position) {
  if (!IsValid()) return false;
  // loaded_ stays true after showing, so a valid view can be shown again elsewhere; the old banner
  // is removed first to avoid having two.
  if (bannerId_) sim().hideBanner(bannerId_);
  AdEdge edge = position == AdPosition::Top ? AdEdge::Top : position == AdPosition::Bottom ? AdEdge::Bottom : AdEdge::Custom;
  bannerId_ = sim().showBanner(network(), edge, float(Height));
  return true;
}

bool FacebookAdView::Show(double customOffset) {
  if (!IsValid()) return false;
  if (bannerId_) sim().hideBanner(bannerId_);
  bannerId_ = sim().showBanner(network(), AdEdge::Custom, float(Height), float(customOffset));
  return true;
}

// May run more than once, since the destructor calls it too: the cleared id makes a second call
// harmless.
void FacebookAdView::Dispose() {
  disposed_ = true;
  if (bannerId_) sim().hideBanner(bannerId_);
  bannerId_ = 0;
}

void FacebookFullScreenAd::LoadAd() {
  startLoad(rewarded_ ? AdFormat::RewardedVideo : AdFormat::Interstitial, [this](const AdLoadResult& r) {
    if (disposed_) return;
    loaded_ = r.filled;
    if (r.filled) {
      fire(DidLoad);
    } else {
      fire(DidFailWithError, r.error);
    }
  });
}

bool FacebookFullScreenAd::Show() {
  if (!IsValid()) throw std::runtime_error("Facebook Audience Network: Show() before the ad loaded");
  // Uses up the load: a second Show throws until LoadAd fills again.
  loaded_ = false;
  return present(rewarded_ ? AdFormat::RewardedVideo : AdFormat::Interstitial, rewarded_,
                 [this] { fire(DidSucceed); },
                 [this](bool) {
                   // Both taken first: the close handler may release this ad.
                   auto closed = DidClose;
                   auto destroyed = AdActivityDestroyed;
                   if (closed) closed();
                   if (destroyed) destroyed();
                 });
}

}  // namespace gm
