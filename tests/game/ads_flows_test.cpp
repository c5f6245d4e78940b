// The interstitial, rewarded and banner waterfalls against the live server,
// with the simulated networks scripted to fill or fail.
#include <gtest/gtest.h>

#include "engine/bridge/host_bridge.h"
#include "tests/support/alloc_counter.h"
#include "tests/game/ad_fixture.h"

namespace gm {
namespace {

using test::AdEventLog;
using test::AdScene;
using test::answers;
using Events = std::vector<std::string>;

// Collects the first argument of each house interstitial call, in call order. The method name must
// match the host's spelling exactly. A call without arguments, or whose first argument is not a
// bool, throws and fails the test.
std::vector<bool> houseInterstitialFlags(HostBridge& bridge) {
  std::vector<bool> flags;
  for (const BridgeCall& c : bridge.calls())
    if (c.method == "loadInterstital") flags.push_back(std::get<bool>(c.arguments.at(0)));
  return flags;
}

// --- interstitial ---

TEST(AdInterstitialFlow, AFailingStartAppFallsBackToTheHouseInterstitialWithAlternatingFlags) {
  // "1#5~1" puts StartApp (1) first and the house interstitial (5) behind it, so a StartApp
  // failure leads on to the host call.
  AdScene scene(answers("5", "1#5~1", "1"));
  ASSERT_TRUE(scene.configured());
  // The outcomes are used up one per load, so both fullAd() calls below meet a failure. Loads
  // beyond the script would fill.
  scene.networks().scriptOutcomes(kStartAppName, AdFormat::Interstitial, {false, false});
  AdEventLog log;
  scene.ads->fullAd();
  // Networks answer after 0.1 s, so 0.4 s covers the failure and the fallback before the next
  // request is made.
  scene.pump(0.4);
  scene.ads->fullAd();
  scene.pump(0.4);
  EXPECT_EQ(houseInterstitialFlags(scene.h.bridge()), (std::vector<bool>{false, true}));
  EXPECT_EQ(log.raised, (Events{"OnInterLoadingAd", "OnInterLoadingAd"}));  // the house path raises no completion
  EXPECT_EQ(scene.networks().fullScreenShown(kStartAppName), 0);
}

TEST(AdInterstitialFlow, AStartAppInterstitialThatLoadsIsShownAfterTheCompletionEvent) {
  AdScene scene(answers("5", "1#5~1", "1"));
  ASSERT_TRUE(scene.configured());
  AdEventLog log;
  scene.ads->fullAd();
  scene.pump(0.4);
  EXPECT_EQ(log.raised, (Events{"OnInterLoadingAd", "OnInterAdLoaded"}));
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  EXPECT_EQ(scene.networks().fullScreen()->network, kStartAppName);
  // The flag marks a StartApp interstitial that is loaded and waiting; showing it clears the flag.
  EXPECT_FALSE(AdEngine::startappfullad);
  EXPECT_EQ(scene.hostCalls("loadInterstital"), 0);
}

// In none of these cases does an ad appear or the host get called. With "1~1" the failure leaves
// no further entry, and the completion event is still raised, so the loading prompt can close. A 5
// in first place does not call the house interstitial, unlike a 5 reached after a failure. Removed
// ads and type 3 stop before any load.
TEST(AdInterstitialFlow, EdgesOfTheWaterfall) {
  struct Case {
    const char* name;
    const char* inter;
    std::vector<bool> startAppOutcomes;
    bool removeAds;
    Events events;
    int startAppLoads;
  } cases[] = {
      {"exhausted list", "1~1", {false}, false, {"OnInterLoadingAd", "OnInterAdLoaded"}, 1},
      {"first entry 5", "5#1~1", {}, false, {"OnInterLoadingAd"}, 0},
      {"ads removed", "1#5~1", {}, true, {"OnInterLoadingAd"}, 0},
      {"type 3", "1#5~3", {}, false, {"OnInterLoadingAd"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdScene scene(answers("5", c.inter, "1"));
    ASSERT_TRUE(scene.configured());
    scene.networks().scriptOutcomes(kStartAppName, AdFormat::Interstitial, c.startAppOutcomes);
    // The flag is static and would carry over into the next case and later tests. It is set after
    // the last ASSERT and cleared before the checks, so no early return can leave it on.
    AdEngine::isRemoveAds = c.removeAds;
    AdEventLog log;
    scene.ads->fullAd();
    scene.pump(0.4);
    AdEngine::isRemoveAds = false;
    EXPECT_EQ(log.raised, c.events);
    EXPECT_EQ(scene.networks().loadsRequested(kStartAppName, AdFormat::Interstitial), c.startAppLoads);
    EXPECT_EQ(scene.networks().fullScreen(), nullptr);
    EXPECT_EQ(scene.hostCalls("loadInterstital"), 0);
  }
}

TEST(AdInterstitialFlow, FacebookThenAdColonyThenStartApp) {
  // The list is walked in the server's order: 6 is Facebook, 4 AdColony and 1 StartApp.
  AdScene scene(answers("5", "6#4#1~1", "1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.pump(0.3);  // AdColony's configuration completes
  scene.networks().scriptOutcomes(kFacebookName, AdFormat::Interstitial, {false});
  scene.networks().scriptOutcomes(kAdColonyName, AdFormat::Interstitial, {false});
  AdEventLog log;
  scene.ads->fullAd();
  // The three loads run one after another at 0.1 s each, so 0.6 s covers the whole chain. A count
  // of one per failed network shows that none is retried, and the chain as a whole raises a single
  // completion event.
  scene.pump(0.6);
  EXPECT_EQ(scene.networks().loadsRequested(kFacebookName, AdFormat::Interstitial), 1);
  EXPECT_EQ(scene.networks().loadsRequested(kAdColonyName, AdFormat::Interstitial), 1);
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  EXPECT_EQ(scene.networks().fullScreen()->network, kStartAppName);
  EXPECT_EQ(log.raised, (Events{"OnInterLoadingAd", "OnInterAdLoaded"}));
}

TEST(AdInterstitialFlow, AnEmptyListShowsAStartAppInterstitialLoadedEarlierAtOnce) {
  AdScene scene(answers("5", "", "1"));
  ASSERT_TRUE(scene.configured());
  scene.ads->startaap_requestIntertetial();  // a load from earlier
  scene.pump(0.3);
  ASSERT_TRUE(AdEngine::startappfullad);
  AdEventLog log;
  // No frame runs between this call and the checks: the waiting interstitial is shown inside
  // fullAd() itself, without a completion event.
  scene.ads->fullAd();
  EXPECT_EQ(log.raised, Events{"OnInterLoadingAd"});
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
}

// --- rewarded ---

TEST(AdRewardedFlow, AWatchedStartAppVideoPaysOnceAndAVideoClosedEarlyPaysNothing) {
  AdScene scene(answers("5", "1#5~1", "1"));
  ASSERT_TRUE(scene.configured());
  AdEventLog log;
  scene.ads->videoAd();
  EXPECT_EQ(log.raised, Events{"OnLoadingAd"});
  scene.pump(0.3);
  EXPECT_EQ(log.raised, (Events{"OnLoadingAd", "OnAdLoaded"}));
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  EXPECT_TRUE(scene.networks().fullScreen()->video);
  // AdScene sets the video length to 1 s. The reward is due at the end of the video, so the wait
  // has to outlast it.
  scene.pump(1.2);  // the 1 s video plays to its end
  EXPECT_TRUE(AdEngine::startappReward);
  EXPECT_FALSE(scene.ads->rewardedAd);  // one request grants at most once

  // The reward flag is static and stays set until someone clears it, so the second half has to
  // start by resetting it.
  AdEngine::startappReward = false;
  scene.ads->videoAd();
  scene.pump(0.4);
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  // The video loaded after about 0.1 s and has played for about 0.3 s of its 1 s. The further 1.2
  // s passes the moment at which it would have ended, so a late payment would be seen.
  scene.networks().closeFullScreen();
  scene.pump(1.2);
  EXPECT_FALSE(AdEngine::startappReward);
}

// Each block destroys its log and scene before the next begins. The events are static, so a log
// left alive would go on recording the other scene.
TEST(AdRewardedFlow, NoVideoToBeHad) {
  {
    SCOPED_TRACE("StartApp fails: loaded, then sorry");
    AdScene scene(answers("5", "1~1", "1"));
    ASSERT_TRUE(scene.configured());
    scene.networks().scriptOutcomes(kStartAppName, AdFormat::RewardedVideo, {false});
    AdEventLog log;
    scene.ads->videoAd();
    scene.pump(0.3);
    EXPECT_EQ(log.raised, (Events{"OnLoadingAd", "OnAdLoaded", "OnSorryPrompt"}));
  }
  {
    SCOPED_TRACE("no connection: sorry at once, no request");
    AdScene scene(answers("5", "1~1", "1"));
    ASSERT_TRUE(scene.configured());
    // The connection goes down after the lists have been read, so it is videoAd() that meets the
    // loss and not the configuration.
    scene.h.device().setNetworkReachable(false);
    AdEventLog log;
    scene.ads->videoAd();
    scene.pump(0.3);
    EXPECT_EQ(log.raised, Events{"OnSorryPrompt"});
    EXPECT_EQ(scene.networks().loadsRequested(kStartAppName, AdFormat::RewardedVideo), 0);
  }
}

TEST(AdRewardedFlow, AnEmptyListRequestsAStartAppInterstitialAndShowsAVideoLoadedEarlier) {
  AdScene scene(answers("5", "1~1", ""));
  ASSERT_TRUE(scene.configured());
  scene.ads->startaap_requestRewarded();
  scene.pump(0.3);  // loads and, with rewardAdId 1, is shown and closed by the test
  scene.networks().closeFullScreen();
  // No frames run after this request, so its load has not been answered yet; the flag below is set
  // by hand to stand for a finished one.
  scene.ads->startaap_requestRewarded();
  AdEngine::startappvideoad = true;  // loaded, not yet shown
  AdEventLog log;
  scene.ads->videoAd();
  EXPECT_TRUE(log.raised.empty());
  EXPECT_EQ(scene.networks().loadsRequested(kStartAppName, AdFormat::Interstitial), 1);
  // The grant is still open: rewardedAd goes back to false once a watched video has paid, as in
  // the first rewarded test.
  EXPECT_TRUE(scene.ads->rewardedAd);
}

TEST(AdRewardedFlow, TheAdColonyRewardHandlerIsAddedOnceWhateverTheRequests) {
  AdScene scene(answers("5", "1~1", "4#1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.pump(0.3);
  // AdColony (4) heads the reward list, so each round goes through its request path. A handler
  // added on each request would make one watched video pay several times. Closing the ad clears
  // the screen for the next round.
  for (int i = 0; i < 3; ++i) {
    scene.ads->videoAd();
    scene.pump(0.3);
    scene.networks().closeFullScreen();
  }
  EXPECT_EQ(scene.ads->adColony().OnRewardGranted.size(), 1u);
}

TEST(AdRewardedFlow, FacebookPaysWhenTheVideoStartsAsItsSdkDoes) {
  AdScene scene(answers("5", "1~1", "6#1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.ads->videoAd();
  scene.pump(0.3);
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  EXPECT_EQ(scene.networks().fullScreen()->network, kFacebookName);
  // Only 0.3 s have passed and the video lasts 1 s, so the payment came before its end. StartApp,
  // by contrast, pays when the video is over.
  EXPECT_TRUE(AdEngine::startappReward);
}

// Type 2 in "1~2" turns the interstitial request into a video, so the networks are taken from the
// reward list "6#1" and the loads counted are rewarded videos.
TEST(AdRewardedFlow, TheVideoInterstitialLooksAgainAfterFiveSecondsAndPaysNothing) {
  AdScene scene(answers("5", "1~2", "6#1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.networks().scriptOutcomes(kFacebookName, AdFormat::RewardedVideo, {false});
  AdEventLog log;
  scene.ads->fullAd();
  scene.pump(0.4);  // Facebook fails; its handler moves on to StartApp, which loads and shows
  EXPECT_EQ(scene.networks().loadsRequested(kFacebookName, AdFormat::RewardedVideo), 1);
  EXPECT_EQ(scene.networks().loadsRequested(kStartAppName, AdFormat::RewardedVideo), 1);
  ASSERT_NE(scene.networks().fullScreen(), nullptr);
  EXPECT_EQ(scene.networks().fullScreen()->network, kStartAppName);
  EXPECT_EQ(log.raised, (Events{"OnInterLoadingAd", "OnLoadingAd", "OnAdLoaded"}));
  // The StartApp video starts at about 0.2 s and ends at about 1.2 s, so by now, at 1.9 s, it has
  // been watched to the end.
  scene.pump(1.5);
  EXPECT_FALSE(AdEngine::startappReward);  // watched, but a video interstitial pays nothing
  // This brings the total to 0.4 + 1.5 + 3.5 = 5.4 s, just past the look at 5 s. That look raises
  // a second OnAdLoaded but requests no further video.
  scene.pump(3.5);  // the look at 5 s finds nothing more and closes the prompt
  EXPECT_EQ(log.raised, (Events{"OnInterLoadingAd", "OnLoadingAd", "OnAdLoaded", "OnAdLoaded"}));
  EXPECT_EQ(scene.networks().loadsRequested(kStartAppName, AdFormat::RewardedVideo), 1);
}

// --- banners ---

TEST(AdBannerFlow, TheNativeBannerFollowsTheMainMenu) {
  AdScene scene(answers("5", "1~1", "1"));
  ASSERT_TRUE(scene.configured());
  // Drops the host calls made during start-up, so that lastCall() below finds what UnHideAds()
  // sent.
  scene.h.bridge().clearCalls();
  scene.ads->UnHideAds();
  const BridgeCall* layout = scene.h.bridge().lastCall("setAdLayout");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->arguments, (std::vector<BridgeValue>{BridgeValue(0), BridgeValue(0)}));
  EXPECT_EQ(scene.h.bridge().lastCall("hideAds")->arguments, std::vector<BridgeValue>{BridgeValue(false)});
  EXPECT_TRUE(scene.ads->is_banner);
  scene.ads->HideAds();
  EXPECT_EQ(scene.h.bridge().lastCall("hideAds")->arguments, std::vector<BridgeValue>{BridgeValue(true)});
  EXPECT_FALSE(scene.ads->is_banner);
}

TEST(AdBannerFlow, AnEmptyListOrABlankedNativeBannerShowsNothing) {
  const std::string marker = "https://play.google.com/store/apps/developer?id=Glenmarrow+Games";
  for (const auto& [banner, probe] : {std::pair<std::string, std::string>{"", ""}, {"5", marker}}) {
    AdScene scene(answers(banner, "1~1", "1", probe));
    ASSERT_TRUE(scene.configured());
    scene.pump(0.2);
    scene.ads->UnHideAds();
    EXPECT_EQ(scene.hostCalls("setAdLayout"), 0);
    // is_banner follows the list and not the screen: with "5" and the marker it is true although
    // no layout call was made.
    EXPECT_EQ(scene.ads->is_banner, !banner.empty());
    scene.ads->HideAds();  // still tells the host
    EXPECT_EQ(scene.h.bridge().lastCall("hideAds")->arguments, std::vector<BridgeValue>{BridgeValue(true)});
  }
}

// The list "6#4" does not contain 5; the native banner is where the waterfall ends once both
// networks have failed.
TEST(AdBannerFlow, AFailingNetworkHandsOverFiveSecondsLaterEndingAtTheNativeBanner) {
  AdScene scene(answers("6#4", "1~1", "1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.pump(0.3);
  scene.networks().scriptOutcomes(kFacebookName, AdFormat::Banner, {false});
  scene.networks().scriptOutcomes(kAdColonyName, AdFormat::Banner, {false});
  scene.ads->UnHideAds();
  // Facebook fails; AdColony is configured on the way, tried as soon as it
  // is ready (the banner is still wanted), and fails too: on to 5.
  scene.pump(0.5);
  // The current network changes as soon as a failure arrives; what waits for the pause is showing
  // the next banner.
  EXPECT_EQ(scene.ads->bannerId, 5);
  EXPECT_EQ(scene.networks().loadsRequested(kAdColonyName, AdFormat::Banner), 1);
  EXPECT_TRUE(scene.networks().banners().empty());
  EXPECT_EQ(scene.hostCalls("setAdLayout"), 0);  // nothing until the 5 s pause is over
  // Both failures fall within the first 0.5 s, so by 5.5 s both 5 s pauses have run out, and each
  // makes its own layout call.
  scene.pump(5.0);
  EXPECT_EQ(scene.hostCalls("setAdLayout"), 2);  // each failure's retry shows the native banner
  EXPECT_EQ(scene.networks().loadsRequested(kFacebookName, AdFormat::Banner), 1);  // never tried again
}

TEST(AdBannerFlow, AFailureWhileTheMenuIsUpMovesOnButShowsNothing) {
  AdScene scene(answers("6#5", "1~1", "1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.networks().scriptOutcomes(kFacebookName, AdFormat::Banner, {false});
  scene.ads->UnHideAds();
  // No frame has run since the request, so the failure arrives when the banner is no longer
  // wanted.
  scene.ads->HideAds();  // the main menu opens before the answer
  // The failure comes at about 0.1 s and its pause ends at about 5.1 s, within these 5.5 s. The
  // retry therefore does run, and it must respect the hidden state.
  scene.pump(5.5);
  EXPECT_EQ(scene.ads->bannerId, 5);
  EXPECT_EQ(scene.hostCalls("setAdLayout"), 0);
}

TEST(AdBannerFlow, AFacebookBannerIsAStripAtTheBottom) {
  AdScene scene(answers("6", "1~1", "1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.ads->UnHideAds();
  scene.pump(0.3);
  ASSERT_EQ(scene.networks().banners().size(), 1u);
  EXPECT_EQ(scene.networks().banners()[0].edge, AdEdge::Bottom);
  EXPECT_EQ(scene.networks().banners()[0].heightPoints, 50);
  // The strip is gone when HideAds() returns; no frame is needed in between.
  scene.ads->HideAds();
  EXPECT_TRUE(scene.networks().banners().empty());
}

// --- steady state ---

TEST(AdManagerSteadyFrame, AllocatesNothingOnceTheRequestsAreOverAndABannerIsUp) {
  AdScene scene(answers("6", "1~1", "1"), test::allNetworks());
  ASSERT_TRUE(scene.configured());
  scene.ads->UnHideAds();
  scene.pump(0.3);
  ASSERT_EQ(scene.networks().banners().size(), 1u);
  // A few frames after the banner is up let one-off allocations happen before counting starts.
  scene.h.frames(5);
  // Nothing but the 60 frames may stand between arm() and disarm(), since an allocation made by
  // the test itself could be counted too.
  testing::AllocationCounter::arm();
  scene.h.frames(60);
  EXPECT_EQ(testing::AllocationCounter::disarm(), 0u);
}

}  // namespace
}  // namespace gm
