// Desktop front end figures, each against a bare SDL2 + GL baseline measured in
// the same run (absolute times on software GL say little, ratios do):
//   - start-up to the first presented frame, each run a fresh process (no
//     content or sounds cached) with a fresh data folder: the desktop session
//     a player starts (window, audio, renderer, content, save, scene, first
//     frame) over an empty SDL2 window of the same window settings, for the
//     run's menu ("Scene_1") and for the default start (the splash)
//   - frame time at 540 x 960: a running game scene and the renderer's fixture
//     scene over an empty clear-and-present frame
//   - peak memory (getrusage)
// Runs on a private Xvfb display (Mesa llvmpipe), like the picture tests.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/sdl_window.h"
#include "platform/headless/runtime.h"
#include "render/gl_api.h"
#include "render/renderer.h"
#include "tests/desktop/xvfb_display.h"

namespace {

using namespace gm;

constexpr int kWidth = 540, kHeight = 960;
constexpr int kStartRuns = 9, kWarmFrames = 90, kFrames = 300;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

WindowOptions benchWindow() {
  WindowOptions o;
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

  Game(const std::string& content, int scene, bool tapToPlay) {
    window = std::make_unique<DesktopWindow>(benchWindow());
    renderer = std::make_unique<Renderer>();
    RuntimeOptions o;
    if (!content.empty()) o.contentDir = content;
    runtime = std::make_unique<Runtime>(o);  // the store in memory, no files
    World& w = runtime->world();
    w.setRenderHook([this, &w] { renderer->drawWorld(w, kWidth, kHeight); });
    runtime->feedInput = [](Input& in) { in.setScreen(kWidth, kHeight); };
    runtime->start(scene);
    if (tapToPlay) tapPlayButton();
  }
  // Taps the menu's play button wherever the content has put it.
  void tapPlayButton() {
    for (int i = 0; i < 30; ++i) frame();
    World& w = runtime->world();
    GameObject* button = w.find("MenuGroup/MainMenu/Buttons/Button_TapToPlay");
    GameObject* hud = w.find("HUDMainGroup/HUDCamera");
    if (!button || !hud || !hud->getComponent<Camera>()) {
      std::printf("bench_desktop: no play button found; the game scene is measured at its menu\n");
      return;
    }
    Vec3 p = hud->getComponent<Camera>()->worldToScreenPoint(button->transform().position());
    runtime->inputScript().tap(runtime->framesRun(), {p.x, p.y});
  }
  ~Game() {
    runtime->world().setRenderHook(nullptr);
    runtime.reset();
    renderer.reset();
  }
  void frame() {
    runtime->frame(1.0 / 60);
    renderer->drawOverlays(kWidth, kHeight);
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

double emptyFrames(DesktopWindow& w) {
  double t0 = now();
  for (int i = 0; i < kFrames; ++i) {
    gl::glClearColor(0.2f, 0.3f, 0.4f, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    present(w);
  }
  return (now() - t0) / kFrames;
}

struct SceneFrames {
  double seconds;
  RenderStats stats;
};

SceneFrames gameFrames(const std::string& content, int scene, bool tapToPlay) {
  Game g(content, scene, tapToPlay);
  for (int i = 0; i < kWarmFrames; ++i) g.frame();
  double t0 = now();
  for (int i = 0; i < kFrames; ++i) g.frame();
  return {(now() - t0) / kFrames, g.renderer->stats()};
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

  std::vector<double> emptyStart, gameStart, laterStart, defaultStart;
  // The later launches share one folder, kept by an untimed first launch.
  char kept[] = "/tmp/gm-bench-kept-XXXXXX";
  if (!mkdtemp(kept) || freshProcess("/proc/self/exe", "--child-game", kept) < 0) {
    std::printf("bench_desktop: a start-up child failed\n");
    return 1;
  }
  // Interleaved, so a change in the machine's load falls on every figure alike.
  for (int i = 0; i < kStartRuns; ++i) {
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
  std::error_code ec;
  std::filesystem::remove_all(kept, ec);
  double empty = 0;
  std::string gl;
  {
    DesktopWindow w(benchWindow());
    // The sample count is the driver's pick unless asked (none on a software rasteriser).
    gl = w.glDescription() + (w.multisample() > 0 ? ", " + std::to_string(w.multisample()) + "x multisampling"
                                                  : ", no multisampling");
    emptyFrames(w);  // warm
    empty = emptyFrames(w);
  }
  long emptyPeak = peakKilobytes();
  SceneFrames run = gameFrames({}, 1, true);
  SceneFrames fixture = gameFrames(std::string(GM_SOURCE_DIR) + "/tests/desktop/fixtures/scene", 0, false);

  std::printf("bench_desktop: %d x %d, %s\n", kWidth, kHeight, gl.c_str());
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
  std::printf("  frame time                empty frame       %7.2f ms\n", empty * 1e3);
  std::printf("                            game run          %7.2f ms   ratio %5.2f  (goal: at most 2.00; %d draw calls"
              " for %d meshes drawn, %zu distinct)\n",
              run.seconds * 1e3, run.seconds / empty, run.stats.drawCalls, run.stats.meshesDrawn,
              run.stats.meshesResident);
  std::printf("                            fixture scene     %7.2f ms   ratio %5.2f  (%d draw calls)\n",
              fixture.seconds * 1e3, fixture.seconds / empty, fixture.stats.drawCalls);
  std::printf("  peak memory               after empty window %6.1f MB   after the game %6.1f MB\n",
              double(emptyPeak) / 1024, double(peakKilobytes()) / 1024);
  return 0;
}
