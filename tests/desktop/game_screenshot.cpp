/*
 * Runs the game as a child process on a virtual display, reads back the PNG it wrote, and measures
 * that picture's colours. A second path plays the same request in-process without a window, to
 * find out where an object or button will be at a given time. A test usually takes a position from
 * that path, turns it into a script line and puts it in the request before taking the picture. The
 * two paths share no state beyond the request, so they agree only while both apply its content,
 * seed, input, size and scene alike.
 */
#include "tests/desktop/game_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "engine/ui/camera.h"
#include "engine/ui/widget_input.h"
#include "platform/headless/runtime.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/xvfb_display.h"

namespace gm::testing {

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, which afterwards
    // holds the real folder name.
    std::string t = (fs::temp_directory_path() / "gm-shot-XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing a filesystem error out of
    // the destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Index 0 is red, 1 green, 2 blue and 3 alpha: for 0xf2c230ff, index 1 shifts by 16 and gives
// 0xc2.
int channel(uint32_t c, int i) { return int((c >> (24 - 8 * i)) & 0xFF); }

}  // namespace

int colourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  // Alpha is left out, so colours that differ only in opacity have distance 0.
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(channel(a, i) - channel(b, i)));
  return d;
}

size_t Screenshot::distinctColours() const {
  std::set<uint32_t> seen;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) seen.insert(image.pixel(x, y));
  return seen.size();
}

double Screenshot::fractionNear(PixelBox b, uint32_t rgba, int tolerance) const {
  size_t near = 0, all = 0;
  // The box is clipped to the picture and only the pixels inside count: x = -10 with width 30
  // covers columns 0 to 19.
  for (int y = std::max(0, b.y); y < std::min(image.height, b.y + b.height); ++y)
    for (int x = std::max(0, b.x); x < std::min(image.width, b.x + b.width); ++x) {
      ++all;
      if (colourDistance(image.pixel(x, y), rgba) <= tolerance) ++near;
    }
  return all ? double(near) / double(all) : 0;
}

uint32_t Screenshot::average(PixelBox b) const {
  double sum[3] = {0, 0, 0};
  size_t all = 0;
  for (int y = std::max(0, b.y); y < std::min(image.height, b.y + b.height); ++y)
    for (int x = std::max(0, b.x); x < std::min(image.width, b.x + b.width); ++x) {
      for (int i = 0; i < 3; ++i) sum[i] += channel(image.pixel(x, y), i);
      ++all;
    }
  // A box wholly outside the picture gives 0, the same value as a black average.
  if (!all) return 0;
  uint32_t out = 0;
  // Adding 0.5 rounds to nearest, so a mean of 127.5 becomes 128. The largest mean, 255, still
  // truncates to 255 and cannot spill into the next channel.
  for (int i = 0; i < 3; ++i) out |= uint32_t(sum[i] / double(all) + 0.5) << (24 - 8 * i);
  return out;
}

Screenshot takeScreenshot(const ScreenshotRequest& r) {
  Screenshot shot;
  XvfbDisplay& display = XvfbDisplay::shared();
  if (!display.available()) {
    shot.output = display.why();
    return shot;
  }
  // Must outlive both the child run and readPng, since its destructor deletes the picture along
  // with the folder.
  TempDir tmp;
  fs::path png = tmp.path / "shot.png";
  // With the log: it is what a failing check shows.
  const std::string data = r.dataDir.empty() ? (tmp.path / "data").string() : r.dataDir;
  std::vector<std::string> args{GM_GLENMARROW_BIN, "--mute", "--data-dir", data,
                                "--size", std::to_string(r.width) + "x" + std::to_string(r.height), "--scene",
                                std::to_string(r.scene), "--screenshot", png.string(), "--at", std::to_string(r.at)};
  if (!r.contentDir.empty()) args.insert(args.end(), {"--content", r.contentDir});
  // Tests whether a seed is present, not its value, so seed 0 is passed on too.
  if (r.seed) args.insert(args.end(), {"--seed", std::to_string(*r.seed)});
  if (r.input) {
    fs::path script = tmp.path / "input.txt";
    // The temporary stream closes at the end of this statement, so the script is flushed to disk
    // before the child starts.
    std::ofstream(script) << *r.input;
    args.insert(args.end(), {"--input", script.string()});
  }
  args.insert(args.end(), r.extraArgs.begin(), r.extraArgs.end());

  // Leak reports of the graphics drivers are not the program's (see sanitizer_options.cpp).
  std::vector<std::string> env = testing::environmentWithout(
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "GLENMARROW_FONTS=", "ASAN_OPTIONS="});
  env.insert(env.end(), {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11",
                         "GLENMARROW_FONTS=" + std::string(GM_FONT_DIR), "ASAN_OPTIONS=detect_leaks=0"});
  ChildResult child = runChild(args, env);
  shot.exitCode = child.exitCode;
  shot.output = std::move(child.output);
  if (shot.exitCode == 0) {
    try {
      shot.image = readPng(png);
    } catch (const std::exception& e) {
      shot.output += std::string("\n") + e.what();
      // A clean exit with an unreadable picture is turned into a failure, with the reason added to
      // the output.
      shot.exitCode = -1;
    }
  }
  return shot;
}

namespace {
// Plays the request's run headless on the window build's clock up to `time`,
// then asks `where` about the world.
std::optional<Vec2> playHeadlessUntil(const ScreenshotRequest& r, double time,
                                      const std::function<std::optional<Vec2>(World&)>& where) {
  RuntimeOptions o;
  if (!r.contentDir.empty()) o.contentDir = r.contentDir;
  Runtime rt(o);
  if (r.input) rt.inputScript() = InputScript::parse(*r.input, "input.txt");
  World& w = rt.world();
  if (r.seed) w.random().setFixedSeed(*r.seed);
  rt.feedInput = [&](Input& in) { in.setScreen(r.width, r.height); };
  // Script, seed and screen size are set up before the scene starts. The loop then runs each frame
  // that ends by `time`: 1.0 gives 60 frames and 0 gives none. The 1e-9 keeps rounding from
  // dropping a frame that ends exactly on `time`.
  rt.start(r.scene);
  // The same frames the window build runs before its clock reaches `time`.
  for (int frame = 0; (frame + 1) / 60.0 < time + 1e-9; ++frame) rt.frame(1.0 / 60);
  return where(w);
}
}  // namespace

std::optional<Vec2> screenPosition(const ScreenshotRequest& r, double time, const std::string& objectPath,
                                   const std::string& cameraPath) {
  return playHeadlessUntil(r, time, [&](World& w) -> std::optional<Vec2> {
    GameObject* object = w.find(objectPath);
    GameObject* cameraObject = w.find(cameraPath);
    Camera* camera = cameraObject ? cameraObject->getComponent<Camera>() : nullptr;
    if (!object || !camera) return std::nullopt;
    Vec3 p = camera->worldToScreenPoint(object->transform().position());
    // A z of zero or less is not in front of the camera. The upper bounds are exclusive: at width
    // 540, x may be 0 up to just under 540.
    if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x >= float(r.width) || p.y >= float(r.height)) return std::nullopt;
    return Vec2{p.x, p.y};
  });
}

std::optional<Vec2> widgetButtonPosition(const ScreenshotRequest& r, double time, const std::string& buttonPath) {
  return playHeadlessUntil(r, time, [&](World& w) -> std::optional<Vec2> {
    GameObject* object = w.find(buttonPath);
    UIButton* button = object ? object->getComponent<UIButton>() : nullptr;
    // A button under an inactive parent counts as hidden, even if it is active itself.
    if (!button || !object->activeInHierarchy()) return std::nullopt;
    return button->screenCentre(r.width, r.height);
  });
}

std::string tapAt(double time, Vec2 pixel) {
  // The closing newline lets further script lines be appended directly. For time 1 and pixel (270,
  // 480) the line is "1.000000 tap 270.000000 480.000000".
  return std::to_string(time) + " tap " + std::to_string(pixel.x) + " " + std::to_string(pixel.y) + "\n";
}

}  // namespace gm::testing
