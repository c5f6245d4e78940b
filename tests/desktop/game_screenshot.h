// Picture tests of the window build: run `glenmarrow --screenshot` on the
// private Xvfb display and look at the pixels. A new picture test is a
// ScreenshotRequest (content, time, optional input script) and a few checks:
//
//   ScreenshotRequest r;
//   r.scene = 1;
//   r.at = 4;
//   Vec2 play = *screenPosition(r, 1.0, "MenuGroup/MainMenu/Buttons/Button_TapToPlay", "HUDMainGroup/HUDCamera");
//   r.input = tapAt(1.0, play) + "3.0 swipe 400 300 140 300 6\n";   // pixels from the bottom-left
//   Screenshot s = takeScreenshot(r);
//   ASSERT_TRUE(s.ok()) << s.output;
//   EXPECT_GT(s.fractionNear({0, 0, 540, 100}, 0xf2c230ff, 40), 0.5);
//
// screenPosition plays the same run headless, so tests follow the content's
// layout instead of hard-coding where a button happens to be today.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "render/image_file.h"

namespace gm::testing {

struct ScreenshotRequest {
  std::string contentDir;  // empty: the game's own content
  int scene = 0;
  int width = 540, height = 960;
  double at = 1;                     // seconds of the 1/60 s frame clock
  std::optional<std::string> input;  // an input script's text (engine/input/input_script.h)
  std::optional<uint32_t> seed;      // a fixed random seed: the run replays exactly
  std::vector<std::string> extraArgs;
  std::string dataDir;  // empty: a fresh folder for this run only
};

struct PixelBox {
  int x, y, width, height;  // from the top-left, as the picture is stored
};

struct Screenshot {
  int exitCode = -1;
  std::string output;  // the program's standard output and error
  RgbaImage image;
  bool ok() const { return exitCode == 0 && image.width > 0; }

  size_t distinctColours() const;
  // Share of the box's pixels within `tolerance` (per channel) of 0xRRGGBBAA.
  double fractionNear(PixelBox box, uint32_t rgba, int tolerance) const;
  // Mean colour of the box as 0xRRGGBB00.
  uint32_t average(PixelBox box) const;
};

// Runs the window build in a fresh data folder; the picture is empty when
// the run failed (see exitCode and output).
Screenshot takeScreenshot(const ScreenshotRequest& request);

// Where an object's origin is on the screen at `time` of the request's run
// (its content, scene, seed, size and input, played headless on the same
// 1/60 s clock), seen through the camera at `cameraPath`: input pixels from
// the bottom-left. Empty when the object or camera is missing or out of view.
std::optional<Vec2> screenPosition(const ScreenshotRequest& run, double time, const std::string& objectPath,
                                   const std::string& cameraPath);
// The centre of a widget button at `time` of the request's run, in the same
// input pixels; empty when it is missing or hidden.
std::optional<Vec2> widgetButtonPosition(const ScreenshotRequest& run, double time, const std::string& buttonPath);
// An input script line tapping there.
std::string tapAt(double time, Vec2 pixel);

// Per channel difference of two 0xRRGGBBAA colours, the largest.
int colourDistance(uint32_t a, uint32_t b);

}  // namespace gm::testing
