// Pictures of the ads in the window build, against the live reference
// server: the banner strip in a run, the interstitial after a game over, the
// loading prompt, the rewarded video and the reward panel.
#include <gtest/gtest.h>

#include "tests/desktop/game_screenshot.h"
#include "tests/game/ad_fixture.h"

namespace gm::testing {
namespace {

constexpr uint32_t kCreative = 0xf29e29ff;    // the simulated networks' ad picture
constexpr uint32_t kPromptPanel = 0x16212eff;
constexpr uint32_t kClaimButton = 0x4cd964ff;

// From the start: the consent prompt's ACCEPT (its place on a 540 x 960 window), then `more`.
ScreenshotRequest fromTheStart(const std::string& server, double at, const std::string& more) {
  ScreenshotRequest r;
  r.scene = 0;
  r.at = at;
  r.seed = 1;
  r.extraArgs = {"--set", "adServer=" + server};
  r.input = "0.5 tap 270 170\n" + more;
  return r;
}

std::string videoButtonTap(const std::string& server) {
  ScreenshotRequest probe = fromTheStart(server, 2, "");
  auto p = widgetButtonPosition(probe, 1.5, "Engine/AdPrompts/Camera/Corner/VideoButton");
  EXPECT_TRUE(p.has_value());
  return p ? tapAt(2.0, *p) : "";
}

TEST(AdScreenshots, TheRewardedVideoItsLoadingPromptAndTheRewardPanel) {
  test::LiveAdServer server(test::answers("5", "1#5~1", "1"));
  const std::string tap = videoButtonTap(server.base());

  Screenshot loading = takeScreenshot(fromTheStart(server.base(), 2.3, tap));
  ASSERT_TRUE(loading.ok()) << loading.output;
  EXPECT_GT(loading.fractionNear({75, 380, 390, 30}, kPromptPanel, 12), 0.8);

  Screenshot video = takeScreenshot(fromTheStart(server.base(), 4, tap));
  ASSERT_TRUE(video.ok()) << video.output;
  EXPECT_GT(video.fractionNear({100, 320, 340, 320}, kCreative, 30), 0.8);
  EXPECT_GT(video.fractionNear({56, 746, 30, 18}, 0x4cd964ff, 40), 0.8);  // the progress bar has begun

  Screenshot panel = takeScreenshot(fromTheStart(server.base(), 9.5, tap));
  ASSERT_TRUE(panel.ok()) << panel.output;
  EXPECT_LT(panel.fractionNear({100, 320, 340, 320}, kCreative, 30), 0.05);  // the video is gone
  EXPECT_GT(panel.fractionNear({190, 550, 160, 50}, kClaimButton, 30), 0.6);
}

TEST(AdScreenshots, TheBannerStripInARunAndTheInterstitialAfterTheGameOver) {
  test::LiveAdServer server(test::answers("5", "1#5~1", "1"));
  ScreenshotRequest base = fromTheStart(server.base(), 2, "");
  auto play = screenPosition(base, 1.5, "MenuGroup/MainMenu/Buttons/Button_TapToPlay", "HUDMainGroup/HUDCamera");
  ASSERT_TRUE(play.has_value());
  const std::string tap = tapAt(2.0, *play);

  Screenshot run = takeScreenshot(fromTheStart(server.base(), 6, tap));
  ASSERT_TRUE(run.ok()) << run.output;
  // The host's native banner across the bottom edge while the main menu is closed.
  uint32_t strip = run.average({0, 900, 540, 50});
  Screenshot menu = takeScreenshot(fromTheStart(server.base(), 1.9, ""));
  ASSERT_TRUE(menu.ok()) << menu.output;
  EXPECT_GT(colourDistance(strip, menu.average({0, 900, 540, 50})), 40) << "no banner strip in the run";

  // No input after play: the runner meets an obstacle, the game-over menu asks for an interstitial.
  Screenshot over = takeScreenshot(fromTheStart(server.base(), 30, tap));
  ASSERT_TRUE(over.ok()) << over.output;
  EXPECT_GT(over.fractionNear({100, 320, 340, 320}, kCreative, 30), 0.8);
}

}  // namespace
}  // namespace gm::testing
