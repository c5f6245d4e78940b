// The window front end of `glenmarrow`: an SDL2 window with the GL renderer,
// the SDL audio device fed by the mixer, mouse and keys as phone input, and
// the real clock (or, for screenshots, the headless 1/60 s clock so a picture
// at a given time is the same picture every run).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gm {

// One step of the main thread's way to the first frame, in seconds.
struct StartUpStep {
  const char* name;
  double seconds;
};

struct DesktopOptions {
  std::optional<std::filesystem::path> contentDir;
  std::filesystem::path dataDir;
  std::vector<std::string> overrides;  // "key=value" settings
  int scene = 0;
  std::optional<uint32_t> seed;           // a fixed random seed: a run replays exactly
  std::optional<std::string> inputFile;  // scripted input, as headless
  std::optional<double> seconds;         // quit after this much of the front end's clock
  std::optional<std::filesystem::path> screenshot;
  double screenshotAt = 0;  // seconds of the front end's clock
  bool mute = false;
  int width = 540, height = 960;  // window points
  // Called once the first frame is handed to the window (the start-up
  // benchmark stops its clock there), with what the main thread spent on
  // each step of the start.
  std::function<void(const std::vector<StartUpStep>&)> afterFirstFrame;
  // Called after every presented frame with the wall time since the one
  // before (the first: since the frame loop began).
  std::function<void(double seconds)> afterFrame;
};

// Returned by runDesktop when no window can be opened (no display, no GL 3.3
// core), so the caller can fall back to running headless.
inline constexpr int kNoWindow = -1;

// Runs until the window closes, the game quits, --seconds pass or the
// screenshot is written. Returns the process exit status or kNoWindow.
int runDesktop(const DesktopOptions& options);

}  // namespace gm
