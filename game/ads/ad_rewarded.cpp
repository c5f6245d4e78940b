// The rewarded video: tried network by network down the rewarded list; the
// network that reports the video watched raises startappReward, which the
// reward prompt turns into coins on its next frame. The same requests, with
// no reward, serve the video interstitial.
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/device/device_services.h"
#include "game/ads/ad_engine.h"

namespace gm {

// Starts the walk down videoadPriority for a player who asked for a reward. Only the first network
// is requested here; the rest follow from showVideoAfterResponse as answers come in.
void AdEngine::videoAd() {
  if (!networkReachable()) {
    OnSorryPrompt.raise();
    return;
  }
  try {
    if (!videoadPriority.empty()) {
      // Marks the coming video as one that pays. The handlers that grant the reward test this flag
      // and clear it, so one request pays at most once.
      rewardedAd = true;
      rewardAdId = videoadPriority.front();
      videoAdPriorityIndex = 0;
      OnLoadingAd.raise();
      CheckRequestVideoad();
    } else {
      // Without a list, a StartApp still ad is requested, and a video is shown only if one was
      // loaded before.
      startaap_requestIntertetial();
      rewardedAd = true;
      if (startappvideoad) startAppVideoAd();
    }
  } catch (...) {
  }
}

// Codes 1, 4 and 6 stand for StartApp, AdColony and Facebook; other codes request nothing, so no
// answer follows.
void AdEngine::CheckRequestVideoad() {
  switch (rewardAdId) {
    case 1: startaap_requestRewarded(); break;
    case 4: RequestvideoAd(); break;
    case 6: LoadRewardedVideo(); break;
    default: break;
  }
}

void AdEngine::startaap_requestRewarded() {
  startapp_rewardAd = std::make_shared<StartAppAd>(networks());
  StartAppAd& ad = *startapp_rewardAd;
  ad.OnLoaded = [this] {
    // Set before the call below, which shows the ad and clears the flag again.
    startappvideoad = true;
    showVideoAfterResponse(true);
  };
  ad.OnFailedToLoad = [this](const std::string&) { showVideoAfterResponse(false); };
  // Captures nothing and goes through _instance, so it does nothing once there is no manager.
  // Clearing rewardedAd first keeps a repeated completion from paying again.
  ad.OnVideoCompleted = [] {
    if (_instance && _instance->rewardedAd) {
      _instance->rewardedAd = false;
      startappReward = true;
    }
  };
  ad.OnShown = ad.OnClosed = ad.OnClicked = [] {};
  ad.LoadAd(StartAppAd::AdType::Rewarded);
}

void AdEngine::RequestvideoAd() {
  AdcolReqFail = false;
  adColony_->RequestInterstitialAd(Constants::CurrencyZoneID);
  // The reward handler goes on once: added with every request, it would run
  // once per request made so far at every grant.
  if (!adColonyRewardHandlerAdded_) {
    adColonyRewardHandlerAdded_ = true;
    adColony_->OnRewardGranted.push_back([](const std::string&, bool, const std::string&, int) {
      // The zone, name and amount reported are ignored; only a pending rewardedAd decides whether
      // this counts.
      if (_instance && _instance->rewardedAd) {
        startappReward = true;
        _instance->rewardedAd = false;
      }
    });
    adColony_->OnOpened.push_back([](std::shared_ptr<AdColonyInterstitial>) {});
  }
}

void AdEngine::LoadRewardedVideo() {
  rewardedVideoAd = std::make_shared<FacebookFullScreenAd>(networks(), config_.facebookRewardedPlacement, true);
  rewardedVideoAd->Register(&gameObject());
  FacebookFullScreenAd& ad = *rewardedVideoAd;
  ad.DidLoad = [this] {
    isLoadedvideo = true;
    // Reset for each loaded ad, so that AdActivityDestroyed can tell whether this one was closed.
    didClosevideo = false;
    showVideoAfterResponse(true);
  };
  ad.DidFailWithError = [this](const std::string&) { showVideoAfterResponse(false); };
  ad.DidClose = [this] {
    didClosevideo = true;
    if (rewardedVideoAd) rewardedVideoAd->Dispose();
    rewardedVideoAd.reset();
  };
  ad.AdActivityDestroyed = [this] {
    // FacebookFullScreenAd runs DidClose before this handler, so after an ordinary close
    // didClosevideo is already true and the reward is left alone.
    if (!didClosevideo && _instance && _instance->rewardedAd) {
      startappReward = false;
      _instance->rewardedAd = false;
    }
  };
  ad.WillLogImpression = ad.DidClick = ad.DidSucceed = ad.DidFail = [] {};
  ad.LoadAd();
}

// Handles one network's answer. With {1, 6}, a failure of 1 moves the index to 1 and requests 6;
// when 6 fails too, the loading prompt goes down and the sorry prompt comes up.
void AdEngine::showVideoAfterResponse(bool show) {
  if (show) {
    OnAdLoaded.raise();
    if (rewardAdId == 6) {
      ShowRewardedVideo();
    } else if (rewardAdId == 4) {
      if (Ad) {
        Ad->Show();
        adcolonyvideoad = false;
        Ad.reset();
      }
    } else if (rewardAdId == 1) {
      startAppVideoAd();
    }
    return;
  }
  // Covers an empty list as well, where the index 0 already equals the size.
  if (videoAdPriorityIndex >= int(videoadPriority.size())) return;
  if (videoAdPriorityIndex < int(videoadPriority.size()) - 1) {
    ++videoAdPriorityIndex;
    rewardAdId = videoadPriority[size_t(videoAdPriorityIndex)];
    CheckRequestVideoad();
    return;
  }
  OnAdLoaded.raise();
  OnSorryPrompt.raise();
}

void AdEngine::ShowRewardedVideo() {
  inException = false;
  try {
    // Thrown into the catch below, so a missing ad and a Show that throws end the same way: no
    // reward, and inException set.
    if (!rewardedVideoAd) throw std::runtime_error("no rewarded video");
    rewardedVideoAd->Show();
  } catch (...) {
    inException = true;
    startappReward = false;
    isLoadedvideo = false;
    return;
  }
  if (_instance && _instance->rewardedAd) {
    _instance->rewardedAd = false;
    startappReward = true;
  }
  // The loaded ad is now spent; CheckfulladVideoadResponse would otherwise take it as ready.
  isLoadedvideo = false;
}

void AdEngine::startAppVideoAd() {
  if (startapp_rewardAd) startapp_rewardAd->ShowAd();
  startappvideoad = false;
}

// The video interstitial's step: request the current network, then look at the result 5 seconds
// later.
void AdEngine::CheckfulladRequestVideoad() {
  CheckRequestVideoad();
  invoke([this] { CheckfulladVideoadResponse(); }, 5.f);
}

// What counts as ready differs by network: a flag set by the load handler for Facebook and
// StartApp, a held ad object for AdColony. A ready ad is shown and ends the walk; one that is not
// falls through to the next entry.
void AdEngine::CheckfulladVideoadResponse() {
  switch (rewardAdId) {
    case 6:
      if (isLoadedvideo) {
        OnAdLoaded.raise();
        ShowRewardedVideo();
        return;
      }
      break;
    case 4:
      if (Ad) {
        OnAdLoaded.raise();
        Ad->Show();
        adcolonyvideoad = false;
        Ad.reset();
        return;
      }
      break;
    case 1:
      if (startappvideoad) {
        OnAdLoaded.raise();
        startAppVideoAd();
        return;
      }
      if (videoAdPriorityIndex >= int(videoadPriority.size())) return;
      break;
    default:
      return;
  }
  if (videoAdPriorityIndex < int(videoadPriority.size()) - 1) {
    ++videoAdPriorityIndex;
    rewardAdId = videoadPriority[size_t(videoAdPriorityIndex)];
    // The next entry gets its own request and its own 5 second wait.
    CheckfulladRequestVideoad();
  } else {
    // At the end of the list only the loading prompt is taken down; unlike the rewarded flow, no
    // sorry prompt follows.
    OnAdLoaded.raise();
  }
}

}  // namespace gm
