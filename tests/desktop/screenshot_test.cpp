// Pictures from the window build (`glenmarrow --screenshot`) under Xvfb: the
// renderer's fixture scene shows what it holds, the same moment gives the same
// picture, the window size is honoured, and the game's own content draws: its
// menu, a run started by a tap, a lane change by a swipe.
#include <gtest/gtest.h>

#include "tests/desktop/game_screenshot.h"
#include "tests/desktop/xvfb_display.h"

namespace gm {
namespace {

using testing::PixelBox;
using testing::Screenshot;
using testing::ScreenshotRequest;
using testing::takeScreenshot;

const std::string kFixture = std::string(GM_SOURCE_DIR) + "/tests/desktop/fixtures/scene";

TEST(Screenshots, FixtureSceneShowsMeshesFogTextAndTheInterface) {
  GM_REQUIRE_XVFB();
  ScreenshotRequest r;
  r.contentDir = kFixture;
  Screenshot s = takeScreenshot(r);
  ASSERT_TRUE(s.ok()) << s.output;
  ASSERT_EQ(s.image.width, 540);
  ASSERT_EQ(s.image.height, 960);
  EXPECT_GT(s.distinctColours(), 200u);
  // The interface bar across the top, with its dark score text inside.
  EXPECT_GT(s.fractionNear({0, 0, 540, 80}, 0xf2c230ff, 12), 0.6);
  EXPECT_GT(s.fractionNear({100, 20, 340, 40}, 0x202020ff, 30), 0.1);
  // Sky in the fog colour above the horizon, grass below it.
  EXPECT_GT(s.fractionNear({0, 100, 90, 150}, 0xbfd1e5ff, 12), 0.9);
  EXPECT_GT(s.fractionNear({0, 800, 540, 160}, 0x5a9a44ff, 50), 0.9);
  // The red box left of the middle, the blue cylinder right of it, the sign in white.
  EXPECT_GT(s.fractionNear({0, 380, 100, 120}, 0xd23a2aff, 60), 0.5);
  EXPECT_GT(s.fractionNear({400, 280, 80, 140}, 0x3a62d8ff, 70), 0.5);
  EXPECT_GT(s.fractionNear({130, 150, 280, 90}, 0xffffffff, 20), 0.1);
  // The far tower shows through fog: much lighter than its own near-black.
  uint32_t tower = s.average({250, 195, 36, 60});
  EXPECT_GT(tower >> 24, 0x60u);
  // The box on layer 5 is outside the main camera's culling mask.
  EXPECT_EQ(s.fractionNear({0, 0, 540, 960}, 0xff00ffff, 40), 0.0);
}

TEST(Screenshots, TheSameMomentGivesTheSamePicture) {
  GM_REQUIRE_XVFB();
  ScreenshotRequest r;
  r.contentDir = kFixture;
  r.at = 0.5;
  Screenshot a = takeScreenshot(r), b = takeScreenshot(r);
  ASSERT_TRUE(a.ok()) << a.output;
  ASSERT_TRUE(b.ok()) << b.output;
  EXPECT_TRUE(a.image.pixels == b.image.pixels);
}

TEST(Screenshots, TheWindowSizeIsThePictureSize) {
  GM_REQUIRE_XVFB();
  ScreenshotRequest r;
  r.contentDir = kFixture;
  r.width = 300;
  r.height = 400;
  r.at = 0;
  Screenshot s = takeScreenshot(r);
  ASSERT_TRUE(s.ok()) << s.output;
  EXPECT_EQ(s.image.width, 300);
  EXPECT_EQ(s.image.height, 400);
  // The interface camera keeps its bar at the top whatever the shape.
  EXPECT_GT(s.fractionNear({0, 0, 300, 20}, 0xf2c230ff, 12), 0.6);
}

TEST(Screenshots, TheGameSceneDraws) {
  GM_REQUIRE_XVFB();
  ScreenshotRequest r;
  r.scene = 1;  // the game scene: its menu over the track
  r.at = 1;
  Screenshot s = takeScreenshot(r);
  ASSERT_TRUE(s.ok()) << s.output;
  EXPECT_EQ(s.image.width, 540);
  EXPECT_EQ(s.image.height, 960);
  EXPECT_GT(s.distinctColours(), 8u) << "a blank picture";
  EXPECT_LT(s.fractionNear({0, 0, 540, 960}, s.image.pixel(270, 480), 2), 0.9) << "one colour nearly everywhere";
}

// The game scene from a seeded start; the play button is found where the
// content puts it.
ScreenshotRequest gameRun() {
  ScreenshotRequest r;
  r.scene = 1;
  r.at = 3;
  r.seed = 7;
  return r;
}

// Where the road (of that colour) begins from the left along a row.
int roadStart(const Screenshot& s, int row, uint32_t road) {
  for (int x = 0; x < s.image.width; ++x)
    if (testing::colourDistance(s.image.pixel(x, row), road) < 12) return x;
  return s.image.width;
}

TEST(Screenshots, TappingPlayStartsARunAndASwipeChangesLane) {
  GM_REQUIRE_XVFB();
  std::optional<Vec2> play =
      testing::screenPosition(gameRun(), 1.0, "MenuGroup/MainMenu/Buttons/Button_TapToPlay", "HUDMainGroup/HUDCamera");
  ASSERT_TRUE(play) << "no play button on screen at 1 s";
  ScreenshotRequest menuOnly = gameRun(), run = gameRun(), swipe = gameRun();
  run.input = testing::tapAt(1.0, *play);
  swipe.input = *run.input + "2.0 swipe 400 300 140 300 6\n";
  Screenshot menu = takeScreenshot(menuOnly), running = takeScreenshot(run), swiped = takeScreenshot(swipe);
  ASSERT_TRUE(menu.ok()) << menu.output;
  ASSERT_TRUE(running.ok()) << running.output;
  ASSERT_TRUE(swiped.ok()) << swiped.output;
  // The button's own colour around the tapped spot: there on the menu, gone in the run.
  const int bx = int(play->x), by = 960 - int(play->y);
  const PixelBox button{bx - 60, by - 30, 120, 10};  // above the label's text
  const uint32_t buttonColour = menu.average(button) | 0xff;
  EXPECT_GT(menu.fractionNear(button, buttonColour, 12), 0.9);
  // The menu shows its text: the white label "TAP TO PLAY" across the button's middle.
  const PixelBox label{bx - 110, by - 10, 220, 20};
  EXPECT_GT(menu.fractionNear(label, 0xffffffff, 40), 0.08) << "no label on the play button";
  EXPECT_LT(menu.fractionNear(label, 0xffffffff, 40), 0.7) << "a white block, not text";
  EXPECT_LT(running.fractionNear(button, buttonColour, 12), 0.2) << "the menu is still up";
  // Moving a lane to the left, the camera follows: the road's left edge moves right on screen.
  // A row between the character and the horizon, where the road is wide.
  const int row = 420;
  const uint32_t road = running.image.pixel(300, row);
  int before = roadStart(running, row, road), after = roadStart(swiped, row, road);
  EXPECT_LT(before, 200);
  EXPECT_GT(after, before + 30) << "road starts at x " << before << " without the swipe, " << after << " with it";
}

TEST(Screenshots, BadInputScriptsAreReported) {
  GM_REQUIRE_XVFB();
  ScreenshotRequest r;
  r.contentDir = kFixture;
  r.input = "0.5 tap 10 10\n1.0 wiggle 3\n";
  Screenshot s = takeScreenshot(r);
  EXPECT_EQ(s.exitCode, 2);
  EXPECT_NE(s.output.find("input.txt"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("2"), std::string::npos) << s.output;
}

}  // namespace
}  // namespace gm
