// What a new player sees: the default start with an empty data folder shows
// the consent prompt; ACCEPT leads to the main menu; a second start with the
// same folder goes straight to the main menu. Also the exit prompt.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/desktop/game_screenshot.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using testing::Screenshot;
using testing::ScreenshotRequest;
using testing::takeScreenshot;

constexpr uint32_t kAcceptGreen = 0x2ea65cff, kTitleYellow = 0xffd94cff, kPlayGreen = 0x3fa34dff;

struct DataFolder {
  fs::path path = fs::temp_directory_path() / ("gm-start-" + std::to_string(::getpid()));
  DataFolder() { fs::remove_all(path); }
  ~DataFolder() { fs::remove_all(path); }
};

ScreenshotRequest defaultStart(const DataFolder& data, double at) {
  ScreenshotRequest r;  // scene 0, the game's own content, no flags but the picture's
  r.at = at;
  r.dataDir = data.path.string();
  return r;
}

bool showsConsent(const Screenshot& s) {
  return s.fractionNear({120, 765, 300, 50}, kAcceptGreen, 24) > 0.5 && s.fractionNear({90, 160, 360, 70}, kTitleYellow, 40) > 0.04;
}
bool showsMainMenu(const Screenshot& s) { return s.fractionNear({90, 225, 360, 60}, kPlayGreen, 24) > 0.5; }

TEST(StartScreenshots, ConsentFirstThenTheMainMenuAndStraightToItNextTime) {
  GM_REQUIRE_XVFB();
  DataFolder data;
  Screenshot consent = takeScreenshot(defaultStart(data, 1.5));
  ASSERT_TRUE(consent.ok()) << consent.output;
  EXPECT_TRUE(showsConsent(consent)) << "the consent prompt within a second and a half";
  EXPECT_FALSE(showsMainMenu(consent));

  // ACCEPT (bottom-left pixels: centre of the button at 82% of the height from the top).
  ScreenshotRequest accept = defaultStart(data, 3);
  accept.input = "1.5 tap 270 170\n";
  Screenshot menu = takeScreenshot(accept);
  ASSERT_TRUE(menu.ok()) << menu.output;
  EXPECT_TRUE(showsMainMenu(menu));
  EXPECT_FALSE(showsConsent(menu));

  Screenshot again = takeScreenshot(defaultStart(data, 1.5));
  ASSERT_TRUE(again.ok()) << again.output;
  EXPECT_TRUE(showsMainMenu(again)) << "the second start skips the prompt";
}

// The first frame leaves out the world and the GUI under the splash view; a
// later frame under the same still splash draws them, and shows the same.
TEST(StartScreenshots, TheFirstFrameIsTheSplashAsLaterOnesUnderItAre) {
  GM_REQUIRE_XVFB();
  DataFolder data;
  Screenshot first = takeScreenshot(defaultStart(data, 0));
  ASSERT_TRUE(first.ok()) << first.output;
  Screenshot later = takeScreenshot(defaultStart(data, 0.5));
  ASSERT_TRUE(later.ok()) << later.output;
  EXPECT_GT(first.fractionNear({90, 400, 360, 80}, kTitleYellow, 60), 0.03) << "the splash's title";
  EXPECT_GT(first.distinctColours(), 20u);
  EXPECT_TRUE(first.image.pixels == later.image.pixels);
}

TEST(StartScreenshots, TheBackKeyOnTheMainMenuShowsTheExitPrompt) {
  GM_REQUIRE_XVFB();
  DataFolder data;
  ScreenshotRequest r = defaultStart(data, 3.5);
  r.input = "1.5 tap 270 170\n3.0 key escape\n";
  Screenshot s = takeScreenshot(r);
  ASSERT_TRUE(s.ok()) << s.output;
  EXPECT_FALSE(showsMainMenu(s));
  // EXIT (red) on the left and BACK (green) on the right, at 500 / 800 of the height.
  EXPECT_GT(s.fractionNear({20, 610, 140, 50}, 0xc0392bff, 50), 0.5);
  EXPECT_GT(s.fractionNear({370, 610, 140, 50}, 0x27ae60ff, 50), 0.5);
}

}  // namespace
}  // namespace gm
