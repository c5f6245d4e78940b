// Desktop front end figures, each against a bare SDL2 + GL baseline measured in
// the same run (absolute times on software GL say little, ratios do):
//   - start-up to the first presented frame, each run a fresh process (no
//     content or sounds cached) with a fresh data folder: the desktop session
//     a player starts (window, audio, renderer, content, save, scene, first
//     frame) over an empty SDL2 window of the same window settings, for the
//     run's menu ("Scene_1") and for the default start (the splash)
//   - frame time at 540 x 960: a run in progress and the renderer's fixture
//     scene over an empty clear-and-present frame. The run starts from the
//     menu's play button like a player's, with the character's sensors
//     counting no contact and the pit patch left out, so it never ends; it is
//     played for a while without drawing first, so what is measured is the
//     middle of a track (runner, obstacles, pickups, the HUD's texts), not the
//     start patches nor a game-over screen
//   - peak memory (getrusage)
// Runs on a private Xvfb display (Mesa llvmpipe), like the picture tests.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/track/patches_randomizer.h"
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/sdl_window.h"
#include "platform/headless/runtime.h"
#include "render/gl_api.h"
#include "render/image_file.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/desktop/xvfb_display.h"

namespace {

using namespace gm;

constexpr int kWidth = 540, kHeight = 960;
constexpr int kStartRuns = 9, kWarmFrames = 90;
// Frames are timed in alternating rounds of empty and scene frames in the
// scene's own window, so a change in the machine's load falls on both alike.
constexpr int kRounds = 15, kRoundFrames = 20;
constexpr int kUndrawnRunFrames = 20 * 60;  // game seconds into the run before drawing

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// All threads of this process, the driver's among them: the work a frame
// gives, which the machine's load moves much less than the wall time.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

WindowOptions benchWindow(int multisample = WindowOptions{}.multisample) {
  WindowOptions o;
  o.multisample = multisample;
  o.width = kWidth;
  o.height = kHeight;
  o.vsync = false;  // measure the work, not the display
  return o;
}

// What the user waits for: the frame is on screen when the GL has finished it.
void present(DesktopWindow& w) {
  w.swap();
  gl::glFinish();
}

struct Game {
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Runtime> runtime;
  bool drawing = true;

  Game(const std::string& content, int scene, int multisample = WindowOptions{}.multisample) {
    window = std::make_unique<DesktopWindow>(benchWindow(multisample));
    renderer = std::make_unique<Renderer>();
    RuntimeOptions o;
    if (!content.empty()) o.contentDir = content;
    runtime = std::make_unique<Runtime>(o);  // the store in memory, no files
    World& w = runtime->world();
    w.setRenderHook([this, &w] {
      if (drawing) renderer->drawWorld(w, kWidth, kHeight);
    });
    runtime->feedInput = [](Input& in) { in.setScreen(kWidth, kHeight); };
    runtime->start(scene);
  }
  // Scene 1 from its menu into a run that cannot end; an empty string when it
  // is under way, else what went wrong.
  std::string startEndlessRun() {
    World& w = runtime->world();
    auto* patches = w.findComponent<PatchesRandomizerCS>("Player");
    if (!patches) return "no patch randomizer on \"Player\"";
    // Before the first frame places the start patches.
    std::erase_if(patches->patchesPrefabs, [](const ObjectTemplate* t) { return t && t->name() == "Patch_Pits"; });
    drawing = false;
    for (int i = 0; i < 30; ++i) frame();
    auto* front = w.findComponent<PlayerFrontColliderScriptCS>("PlayerFrontCollider");
    auto* sides = w.findComponent<PlayerSidesColliderScriptCS>("PlayerSidesCollider");
    if (!front || !sides) return "no player sensors";
    front->iContactLayerMask = 0;
    sides->iContactLayerMask = 0;
    // The menu's play button, wherever the content has put it.
    GameObject* button = w.find("MenuGroup/MainMenu/Buttons/Button_TapToPlay");
    GameObject* hud = w.find("HUDMainGroup/HUDCamera");
    if (!button || !hud || !hud->getComponent<Camera>()) return "no play button";
    Vec3 p = hud->getComponent<Camera>()->worldToScreenPoint(button->transform().position());
    runtime->inputScript().tap(runtime->framesRun(), {p.x, p.y});
    for (int i = 0; i < kUndrawnRunFrames; ++i) frame();
    drawing = true;
    return running() ? "" : "the run did not start or has ended";
  }
  bool running() {
    auto* game = runtime->world().findComponent<InGameScriptCS>("Player");
    return game && game->iMenuStatus == 0 && !game->bGameOver && !game->isEnergyZero() && !game->isGamePaused();
  }
  ~Game() {
    runtime->world().setRenderHook(nullptr);
    runtime.reset();
    renderer.reset();
  }
  // As the desktop front end's frame: the world (its cameras), the GUI
  // passes, the overlays, then present.
  // With a picture file, the frame is also written there before it is presented.
  void frame(const std::filesystem::path& picture = {}) {
    runtime->frame(1.0 / 60);
    if (!drawing) {
      Overlay::clear();
      return;
    }
    renderer->drawGui(runtime->world().gui(), kWidth, kHeight);
    renderer->drawOverlays(kWidth, kHeight);
    if (!picture.empty()) writePng(picture, readFramebuffer(kWidth, kHeight));
    present(*window);
    renderer->endFrame();
  }
};

// The children of the start-up figures: each shows its first frame and
// leaves at once (teardown is not start-up). The empty window has the
// window settings the desktop session gives its own.
[[noreturn]] void emptyWindowChild() {
  WindowOptions o;
  o.width = kWidth;
  o.height = kHeight;
  DesktopWindow w(o);
  gl::glClearColor(0, 0, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  present(w);
  _exit(0);
}

[[noreturn]] void gameChild(int scene, const char* dataDir) {
  DesktopOptions o;
  o.scene = scene;
  o.dataDir = dataDir;
  o.width = kWidth;
  o.height = kHeight;
  o.afterFirstFrame = [] {
    gl::glFinish();
    _exit(0);
  };
  runDesktop(o);
  _exit(1);  // never showed a frame
}

// Wall time from starting this program again as `mode` until it has exited;
// negative when it failed. Without a data folder the run gets a fresh one, as
// a first launch; with one it is a later launch over what earlier ones kept.
double freshProcess(const char* self, const char* mode, const char* dataDir = nullptr) {
  char fresh[] = "/tmp/gm-bench-start-XXXXXX";
  if (!dataDir && !mkdtemp(fresh)) return -1;
  char* folder = dataDir ? const_cast<char*>(dataDir) : fresh;
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), folder, nullptr};
  double t0 = now();
  pid_t pid = -1;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double t = now() - t0;
  std::error_code ec;
  if (!dataDir) std::filesystem::remove_all(folder, ec);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

struct FrameCost {
  double wall = 0, cpu = 0;  // seconds a frame
};

// A frame of clearing the whole window and presenting it.
FrameCost emptyFrames(DesktopWindow& w, int frames) {
  gl::glDisable(GL_SCISSOR_TEST);
  gl::glViewport(0, 0, kWidth, kHeight);
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::glDepthMask(GL_TRUE);
  double t0 = now(), c0 = cpuNow();
  for (int i = 0; i < frames; ++i) {
    gl::glClearColor(0.2f, 0.3f, 0.4f, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    present(w);
  }
  return {(now() - t0) / frames, (cpuNow() - c0) / frames};
}

struct SceneFrames {
  double empty = 0, scene = 0, ratio = 0;  // medians over the rounds
  double emptyCpu = 0, sceneCpu = 0;
  int samples = 0;                         // multisampling asked for
  RenderStats stats;
  std::string failure;  // empty when measured as meant
};

// Pictures of what the frame figures measured go here when set (--pictures DIR).
std::filesystem::path pictureDir;

SceneFrames sceneFrames(const std::string& content, int scene, bool endlessRun, int multisample) {
  Game g(content, scene, multisample);
  SceneFrames f;
  f.samples = g.window->multisample();
  if (endlessRun && !(f.failure = g.startEndlessRun()).empty()) return f;
  for (int i = 0; i < kWarmFrames; ++i) g.frame();
  emptyFrames(*g.window, kWarmFrames);
  std::vector<double> empty, drawn, ratio, emptyCpu, drawnCpu;
  for (int r = 0; r < kRounds; ++r) {
    FrameCost e = emptyFrames(*g.window, kRoundFrames);
    empty.push_back(e.wall);
    emptyCpu.push_back(e.cpu);
    double t0 = now(), c0 = cpuNow();
    for (int i = 0; i < kRoundFrames; ++i) g.frame();
    drawn.push_back((now() - t0) / kRoundFrames);
    drawnCpu.push_back((cpuNow() - c0) / kRoundFrames);
    ratio.push_back(drawn.back() / empty.back());
  }
  f.empty = median(empty);
  f.scene = median(drawn);
  f.ratio = median(ratio);
  f.emptyCpu = median(emptyCpu);
  f.sceneCpu = median(drawnCpu);
  f.stats = g.renderer->stats();
  if (!pictureDir.empty())
    g.frame(pictureDir / ("scene" + std::to_string(scene) + "-" + std::to_string(multisample) + "x.png"));
  if (endlessRun && !g.running()) f.failure = "the run ended while measured";
  return f;
}

void printFrames(const char* what, const SceneFrames& f, const char* goal) {
  std::printf("    %-22s %dx multisampling   empty %6.2f ms   scene %6.2f ms   ratio %5.2f%s\n", what, f.samples,
              f.empty * 1e3, f.scene * 1e3, f.ratio, goal);
  std::printf("    %-22s CPU of all threads  empty %6.2f ms   scene %6.2f ms   ratio %5.2f   %d draw calls for %d meshes"
              " and %d texts, %zu distinct meshes\n",
              "", f.emptyCpu * 1e3, f.sceneCpu * 1e3, f.sceneCpu / f.emptyCpu, f.stats.drawCalls, f.stats.meshesDrawn,
              f.stats.textsDrawn, f.stats.meshesResident);
}

long peakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--child-empty-window" || mode == "--child-game" || mode == "--child-default-start") {
    Log::setEcho(false);
    if (mode == "--child-game") gameChild(1, argv[2]);
    if (mode == "--child-default-start") gameChild(0, argv[2]);
    emptyWindowChild();
  }
  auto& display = gm::testing::XvfbDisplay::shared();
  if (!display.available()) {
    std::printf("bench_desktop: skipped: %s\n", display.why().c_str());
    return 0;
  }
  display.useInThisProcess();
  Log::setEcho(false);

  // --frames [SAMPLES]: only the frame figures, optionally at another
  // multisampling; --pictures DIR: and a picture of each.
  const bool framesOnly = mode == "--frames" || mode == "--pictures";
  std::optional<int> samplesAsked;
  if (mode == "--pictures" && argc > 2) pictureDir = argv[2];
  if (mode == "--frames" && argc > 2) {
    char* end = nullptr;
    long n = std::strtol(argv[2], &end, 10);
    if (*end || n < 0 || n > 16) {
      std::printf("bench_desktop: --frames takes a sample count from 0 to 16, got \"%s\"\n", argv[2]);
      return 2;
    }
    samplesAsked = int(n);
  }
  std::vector<double> emptyStart, gameStart, laterStart, defaultStart;
  // The later launches share one folder, kept by an untimed first launch.
  char kept[] = "/tmp/gm-bench-kept-XXXXXX";
  if (!framesOnly && (!mkdtemp(kept) || freshProcess("/proc/self/exe", "--child-game", kept) < 0)) {
    std::printf("bench_desktop: a start-up child failed\n");
    return 1;
  }
  // Interleaved, so a change in the machine's load falls on every figure alike.
  for (int i = 0; i < (framesOnly ? 0 : kStartRuns); ++i) {
    double e = freshProcess("/proc/self/exe", "--child-empty-window");
    double g = freshProcess("/proc/self/exe", "--child-game");
    double l = freshProcess("/proc/self/exe", "--child-game", kept);
    double d = freshProcess("/proc/self/exe", "--child-default-start");
    if (e < 0 || g < 0 || l < 0 || d < 0) {
      std::printf("bench_desktop: a start-up child failed\n");
      return 1;
    }
    emptyStart.push_back(e);
    gameStart.push_back(g);
    laterStart.push_back(l);
    defaultStart.push_back(d);
  }
  if (!framesOnly) {
    std::error_code ec;
    std::filesystem::remove_all(kept, ec);
  }
  std::string gl;
  {
    DesktopWindow w(benchWindow());
    // The sample count is the driver's pick unless asked (none on a software rasteriser).
    gl = w.glDescription() + (w.multisample() > 0 ? ", " + std::to_string(w.multisample()) + "x multisampling"
                                                  : ", no multisampling");
    emptyFrames(w, kWarmFrames);
  }
  long emptyPeak = peakKilobytes();
  // At the game's own multisampling (or the one asked for) and, when the
  // window got another, at 4x.
  std::vector<SceneFrames> runs, fixtures;
  for (int samples = samplesAsked ? *samplesAsked : WindowOptions{}.multisample;;) {
    runs.push_back(sceneFrames({}, 1, true, samples));
    if (!runs.back().failure.empty()) {
      std::printf("bench_desktop: the game run could not be measured: %s\n", runs.back().failure.c_str());
      return 1;
    }
    fixtures.push_back(sceneFrames(std::string(GM_SOURCE_DIR) + "/tests/desktop/fixtures/scene", 0, false, samples));
    if (runs.size() > 1 || runs.back().samples == 4) break;
    samples = 4;
  }

  std::printf("bench_desktop: %d x %d, %s\n", kWidth, kHeight, gl.c_str());
  if (!framesOnly) {
    std::printf("  start-up to first frame   empty SDL2 window %7.1f ms   (median of %d fresh processes, as every figure"
                " below; goal for the game: ratio at most 1.50 and under 400 ms)\n",
                median(emptyStart) * 1e3, kStartRuns);
    std::printf("                            first launch      %7.1f ms   ratio %5.2f  (the run's menu, a fresh data folder)\n",
                median(gameStart) * 1e3, median(gameStart) / median(emptyStart));
    std::printf("                            later launch      %7.1f ms   ratio %5.2f  (the run's menu, programs cached by an"
                " earlier launch)\n",
                median(laterStart) * 1e3, median(laterStart) / median(emptyStart));
    std::printf("                            default start     %7.1f ms   ratio %5.2f  (the splash, what `glenmarrow`"
                " shows first; a fresh data folder)\n",
                median(defaultStart) * 1e3, median(defaultStart) / median(emptyStart));
  }
  std::printf("  frame time against an empty clear-and-present frame in the same window (medians of %d rounds of %d"
              " frames each)\n",
              kRounds, kRoundFrames);
  for (size_t i = 0; i < runs.size(); ++i) {
    printFrames("game run, mid-track", runs[i], "  goal: at most 2.00");
    printFrames("fixture scene", fixtures[i], "");
  }
  std::printf("  peak memory               after empty window %6.1f MB   after the game %6.1f MB\n",
              double(emptyPeak) / 1024, double(peakKilobytes()) / 1024);
  return 0;
}
