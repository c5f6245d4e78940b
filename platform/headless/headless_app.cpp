// The command line of `glenmarrow`: the headless front end (virtual clock,
// exactly 1/60 s a frame, log to standard output) and the switch to the
// window front end.
#include "platform/headless/headless_app.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/content/content_error.h"
#include "engine/core/log.h"
#include "platform/desktop/desktop_app.h"
#include "platform/headless/autoplay.h"
#include "platform/headless/runtime.h"
#include "platform/native/sqlite_store.h"

namespace gm {

namespace {

constexpr const char* kUsage =
    "usage: glenmarrow [--headless] [--scene N] [--seconds S] [--input FILE] [--demo] [--autoplay [--runs N]] [--seed N]\n"
    "                  [--data-dir DIR] [--content DIR] [--set KEY=VALUE]... [--wav FILE] [--quiet]\n"
    "                  [--size WxH] [--mute] [--screenshot PATH [--at SECONDS]]\n"
    "  --headless       run without a window on the virtual clock (1/60 s a frame)\n"
    "  --scene N        start with scene N of the build list (default 0)\n"
    "  --seconds S      stop after S seconds of game time (default 10; 60 for --demo)\n"
    "  --input FILE     play a scripted input file (see engine/input/input_script.h)\n"
    "  --demo           the headless demonstration run (the autoplay bot)\n"
    "  --autoplay       let the bot play from the start scene, as a player; a JSON summary per run\n"
    "  --runs N         with --autoplay: N runs in a row, PLAY AGAIN after each (--seconds covers all)\n"
    "  --seed N         fix the random seed (a run then replays exactly)\n"
    "  --data-dir DIR   keep the saved game in DIR (default $XDG_DATA_HOME/glenmarrow)\n"
    "  --content DIR    read content from DIR\n"
    "  --set KEY=VALUE  override a setting of content/settings.json\n"
    "  --wav FILE       write the game's sound to a WAV file (headless)\n"
    "  --quiet          do not print the log\n"
    "  --size WxH       window size in points (default 540x960)\n"
    "  --mute           no sound device (the window front end)\n"
    "  --screenshot P   write the frame shown at --at seconds (default 0) to the PNG P and exit;\n"
    "                   the clock then steps exactly 1/60 s a frame, as headless\n";

struct Args {
  int runs = 1;
  bool headless = false, demo = false, quiet = false, autoplay = false, mute = false, secondsGiven = false;
  std::optional<uint32_t> seed;
  int scene = 0;
  double seconds = 10, at = 0;
  int width = 540, height = 960;
  std::optional<std::string> input, dataDir, contentDir, wav, screenshot;
  std::vector<std::string> overrides;
};

[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "glenmarrow: %s\n%s", what.c_str(), kUsage);
  std::exit(2);
}

double number(const char* flag, const char* text) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || *end || end == text) usageError(std::string(flag) + " expects a number, got \"" + text + "\"");
  return v;
}

Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string f = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usageError(f + " needs a value");
      return argv[++i];
    };
    if (f == "--headless") a.headless = true;
    else if (f == "--demo") a.demo = true;
    else if (f == "--autoplay") a.autoplay = true;
    else if (f == "--runs") {
      double r = number("--runs", value());
      if (r < 1 || r > 10000 || r != int(r)) usageError("--runs expects a whole number from 1 to 10000");
      a.runs = int(r);
    }
    else if (f == "--seed") {
      double s = number("--seed", value());
      if (s < 0 || s > 4294967295.0 || s != double(uint32_t(s))) usageError("--seed expects a whole number from 0 to 4294967295");
      a.seed = uint32_t(s);
    }
    else if (f == "--quiet") a.quiet = true;
    else if (f == "--scene") {
      double s = number("--scene", value());
      if (s < 0 || s != int(s)) usageError("--scene expects a scene number");
      a.scene = int(s);
    } else if (f == "--seconds") {
      a.seconds = number("--seconds", value());
      if (a.seconds < 0) usageError("--seconds expects a positive number");
      a.secondsGiven = true;
    } else if (f == "--input") a.input = value();
    else if (f == "--mute") a.mute = true;
    else if (f == "--screenshot") a.screenshot = value();
    else if (f == "--at") {
      a.at = number("--at", value());
      if (a.at < 0) usageError("--at expects a time of 0 seconds or more");
    } else if (f == "--size") {
      std::string v = value();
      int w = 0, h = 0;
      char x = 0, rest = 0;
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1 || w > 16384 ||
          h > 16384)
        usageError("--size expects WIDTHxHEIGHT, e.g. 540x960, got \"" + v + "\"");
      a.width = w;
      a.height = h;
    }
    else if (f == "--data-dir") a.dataDir = value();
    else if (f == "--content") a.contentDir = value();
    else if (f == "--set") a.overrides.push_back(value());
    else if (f == "--wav") a.wav = value();
    else if (f == "--help" || f == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else usageError("unknown flag \"" + f + "\"");
  }
  return a;
}

int runHeadless(const Args& a) {
  RuntimeOptions o;
  if (a.contentDir) o.contentDir = *a.contentDir;
  o.dataDir = a.dataDir ? std::filesystem::path(*a.dataDir) : defaultDataDir();
  o.realNetwork = true;
  o.realDevice = true;
  o.settingOverrides = a.overrides;
  std::unique_ptr<Runtime> rt;
  try {
    rt = std::make_unique<Runtime>(o);
  } catch (const ContentError& e) {
    std::fprintf(stderr, "glenmarrow: bad content: %s\n", e.what());
    return 1;
  } catch (const std::invalid_argument& e) {
    usageError(e.what());
  }
  if (a.input) {
    std::ifstream in(*a.input);
    if (!in) usageError("--input " + *a.input + ": cannot be read");
    std::stringstream s;
    s << in.rdbuf();
    try {
      rt->inputScript() = InputScript::parse(s.str(), *a.input);
    } catch (const std::invalid_argument& e) {
      usageError(e.what());
    }
  }
  if (a.scene >= int(rt->world().buildList().size())) usageError("--scene " + std::to_string(a.scene) + ": no such scene");
  if (a.wav) rt->audio().setRecording(true);
  World& w = rt->world();
  if (a.seed) w.random().setFixedSeed(*a.seed);
  if (a.autoplay || a.demo) {
    AutoplayOptions ao;
    // The demonstration shows a whole minute of play unless told otherwise.
    ao.seconds = a.demo && !a.secondsGiven ? 60 : a.seconds;
    ao.seed = a.seed.value_or(1);
    ao.runs = a.runs;
    w.random().setFixedSeed(ao.seed);
    return runAutoplay(*rt, ao);
  }
  rt->start(a.scene);
  const int frames = int(a.seconds * 60 + 0.5);
  for (int i = 0; i < frames; ++i) {
    rt->frame(1.0 / 60);
    if (rt->device().quitRequested()) break;
  }
  std::printf("headless: %d frames, %.2f s of game time, scene \"%s\", %zu objects\n", rt->framesRun(),
              double(w.time().time()), w.activeSceneName().c_str(), w.objectCount());
  if (a.wav) {
    rt->audio().writeWav(*a.wav);
    std::printf("headless: sound written to %s\n", a.wav->c_str());
  }
  return 0;
}

}  // namespace

int runApp(int argc, char** argv) {
  Args a = parse(argc, argv);
  Log::setSink(nullptr);
  if (a.quiet) {
    Log::setEcho(false);
  } else {
    Log::setSink([](LogLevel level, std::string_view line) {
      const char* tag = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
      std::printf("%s%.*s\n", tag, int(line.size()), line.data());
    });
  }
  if (!a.headless && !a.demo && !a.autoplay) {
    DesktopOptions d;
    if (a.contentDir) d.contentDir = *a.contentDir;
    d.dataDir = a.dataDir ? std::filesystem::path(*a.dataDir) : defaultDataDir();
    d.overrides = a.overrides;
    d.scene = a.scene;
    d.seed = a.seed;
    d.inputFile = a.input;
    if (a.secondsGiven) d.seconds = a.seconds;
    if (a.screenshot) d.screenshot = *a.screenshot;
    d.screenshotAt = a.at;
    d.mute = a.mute;
    d.width = a.width;
    d.height = a.height;
    int status = runDesktop(d);
    if (status != kNoWindow) return status;
    if (a.screenshot) return 1;  // a picture needs a window
    std::printf("glenmarrow: no window can be opened; running headless\n");
  }
  if (a.demo) std::printf("glenmarrow: headless demonstration run\n");
  return runHeadless(a);
}

}  // namespace gm
