// The interstitial flow: a full-screen ad at every game over, tried network
// by network down the interstitial list, with the host's house interstitial
// (code 5) as the last resort.
#include "engine/device/device_services.h"
#include "engine/core/world.h"
#include "game/ads/ad_engine.h"

namespace gm {

// The loading event goes first, so the prompt is up before a network's answer can take it down
// through OnInterAdLoaded.
void AdEngine::fullAd() {
  OnInterLoadingAd.raise();
  fullAd_Inter();
}

// Type 1 walks the still-ad list and type 2 the video list; other types show nothing. With
// fulladPriority empty, only a StartApp ad that has already loaded can be shown.
void AdEngine::fullAd_Inter() {
  if (isRemoveAds) return;
  if (fulladType == 1) {
    if (!fulladPriority.empty()) showIntertetialAd();
    else if (startappfullad) startAppfullAd();
  } else if (fulladType == 2) {
    if (!fulladPriority.empty()) {
      rewardedAd = false;
      intertetialvideoAd();
    } else if (startappvideoad) {
      startAppVideoAd();
    }
  }
}

void AdEngine::showIntertetialAd() {
  rewardedAd = false;
  fullAdId = fulladPriority.front();
  fullAdPriorityIndex = 0;
  CheckRequestFullad();
}

void AdEngine::CheckRequestFullad() {
  switch (fullAdId) {
    case 1: startaap_requestIntertetial(); break;
    case 4: RequestFullad(); break;
    case 6: LoadFbInterstitial(); break;
    default: break;  // 5 and anything else: nothing to request
  }
}

void AdEngine::attachStartAppInterstitialHandlers(StartAppAd& ad) {
  ad.OnLoaded = [this] {
    startappfullad = true;
    // The StartApp ad is also requested outside this list, by videoAd and intertetialvideoAd. Its
    // answer moves the interstitial flow only while code 1 is the current step; otherwise a fill
    // just leaves startappfullad set for later.
    if (fullAdId == 1) showAfterResponse(true);
  };
  ad.OnFailedToLoad = [this](const std::string&) {
    if (fullAdId == 1) showAfterResponse(false);
  };
  ad.OnShown = ad.OnClosed = ad.OnClicked = [] {};
}

void AdEngine::startaap_requestIntertetial() {
  startapp_fullad = std::make_shared<StartAppAd>(networks());
  // Handlers go on before LoadAd, since the answer is delivered through them.
  attachStartAppInterstitialHandlers(*startapp_fullad);
  startapp_fullad->LoadAd(StartAppAd::AdType::FullScreen);
}

void AdEngine::RequestFullad() {
  AdcolReqFail = false;
  adColony_->RequestInterstitialAd(Constants::InterstitialZoneID);
}

void AdEngine::LoadFbInterstitial() {
  interstitialAd = std::make_shared<FacebookFullScreenAd>(networks(), config_.facebookInterstitialPlacement, false);
  interstitialAd->Register(&gameObject());
  FacebookFullScreenAd* ad = interstitialAd.get();
  ad->DidLoad = [this, ad] {
    isLoaded = true;
    didClose = false;
    showAfterResponse(true);
    (void)ad;  // the validity answer is not used, and the ad may be gone by now
  };
  ad->DidFailWithError = [this](const std::string&) { showAfterResponse(false); };
  ad->DidClose = [this] {
    // didClose is set before the ad is released. The ad may be destroyed by the reset, which is
    // why FacebookFullScreenAd copies its close handlers before calling them.
    didClose = true;
    if (interstitialAd) interstitialAd->Dispose();
    interstitialAd.reset();
  };
  ad->WillLogImpression = ad->DidClick = ad->AdActivityDestroyed = [] {};
  ad->LoadAd();
}

void AdEngine::ShowFbInterstitial() {
  // Show throws when no ad is loaded, so validity is checked first.
  if (interstitialAd && interstitialAd->IsValid()) interstitialAd->Show();
}

void AdEngine::Fullad_adc() {
  if (!Ad_interstitial) return;
  Ad_interstitial->Show();
  // Dropping the pointer makes one filled request good for one showing.
  Ad_interstitial.reset();
}

void AdEngine::PlayAd() {
  if (!Ad) return;
  Ad->Show();
  adcolonyvideoad = false;
  Ad.reset();
}

// Takes the current network's answer: a fill shows the ad, a failure moves one step down the list.
// With {6, 4, 5}, a failure of 6 requests 4, and a failure of 4 reaches 5, which goes to the host
// instead of a network.
void AdEngine::showAfterResponse(bool show) {
  if (show) {
    OnInterAdLoaded.raise();
    if (fullAdId == 6) {
      ShowFbInterstitial();
      isLoaded = false;
    } else if (fullAdId == 4) {
      Fullad_adc();
    } else if (fullAdId == 1) {
      startAppfullAd();
    }
    return;
  }
  // The size is cast to int before subtracting: an empty list gives 0 < -1, which is false, where
  // an unsigned size would wrap round to a huge number.
  if (fullAdPriorityIndex < int(fulladPriority.size()) - 1) {
    ++fullAdPriorityIndex;
    fullAdId = fulladPriority[size_t(fullAdPriorityIndex)];
    if (fullAdId == 5) {
      showfullAds();
      return;
    }
    CheckRequestFullad();
    return;
  }
  // The list is used up, so the event is raised without an ad, to take the loading prompt down.
  OnInterAdLoaded.raise();
}

void AdEngine::showfullAds() {
  hostCall("loadInterstital", is_alternate_ads);
  // Flipped after each call, so successive calls pass the host alternating values.
  is_alternate_ads = !is_alternate_ads;
}

void AdEngine::startAppfullAd() {
  if (startapp_fullad) startapp_fullad->ShowAd();
  // Cleared whether or not an ad was shown; the next showing needs a new OnLoaded to set it.
  startappfullad = false;
}

void AdEngine::intertetialvideoAd() {
  // Offline this ends quietly; AdLoading likewise keeps the interstitial prompt hidden without a
  // network.
  if (!networkReachable()) return;
  try {
    if (videoadPriority.size() >= 2) {
      // With rewardedAd false, the completion handlers shared with the rewarded flow grant
      // nothing.
      rewardedAd = false;
      rewardAdId = videoadPriority.front();
      videoAdPriorityIndex = 0;
      OnLoadingAd.raise();
      CheckfulladRequestVideoad();
    } else {
      // With fewer than two networks listed there is no walk: a still ad is requested, and a
      // StartApp video is shown only if one had loaded earlier.
      startaap_requestIntertetial();
      rewardedAd = false;
      if (startappvideoad) startAppVideoAd();
    }
  } catch (...) {
  }
}

}  // namespace gm
