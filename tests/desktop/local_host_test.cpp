// The desktop host activity: its methods through the bridge, its timers, the
// overlays it queues and how it takes the input while a full-screen overlay is up.
#include <gtest/gtest.h>

#include "engine/adnet/ad_network_screen.h"
#include "engine/bridge/host_bridge.h"
#include "engine/core/world.h"
#include "engine/device/headless_device_services.h"
#include "engine/store/key_value_store.h"
#include "game/host/host_activity.h"
#include "platform/host/local_host.h"
#include "platform/host/network_ad_watch.h"
#include "render/overlay.h"

namespace gm {
namespace {

namespace ha = host_activity;

// Drives a LocalHost the way the game does, by named calls through a HostBridge, and checks the
// results in the store, the device, the clipboard string and the overlay queue. No real time
// passes: a test makes a call, then steps the host with a chosen number of seconds, so delays and
// time-outs are exact. Input reaches the host before the game would read it, which lets the tests
// see what the host has taken out of it. The fixture is built anew for each test, so nothing
// stored carries over.
class DesktopHost : public ::testing::Test {
 protected:
  DesktopHost() : host(services()) { host.bind(bridge); }
  LocalHost::Services services() {
    LocalHost::Services s;
    s.store = &store;
    s.device = &device;
    // The lambda writes into the fixture through this, so the host must not outlive it.
    s.copyToClipboard = [this](const std::string& t) {
      clipboard = t;
      return true;
    };
    s.playerName = "Ada";
    return s;
  }
  // Goes through the bridge rather than to the host directly, so the method name and the argument
  // types are tested too. R must be named where a result is wanted, since it defaults to void.
  template <class R = void, class... A>
  R call(std::string_view method, A&&... args) {
    return bridge.callStatic<R>(ha::kClass, ha::kField, method, std::forward<A>(args)...);
  }
  // Begins a new input frame first, which ends the previous frame's presses and releases. A test
  // that needs a press therefore can't use this: it has to add the press between beginFrame and
  // update.
  void frame(double seconds = 1.0 / 60) {
    input.beginFrame();
    host.update(seconds, input);
  }
  // The overlay queue is static and shared, so it is cleared before, to find only what this host
  // queues, and after, to leave nothing for the next check. The text matches by fragment.
  bool queuedText(std::string_view fragment, bool gameCovered = false) {
    Overlay::clear();
    host.queueOverlays(540, 960, gameCovered);
    bool found = false;
    for (const auto& i : Overlay::queued()) found = found || i.text.find(fragment) != std::string::npos;
    Overlay::clear();
    return found;
  }

  // Members are built in this order and destroyed in reverse. The host comes last because it is
  // given pointers to the store and the device and is bound to the bridge.
  KeyValueStore store;
  HeadlessDeviceServices device;
  std::string clipboard;
  HostBridge bridge;
  Input input;
  LocalHost host;
};

TEST_F(DesktopHost, SignInCompletesAMomentAfterItIsAskedAndIsRemembered) {
  EXPECT_FALSE(call<bool>(ha::kIsLogin));
  call(ha::kOnSignInButtonClicked);
  EXPECT_FALSE(call<bool>(ha::kIsLogin)) << "asynchronous, as a real service";
  frame(LocalHost::kSignInSeconds + 0.1);
  EXPECT_TRUE(call<bool>(ha::kIsLogin));
  EXPECT_TRUE(queuedText("Signed in as Ada"));
  // A second host over the same store stands for the next launch: it was never asked to sign in,
  // so its state can only come from what the first one saved.
  LocalHost later(services());  // the next launch
  EXPECT_TRUE(later.signedIn());
}

TEST_F(DesktopHost, TheLeaderboardKeepsTheBestScoresInTheStore) {
  for (int s : {120, 900, 450}) call(ha::kSubmitScoreOnGBoard, s, "Best Score");
  auto board = host.board("Best Score");
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].score, 900);
  EXPECT_EQ(board[2].score, 120);
  EXPECT_FALSE(store.hasUnsavedChanges()) << "a submission is saved";
  // With the three above this makes 23 submissions, more than the board keeps.
  for (int i = 0; i < 20; ++i) call(ha::kSubmitScoreOnGBoard, i, "Best Score");
  EXPECT_EQ(host.board("Best Score").size(), size_t(LocalHost::kBoardSize));
  // A damaged entry is skipped, the rest stays.
  store.setString("host.board.Best Score", "Ada\t77\nbroken line\nBo\tnine\n");
  // An entry is a name, a tab and a number on one line. "broken line" has no tab and "nine" is no
  // number, so of the three only Ada's 77 is left.
  ASSERT_EQ(host.board("Best Score").size(), 1u);
  EXPECT_EQ(host.board("Best Score")[0].score, 77);

  call(ha::kOnShowLeaderboardsRequested);
  EXPECT_TRUE(host.leaderboardShown());
  EXPECT_TRUE(queuedText("your best"));
}

TEST_F(DesktopHost, FullScreenOverlaysTakeTheInputAndCloseOnATapEscOrTime) {
  call(ha::kLoadInterstital, false);
  ASSERT_TRUE(host.interstitialShown());
  input.beginFrame();
  input.pointerDown({10, 10});
  host.update(0.016, input);
  EXPECT_FALSE(host.interstitialShown()) << "a tap closes it";
  EXPECT_FALSE(input.pointerWentDown()) << "the game does not see the press that closed the ad";
  // The ad is already closed when the finger lifts, so the host has to remember that it took the
  // press and take the matching release as well.
  input.beginFrame();
  input.pointerUp({10, 10});
  host.update(0.016, input);
  EXPECT_FALSE(input.pointerWentUp()) << "nor its release";

  call(ha::kOnShowLeaderboardsRequested);
  input.beginFrame();
  input.keyDown("escape");
  host.update(0.016, input);
  EXPECT_FALSE(host.leaderboardShown());
  EXPECT_FALSE(input.keyWentDown("escape")) << "the key that closed it is not the game's back key";

  call(ha::kLoadInterstital, true);
  // No input in this frame, so only the elapsed time can close the ad.
  frame(LocalHost::kInterstitialSeconds + 0.1);
  EXPECT_FALSE(host.interstitialShown()) << "closes by itself";
}

TEST_F(DesktopHost, TheAlternatingFlagPicksTheHouseAd) {
  call(ha::kLoadInterstital, false);
  EXPECT_TRUE(queuedText("GLENMARROW DASH"));
  // Lets the first ad run out, so that the text found next belongs to the second call.
  frame(LocalHost::kInterstitialSeconds + 0.1);
  call(ha::kLoadInterstital, true);
  EXPECT_TRUE(queuedText("RUN FURTHER"));
}

TEST_F(DesktopHost, BannerSplashShareAndExit) {
  call(ha::kSetAdLayout, 1, 0);
  // The argument says whether to hide, so false shows the banner.
  call(ha::kHideAds, false);
  EXPECT_TRUE(host.bannerShown());
  EXPECT_TRUE(host.bannerAtTop());
  call(ha::kHideAds, true);
  EXPECT_FALSE(host.bannerShown());

  EXPECT_TRUE(host.splashShown());
  call(ha::kHideSplashView);
  EXPECT_FALSE(host.splashShown());

  EXPECT_EQ(call<std::string>(ha::kShareOption, "share me"), "");
  EXPECT_EQ(clipboard, "share me");
  EXPECT_TRUE(queuedText("Copied to the clipboard"));

  // Leaves a change pending, without which the check after the exit would pass even if nothing
  // were saved.
  store.setInt("Unsaved", 1);
  call(ha::kExitActivity);
  EXPECT_TRUE(device.quitRequested());
  EXPECT_FALSE(store.hasUnsavedChanges()) << "exit saves first";
}

// A network's full-screen ad is an activity above the game's: the host's
// banner, a view of the game's activity, does not draw over it.
TEST_F(DesktopHost, TheBannerHidesUnderANetworksFullScreenAd) {
  World world;
  auto* screen = world.createObject("Engine")->addComponent<AdNetworkScreen>();
  NetworkAdWatch watch;
  call(ha::kHideAds, false);
  EXPECT_FALSE(watch.fullScreenUp(world));
  EXPECT_TRUE(queuedText("get the new costumes", watch.fullScreenUp(world)));

  ASSERT_TRUE(screen->simulation().showFullScreen("StartApp", AdFormat::Interstitial, false, {}));
  EXPECT_TRUE(watch.fullScreenUp(world));
  EXPECT_FALSE(queuedText("get the new costumes", watch.fullScreenUp(world)));

  // The banner is not asked for again after this; its text returns because the watch reports the
  // screen as free.
  screen->simulation().closeFullScreen();
  EXPECT_TRUE(queuedText("get the new costumes", watch.fullScreenUp(world)));
  EXPECT_TRUE(host.bannerShown()) << "hidden under the ad, not taken down";
}

}  // namespace
}  // namespace gm
