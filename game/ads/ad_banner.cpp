// Banners: shown from the network in bannerId while the main menu is closed;
// a failing network hands over to the next of the list 5 seconds later,
// ending with the host's native banner (code 5), which reports no failure.
#include "engine/core/world.h"
#include "game/ads/ad_engine.h"

namespace gm {

// is_banner records that a banner is wanted even if the chosen network shows nothing now, which
// lets the delayed showBanner try again. With ads removed or an empty priority list the flag stays
// as it was.
void AdEngine::UnHideAds() {
  if (isRemoveAds || bannerPriority.empty()) return;
  bannerRecall = 0;
  is_banner = true;
  switch (bannerId) {
    case 6: LoadBanner(2); break;
    case 5:
      if (!nativeAdBlank) showNativeBanner(false);
      break;
    case 4:
      if (is_ADC_Configured) RequestBannerAd(false);
      break;
    default: break;
  }
}

void AdEngine::UnHideAds(bool Top) {
  if (isRemoveAds || bannerPriority.empty()) return;
  bannerRecall = 0;
  is_banner = true;
  switch (bannerId) {
    case 6: LoadBanner(1); break;
    case 5:
      if (!nativeAdBlank) showNativeBanner(Top);
      break;
    case 4:
      if (is_ADC_Configured) RequestBannerAd(Top);
      break;
    default: break;
  }
}

void AdEngine::showNativeBanner(bool Top) {
  // The layout is sent before the banner is revealed, so it appears in its new place.
  hostCall("setAdLayout", Top ? 1 : 0, 0);
  hostCall("hideAds", false);
}

void AdEngine::hideNativeBanner() { hostCall("hideAds", true); }

void AdEngine::LoadBanner(int position) {
  // Only a loaded view is live; one still loading reports its answer.
  if (adView && adView->IsValid()) adView->Dispose();
  adView = std::make_shared<FacebookAdView>(networks(), config_.facebookBannerPlacement, 50);
  adView->Register(&gameObject());
  currentAdViewPosition = position;
  // The callbacks capture a raw pointer because a shared_ptr copy stored inside the view would
  // make it own itself and never be freed; adView is the owner.
  FacebookAdView* view = adView.get();
  view->AdViewDidLoad = [this, view, position] {
    currentScreenOrientation = world().input().screenWidth() > world().input().screenHeight() ? 1 : 0;
    view->Show(static_cast<AdPosition>(position));
    (void)view->IsValid();
  };
  view->AdViewDidFailWithError = [this](const std::string&) {
    adView.reset();
    Banner_load_failed();
  };
  view->AdViewWillLogImpression = view->AdViewDidClick = [] {};
  view->LoadAd();
}

void AdEngine::RequestBannerAd(bool top) { adColony_->RequestAdView(Constants::AdViewZoneID, top); }

void AdEngine::Destroy_adview() {
  if (arrayList.empty()) return;
  arrayList.front()->DestroyAdView();
  arrayList.erase(arrayList.begin());
}

void AdEngine::HideAds() {
  // A retry may still be waiting in invoke. Clearing the flag makes its showBanner call do
  // nothing.
  is_banner = false;
  if (ADC_adView) Destroy_adview();
  hideNativeBanner();
  if (adView && adView->IsValid()) {
    adView->Dispose();
    adView.reset();
  }
}

// Steps through the list once and then stays on 5. With {6, 4} and index 0, the first failure
// gives 4, and later ones give 5 while the index remains 1.
int AdEngine::change_bannerPriority() {
  if (bannerPriorityIndex < int(bannerPriority.size()) - 1) {
    ++bannerPriorityIndex;
    bannerId = bannerPriority[size_t(bannerPriorityIndex)];
  } else {
    bannerId = 5;
  }
  return bannerId;
}

void AdEngine::Banner_load_failed() {
  // The next network is initialised at once, so it has the whole delay to get ready before it is
  // shown.
  init_banner(change_bannerPriority());
  invoke([this] { showBanner(); }, 5.f);
}

void AdEngine::showBanner() {
  // Checked when the delay ends rather than when it starts, so the latest show or hide request
  // decides.
  if (is_banner) UnHideAds();
}

void AdEngine::SetAdViewPosition(int position) {
  if (!adView) return;
  switch (position) {
    case 0: adView->Show(100.0); break;
    case 1: adView->Show(AdPosition::Top); break;
    case 2: adView->Show(AdPosition::Bottom); break;
    // An unknown position returns before the store below, so currentAdViewPosition holds only
    // positions that were really applied here.
    default: return;
  }
  currentAdViewPosition = position;
}

// Cycles 0, 1, 2 and back to 0. Without a view SetAdViewPosition returns early, so the cycle does
// not advance.
void AdEngine::ChangePosition() {
  switch (currentAdViewPosition) {
    case 0: SetAdViewPosition(1); break;
    case 1: SetAdViewPosition(2); break;
    case 2: SetAdViewPosition(0); break;
    default: break;
  }
}

}  // namespace gm
