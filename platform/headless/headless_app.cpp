// The command line of `glenmarrow`: the headless front end (virtual clock,
// exactly 1/60 s a frame, log to standard output) and the switch to the
// window front end.
#include "platform/headless/headless_app.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Goes to stderr after a usage error and to stdout for --help. The defaults quoted here are
// written again in Args and runHeadless (10 and 60 seconds, 540x960), so change both together.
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

// The parsed command line, with the defaults for flags not given. secondsGiven tells an explicit
// "--seconds 10" from the default 10, which the demo and the window front end treat differently.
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

// Exits with status 2, while bad content and a failed sound file give 1. std::exit does not unwind
// the stack, so a runtime already built in runHeadless is not destroyed on this path.
[[noreturn]] void usageError(const std::string& what) {
  std::fprintf(stderr, "glenmarrow: %s\n%s", what.c_str(), kUsage);
  std::exit(2);
}

// Game time a run may be asked for: a day is far beyond any test or demo, and
// keeps the frame count well inside an int.
constexpr double kMaxRunSeconds = 24 * 3600;

std::string rangeText(double lo, double hi) {
  char text[96];
  // 17 significant digits identify a double exactly, and %g drops trailing zeros, so the limits of
  // --seconds read "from 0 to 86400".
  std::snprintf(text, sizeof text, "from %.17g to %.17g", lo, hi);
  return text;
}

// A finite number within [lo, hi], or a usage error naming the flag.
double number(const std::string& flag, const char* text, double lo, double hi) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // refuse a good number.
  errno = 0;
  const double v = std::strtod(text, &end);
  // Refuses empty text, trailing characters as in "5s", and the "nan" and "inf" that strtod
  // accepts. A NaN would slip through both range comparisons, as each is false for it.
  if (end == text || *end || !std::isfinite(v) || errno == ERANGE || v < lo || v > hi)
    usageError(flag + " expects a number " + rangeText(lo, hi) + ", got \"" + text + "\"");
  return v;
}

// Whole numbers in decimal digits only: "1e3", "0x10", "-0" and signs are refused.
unsigned long long wholeNumber(const std::string& flag, const char* text, unsigned long long hi) {
  auto refuse = [&] {
    usageError(flag + " expects a whole number from 0 to " + std::to_string(hi) + ", got \"" + text + "\"");
  };
  // Without this an empty text would count as 0, such as the width in "--size x960".
  if (!*text) refuse();
  unsigned long long v = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') refuse();
    // Tests before multiplying, so v never passes hi or wraps. With hi 10000 and v 1000, a digit 0
    // gives the limit 1000 and is accepted, while a digit 1 gives 9999 / 10 = 999 and is refused.
    // hi must be at least 9, or the subtraction itself could wrap.
    if (v > (hi - unsigned(*c - '0')) / 10) refuse();
    v = v * 10 + unsigned(*c - '0');
  }
  return v;
}

Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string f = argv[i];
    // Takes the next argument and moves i past it, whatever it looks like: "--input --quiet" reads
    // a file named "--quiet".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usageError(f + " needs a value");
      return argv[++i];
    };
    if (f == "--headless") a.headless = true;
    else if (f == "--demo") a.demo = true;
    else if (f == "--autoplay") a.autoplay = true;
    else if (f == "--runs") {
      a.runs = int(wholeNumber(f, value(), 10000));
      // wholeNumber lets 0 through, so the lower limit is checked here.
      if (a.runs < 1) usageError("--runs expects a whole number from 1 to 10000");
    }
    else if (f == "--seed") a.seed = uint32_t(wholeNumber(f, value(), 4294967295ull));
    else if (f == "--quiet") a.quiet = true;
    else if (f == "--scene") a.scene = int(wholeNumber(f, value(), 9999));
    else if (f == "--seconds") {
      a.seconds = number(f, value(), 0, kMaxRunSeconds);
      a.secondsGiven = true;
    } else if (f == "--input") a.input = value();
    else if (f == "--mute") a.mute = true;
    else if (f == "--screenshot") a.screenshot = value();
    else if (f == "--at") {
      a.at = number(f, value(), 0, kMaxRunSeconds);
    } else if (f == "--size") {
      std::string v = value();
      // Splits at the first x. In "540x960x2" the height becomes "960x2", which wholeNumber
      // refuses at its x.
      size_t x = v.find('x');
      if (x == std::string::npos) usageError("--size expects WIDTHxHEIGHT, e.g. 540x960, got \"" + v + "\"");
      a.width = int(wholeNumber("--size width", v.substr(0, x).c_str(), 16384));
      a.height = int(wholeNumber("--size height", v.substr(x + 1).c_str(), 16384));
      if (a.width < 1 || a.height < 1) usageError("--size expects a width and a height of at least 1, got \"" + v + "\"");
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

// Empty when a file can be written at `path`; the reason otherwise. Leaves
// no file behind that was not there.
std::string wavPathProblem(const std::string& path) {
  // Asked before the probe, because opening the stream creates a missing file.
  const bool existed = std::filesystem::exists(path);
  {
    // Append mode leaves the contents of an existing file alone; a plain output stream would empty
    // it.
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    if (!probe) return std::string("cannot be written (") + std::strerror(errno) + ")";
  }
  if (!existed) std::filesystem::remove(path);
  return {};
}

// The sound of the run, when asked for; a failure to write it is reported
// and fails the run, but the game has already played and saves as usual.
int writeWav(Runtime& rt, const Args& a) {
  // The result serves as the exit status of the run, so a run without --wav counts as a success.
  if (!a.wav) return 0;
  try {
    rt.audio().writeWav(*a.wav);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glenmarrow: --wav: %s\n", e.what());
    return 1;
  }
  std::printf("headless: sound written to %s\n", a.wav->c_str());
  return 0;
}

// Builds the runtime, checks the input file, scene and sound path against it before the first
// frame, then hands over to the bot or steps the frames itself. Returns the exit status.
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
    try {
      rt->inputScript() = InputScript::load(*a.input);
    } catch (const std::invalid_argument& e) {
      usageError("--input " + std::string(e.what()));
    }
  }
  const int scenes = int(rt->world().buildList().size());
  if (a.scene >= scenes)
    usageError("--scene " + std::to_string(a.scene) + ": no such scene (the build list of " +
               rt->content().root().string() + " has " + std::to_string(scenes) + ")");
  if (a.wav) {
    // Found out now, not after the whole run.
    if (std::string problem = wavPathProblem(*a.wav); !problem.empty()) usageError("--wav " + *a.wav + ": " + problem);
    // Switched on before the first frame, so the sound is recorded from the start of the run.
    rt->audio().setRecording(true);
  }
  World& w = rt->world();
  if (a.seed) w.random().setFixedSeed(*a.seed);
  if (a.autoplay || a.demo) {
    AutoplayOptions ao;
    // The demonstration shows a whole minute of play unless told otherwise.
    ao.seconds = a.demo && !a.secondsGiven ? 60 : a.seconds;
    ao.seed = a.seed.value_or(1);
    ao.runs = a.runs;
    // A bot run has a fixed seed even without --seed, namely 1, so it can be repeated. A plain run
    // is fixed only by --seed.
    w.random().setFixedSeed(ao.seed);
    try {
      int status = runAutoplay(*rt, ao);
      // The sound is written only after the bot succeeds; otherwise its own status is returned and
      // no file is made.
      return status == 0 ? writeWav(*rt, a) : status;
    } catch (const ContentError& e) {
      std::fprintf(stderr, "glenmarrow: bad content: %s\n", e.what());
      return 1;
    }
  }
  try {
    rt->start(a.scene);
  } catch (const ContentError& e) {
    std::fprintf(stderr, "glenmarrow: bad content: %s\n", e.what());
    return 1;
  }
  // Rounds to the nearest frame: 0.01 s is 0.6 of a frame and runs one, 0.004 s is 0.24 and runs
  // none. The longest run allowed, 86400 s, is 5184000 frames.
  const int frames = int(a.seconds * 60 + 0.5);
  for (int i = 0; i < frames; ++i) {
    rt->frame(1.0 / 60);
    // Looked at after the frame, so the frame that asks to quit is complete and counted in the
    // summary below.
    if (rt->device().quitRequested()) break;
  }
  std::printf("headless: %d frames, %.2f s of game time, scene \"%s\", %zu objects\n", rt->framesRun(),
              double(w.time().time()), w.activeSceneName().c_str(), w.objectCount());
  return writeWav(*rt, a);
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
      // A string_view need not end in a null character, so its length is passed as the precision.
      std::printf("%s%.*s\n", tag, int(line.size()), line.data());
    });
  }
  // --demo and --autoplay imply a headless run, so the window is tried only when all three flags
  // are absent.
  if (!a.headless && !a.demo && !a.autoplay) {
    DesktopOptions d;
    if (a.contentDir) d.contentDir = *a.contentDir;
    d.dataDir = a.dataDir ? std::filesystem::path(*a.dataDir) : defaultDataDir();
    d.overrides = a.overrides;
    d.scene = a.scene;
    d.seed = a.seed;
    d.inputFile = a.input;
    // Passed on only when given, so the headless default of 10 seconds does not end a window run.
    if (a.secondsGiven) d.seconds = a.seconds;
    if (a.screenshot) d.screenshot = *a.screenshot;
    d.screenshotAt = a.at;
    d.mute = a.mute;
    d.width = a.width;
    d.height = a.height;
    int status = runDesktop(d);
    // kNoWindow alone falls through to the headless run with the same arguments; any other status
    // ends the program.
    if (status != kNoWindow) return status;
    if (a.screenshot) return 1;  // a picture needs a window
    std::printf("glenmarrow: no window can be opened; running headless\n");
  }
  if (a.demo) std::printf("glenmarrow: headless demonstration run\n");
  return runHeadless(a);
}

}  // namespace gm
