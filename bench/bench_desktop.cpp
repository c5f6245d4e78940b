// Desktop front end figures, each against a bare SDL2 + GL baseline measured in
// the same run (absolute times on software GL say little, ratios do):
//   - start-up to the first presented frame (spawn to the frame finished on
//     screen; leaving is not start-up), each run a fresh process (no content
//     or sounds cached): the desktop session a player starts (window, audio,
//     renderer, content, save, scene, first frame) over an empty SDL2 window
//     of the same window settings, for the run's menu ("Scene_1") with a
//     fresh data folder and with one an earlier launch kept, and for the
//     default start (the splash); and, beside them, the run's menu where the
//     GL driver's own shader cache is empty too (the game's very first launch
//     on a machine); with the main thread's steps
//   - frame time at 540 x 960: a run in progress and the renderer's fixture
//     scene over an empty clear-and-present frame. The run starts from the
//     menu's play button like a player's, with the character's sensors
//     counting no contact and the pit patch left out, so it never ends; it is
//     played for a while without drawing first, so what is measured is the
//     middle of a track (runner, obstacles, pickups, the HUD's texts), not the
//     start patches nor a game-over screen. Beside them, in the same rounds:
//     one full-screen fill through the cheapest mesh program (the floor any
//     drawn picture stands on) and the game's frame with its world undrawn
//     (its own work: update, animation, scripts, GUI passes); and, for the
//     run, what each part of its picture costs: the frame with that part left
//     out (its renderers switched off while the world is drawn, or the
//     interface camera), against the whole frame of the same round
//   - peak memory (getrusage)
// With --frames-counted FRAMES, only that many frames of the run, untimed,
// for counting their instructions.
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
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "engine/ui/mesh_renderer.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/track/patches_randomizer.h"
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/sdl_window.h"
#include "platform/headless/runtime.h"
#include "render/gl_api.h"
#include "render/camera_matrices.h"
#include "render/gl_program.h"
#include "render/image_file.h"
#include "render/instance_slots.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/desktop/xvfb_display.h"

namespace {

using namespace gm;

constexpr int kWidth = 540, kHeight = 960;
constexpr int kStartRuns = 9, kWarmFrames = 90;
constexpr double kFirstSeconds = 2;  // of a launch, for its worst frame
constexpr int kFirstSecondsRuns = 3;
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

// A part of the run's picture, by the paths of its renderers; or the
// interface camera's whole pass.
struct FramePart {
  const char* name;
  std::vector<const char*> paths;  // a renderer belongs when its path holds one of these
  bool interfaceCamera = false;
};
const FramePart kFrameParts[] = {
    {"road", {"/Ground/"}},  // the strip, its lane lines and curbs
    {"land", {"/Scenery/Land"}},
    {"trees, posts", {"/Scenery/Trees", "/Scenery/Posts"}},
    {"obstacles, pickups", {"PFHandlesGroup/"}},
    {"runner, enemy", {"Player/", "Enemy/"}},
    {"interface", {}, true},
};

struct Game {
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Runtime> runtime;
  bool drawing = true;
  const FramePart* leftOut = nullptr;  // switched off while the world is drawn

  Game(const std::string& content, int scene, int multisample = WindowOptions{}.multisample) {
    window = std::make_unique<DesktopWindow>(benchWindow(multisample));
    renderer = std::make_unique<Renderer>();
    RuntimeOptions o;
    if (!content.empty()) o.contentDir = content;
    runtime = std::make_unique<Runtime>(o);  // the store in memory, no files
    World& w = runtime->world();
    w.setRenderHook([this, &w] {
      if (!drawing) return;
      std::vector<Component*>& off = leftOutComponents();
      for (Component* c : off) c->setEnabled(false);
      renderer->drawWorld(w, kWidth, kHeight);
      for (Component* c : off) c->setEnabled(true);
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
  // The enabled components of the part left out, found again only when the
  // world's components or the part change (paths are not cheap to build).
  std::vector<Component*>& leftOutComponents() {
    World& w = runtime->world();
    if (!leftOut) {
      partShown = nullptr;
      leftOutList.clear();
      return leftOutList;
    }
    w.collectIfChanged(renderers, renderersSeen);
    if (partShown == leftOut && partSeen == renderersSeen) return leftOutList;
    partShown = leftOut;
    partSeen = renderersSeen;
    leftOutList.clear();
    if (leftOut->interfaceCamera) {
      if (auto* c = w.findComponent<Camera>("HUDMainGroup/HUDCamera"); c && c->enabled()) leftOutList.push_back(c);
      return leftOutList;
    }
    for (MeshRenderer* r : renderers) {
      if (!r->enabled()) continue;
      const std::string path = r->gameObject().path();
      for (const char* p : leftOut->paths)
        if (path.find(p) != std::string::npos) {
          leftOutList.push_back(r);
          break;
        }
    }
    return leftOutList;
  }
  std::vector<MeshRenderer*> renderers;
  uint64_t renderersSeen = 0, partSeen = 0;
  const FramePart* partShown = nullptr;
  std::vector<Component*> leftOutList;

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
// leaves at once (teardown is not start-up), writing to stdout when the frame
// was on screen ("shown", on the monotonic clock, which is the machine's, so
// the parent's spawn time holds for it) and how its main thread spent the
// time, one "name seconds" line a step. The first step, "process", runs from
// the spawn to main. The empty window has the window settings the desktop
// session gives its own.
void reportSteps(double spawned, double entered, const std::vector<StartUpStep>& steps) {
  std::printf("shown %.9f\n", now());
  std::printf("process %.6f\n", entered - spawned);
  for (const StartUpStep& s : steps) std::printf("%s %.6f\n", s.name, s.seconds);
  std::fflush(stdout);
}

[[noreturn]] void emptyWindowChild(double spawned, double entered) {
  WindowOptions o;
  o.width = kWidth;
  o.height = kHeight;
  DesktopWindow w(o);
  const double opened = now();
  gl::glClearColor(0, 0, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  present(w);
  reportSteps(spawned, entered, {{"window", opened - entered}, {"present", now() - opened}});
  _exit(0);
}

[[noreturn]] void gameChild(int scene, const char* dataDir, double spawned, double entered) {
  DesktopOptions o;
  o.scene = scene;
  o.dataDir = dataDir;
  o.width = kWidth;
  o.height = kHeight;
  o.afterFirstFrame = [=](const std::vector<StartUpStep>& steps) {
    const double t0 = now();
    gl::glFinish();
    std::vector<StartUpStep> all = steps;
    all.push_back({"finish", now() - t0});
    reportSteps(spawned, entered, all);
    _exit(0);
  };
  runDesktop(o);
  _exit(1);  // never showed a frame
}

// The first seconds of a launch as a player sees them: the longest frame
// after the first ("worst"), on stdout like the steps.
[[noreturn]] void firstSecondsChild(int scene, const char* dataDir) {
  DesktopOptions o;
  o.scene = scene;
  o.dataDir = dataDir;
  o.width = kWidth;
  o.height = kHeight;
  o.seconds = kFirstSeconds;
  o.mute = true;
  int frames = 0;  // presented
  double worst = 0;
  o.afterFrame = [&](double seconds) {
    if (frames++ > 0) worst = std::max(worst, seconds);
  };
  if (runDesktop(o) != 0) _exit(1);
  std::printf("worst %.6f\n", worst);
  std::fflush(stdout);
  _exit(0);
}

// A launch played for a moment and closed as a player would, so what a
// session keeps for the next (the save, the program cache) is written.
[[noreturn]] void primingChild(const char* dataDir) {
  DesktopOptions o;
  o.scene = 1;
  o.dataDir = dataDir;
  o.width = kWidth;
  o.height = kHeight;
  o.seconds = 0.5;
  o.mute = true;
  _exit(runDesktop(o) == 0 ? 0 : 1);
}

// One fresh process's start: the wall time from spawning it until its first
// frame was on screen, and its main thread's steps.
struct StartUp {
  bool exited = false;  // with status 0
  double seconds = -1;  // negative when no frame was shown
  std::vector<std::pair<std::string, double>> steps;
};

// Starts this program again as `mode`. Without a data folder the run gets a
// fresh one, as a first launch; with one it is a later launch over what
// earlier ones kept. With `coldDriver` the GL driver's own shader cache
// (Mesa's, kept per user) is a fresh folder too, as on a machine where the
// game has never run: every program is compiled from its source.
StartUp freshProcess(const char* self, const char* mode, const char* dataDir = nullptr, bool coldDriver = false) {
  StartUp out;
  char fresh[] = "/tmp/gm-bench-start-XXXXXX";
  if (!dataDir && !mkdtemp(fresh)) return out;
  char* folder = dataDir ? const_cast<char*>(dataDir) : fresh;
  char driverCache[] = "/tmp/gm-bench-driver-XXXXXX";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MESA_SHADER_CACHE_DIR=", 22) != 0) env.emplace_back(*e);
  if (coldDriver) {
    if (!mkdtemp(driverCache)) return out;
    env.push_back(std::string("MESA_SHADER_CACHE_DIR=") + driverCache);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  double t0 = now();
  char spawned[32];
  std::snprintf(spawned, sizeof spawned, "%.9f", t0);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), folder, spawned, nullptr};
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; started && (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  if (started) waitpid(pid, &status, 0);
  std::error_code ec;
  if (!dataDir) std::filesystem::remove_all(folder, ec);
  if (coldDriver) std::filesystem::remove_all(driverCache, ec);
  if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
  out.exited = true;
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(at, end - at);
    at = end + 1;
    size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    double v = std::strtod(line.c_str() + space + 1, nullptr);
    if (line.compare(0, space, "shown") == 0) out.seconds = v - t0;
    else out.steps.emplace_back(line.substr(0, space), v);
  }
  return out;
}

// The median of each step over the runs, in the order of the first run.
std::string stepMedians(const std::vector<StartUp>& runs) {
  std::string out;
  for (const auto& [name, _] : runs.front().steps) {
    std::vector<double> v;
    for (const StartUp& r : runs)
      for (const auto& [n, s] : r.steps)
        if (n == name) v.push_back(s);
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f", out.empty() ? "" : ", ", name.c_str(), median(v) * 1e3);
    out += part;
  }
  return out;
}

std::vector<double> secondsOf(const std::vector<StartUp>& runs) {
  std::vector<double> v;
  for (const StartUp& r : runs) v.push_back(r.seconds);
  return v;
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

// The least a drawn scene can cost on this driver: one clear and one quad
// over the whole window through the game's cheapest mesh program (untextured,
// fog on), with the depth test and depth writes a scene pass has.
class FullScreenFill {
 public:
  FullScreenFill() {
    program_.build(kPlainMeshProgram, ShaderDialect::Gl330Core,
                   {"uView", "uViewProjection", "uColor", "uToLight", "uLightColor", "uAmbient", "uLit", "uFogColor",
                    "uFog"});
    using namespace gl;
    const float corners[] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
    float instance[kInstanceFloats] = {};
    for (int i = 0; i < 4; ++i) instance[i * 5] = 1;       // the identity model matrix
    for (int i = 0; i < 3; ++i) instance[16 + i * 4] = 1;  // and normal matrix
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(2, vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STATIC_DRAW);
    enableInstanceSlots();
    pointInstanceSlots(0);
    glBindVertexArray(0);
  }
  ~FullScreenFill() {
    gl::glDeleteBuffers(2, vbo_);
    gl::glDeleteVertexArrays(1, &vao_);
    program_.release();
  }
  FullScreenFill(const FullScreenFill&) = delete;
  FullScreenFill& operator=(const FullScreenFill&) = delete;

  FrameCost frames(DesktopWindow& w, int frames) {
    using namespace gl;
    const Mat4 identity;
    double t0 = now(), c0 = cpuNow();
    for (int i = 0; i < frames; ++i) {
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      glViewport(0, 0, kWidth, kHeight);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthMask(GL_TRUE);
      glClearColor(0.75f, 0.82f, 0.9f, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glDisable(GL_CULL_FACE);
      glUseProgram(program_.id);
      glUniformMatrix4fv(program_["uView"], 1, GL_FALSE, identity.data());
      glUniformMatrix4fv(program_["uViewProjection"], 1, GL_FALSE, identity.data());
      glUniform4f(program_["uColor"], 0.37f, 0.56f, 0.29f, 1);
      glUniform3f(program_["uToLight"], 0, 0, 1);
      glUniform3f(program_["uLightColor"], 1, 1, 1);
      glUniform3f(program_["uAmbient"], 0.45f, 0.45f, 0.5f);
      glUniform1f(program_["uLit"], 1);
      glUniform3f(program_["uFogColor"], 0.75f, 0.82f, 0.9f);
      glUniform3f(program_["uFog"], 0.f, 1.f, 1.f);  // the quad's depth 0.5: half fogged
      glBindVertexArray(vao_);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);  // one instance: the divisor slots read the first
      glBindVertexArray(0);
      present(w);
    }
    return {(now() - t0) / frames, (cpuNow() - c0) / frames};
  }

 private:
  Program program_;
  GLuint vao_ = 0, vbo_[2] = {};
};

struct SceneFrames {
  double empty = 0, scene = 0, ratio = 0;  // medians over the rounds
  double emptyCpu = 0, sceneCpu = 0;
  double fill = 0, fillRatio = 0;          // one full-screen fill, the floor
  double undrawn = 0, undrawnRatio = 0;    // the game's frame without drawing its world
  std::vector<double> partCosts;           // of each of kFrameParts, in empty frames (when broken down)
  int samples = 0;                         // multisampling asked for
  RenderStats stats;
  std::string failure;  // empty when measured as meant
};

// Pictures of what the frame figures measured go here when set (--pictures DIR).
std::filesystem::path pictureDir;

SceneFrames sceneFrames(const std::string& content, int scene, bool endlessRun, int multisample, bool breakDown = false) {
  Game g(content, scene, multisample);
  SceneFrames f;
  f.samples = g.window->multisample();
  if (endlessRun && !(f.failure = g.startEndlessRun()).empty()) return f;
  FullScreenFill fill;
  for (int i = 0; i < kWarmFrames; ++i) g.frame();
  emptyFrames(*g.window, kWarmFrames);
  fill.frames(*g.window, kWarmFrames);
  std::vector<double> empty, drawn, ratio, emptyCpu, drawnCpu, filled, fillRatio, undrawn, undrawnRatio;
  std::vector<std::vector<double>> partCosts(breakDown ? std::size(kFrameParts) : 0);
  for (int r = 0; r < kRounds; ++r) {
    FrameCost e = emptyFrames(*g.window, kRoundFrames);
    empty.push_back(e.wall);
    emptyCpu.push_back(e.cpu);
    double t0 = now(), c0 = cpuNow();
    for (int i = 0; i < kRoundFrames; ++i) g.frame();
    drawn.push_back((now() - t0) / kRoundFrames);
    drawnCpu.push_back((cpuNow() - c0) / kRoundFrames);
    f.stats = g.renderer->stats();  // of a whole frame, not one with a part left out
    ratio.push_back(drawn.back() / empty.back());
    filled.push_back(fill.frames(*g.window, kRoundFrames).wall);
    fillRatio.push_back(filled.back() / empty.back());
    // The game's own work (update, animation, scripts, GUI passes) with an
    // empty frame presented in place of its picture.
    g.drawing = false;
    t0 = now();
    for (int i = 0; i < kRoundFrames; ++i) {
      g.frame();
      emptyFrames(*g.window, 1);
    }
    g.drawing = true;
    undrawn.push_back((now() - t0) / kRoundFrames);
    undrawnRatio.push_back(undrawn.back() / empty.back());
  }
  if (!pictureDir.empty())  // of the stretch the figures above measured
    g.frame(pictureDir / ("scene" + std::to_string(scene) + "-" + std::to_string(multisample) + "x.png"));
  // Each part left out in turn, against a whole frame and an empty one of the
  // same round. These rounds come after the figures above, so those cover the
  // same stretch of the run at every sample count and in every version.
  for (int r = 0; r < kRounds && !partCosts.empty(); ++r) {
    const double e = emptyFrames(*g.window, kRoundFrames).wall;
    double t0 = now();
    for (int i = 0; i < kRoundFrames; ++i) g.frame();
    const double whole = (now() - t0) / kRoundFrames;
    for (size_t k = 0; k < partCosts.size(); ++k) {
      g.leftOut = &kFrameParts[k];
      t0 = now();
      for (int i = 0; i < kRoundFrames; ++i) g.frame();
      g.leftOut = nullptr;
      partCosts[k].push_back((whole - (now() - t0) / kRoundFrames) / e);
    }
  }
  for (const std::vector<double>& costs : partCosts) f.partCosts.push_back(median(costs));
  f.empty = median(empty);
  f.scene = median(drawn);
  f.ratio = median(ratio);
  f.fill = median(filled);
  f.fillRatio = median(fillRatio);
  f.undrawn = median(undrawn);
  f.undrawnRatio = median(undrawnRatio);
  f.emptyCpu = median(emptyCpu);
  f.sceneCpu = median(drawnCpu);
  if (endlessRun && !g.running()) f.failure = "the run ended while measured";
  return f;
}

void printFrames(const char* what, const SceneFrames& f, const char* goal) {
  std::printf("    %-22s %dx multisampling   empty %6.2f ms   scene %6.2f ms   ratio %5.2f%s\n", what, f.samples,
              f.empty * 1e3, f.scene * 1e3, f.ratio, goal);
  std::printf("    %-22s CPU of all threads  empty %6.2f ms   scene %6.2f ms   ratio %5.2f   %d draw calls for %d meshes"
              " (%lld triangles) and %d texts, %zu distinct meshes\n",
              "", f.emptyCpu * 1e3, f.sceneCpu * 1e3, f.sceneCpu / f.emptyCpu, f.stats.drawCalls, f.stats.meshesDrawn,
              static_cast<long long>(f.stats.trianglesDrawn), f.stats.textsDrawn, f.stats.meshesResident);
  std::printf("    %-22s one full-screen fill %6.2f ms, ratio %5.2f (the floor of any drawn scene);"
              " the game without drawing its world %6.2f ms, ratio %5.2f\n",
              "", f.fill * 1e3, f.fillRatio, f.undrawn * 1e3, f.undrawnRatio);
  if (f.partCosts.empty()) return;
  std::printf("    %-22s its parts, each the frame's ratio less its ratio without it:", "");
  for (size_t k = 0; k < f.partCosts.size(); ++k)
    std::printf("%s %s %.2f", k ? "," : "", kFrameParts[k].name, f.partCosts[k]);
  std::printf("\n");
}

long peakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const double entered = now();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--child-prime") {
    Log::setEcho(false);
    primingChild(argv[2]);
  }
  if (mode == "--child-first-seconds" || mode == "--child-first-seconds-default") {
    Log::setEcho(false);
    firstSecondsChild(mode == "--child-first-seconds" ? 1 : 0, argv[2]);
  }
  if (mode == "--child-empty-window" || mode == "--child-game" || mode == "--child-default-start") {
    Log::setEcho(false);
    const double spawned = argc > 3 ? std::strtod(argv[3], nullptr) : entered;
    if (mode == "--child-game") gameChild(1, argv[2], spawned, entered);
    if (mode == "--child-default-start") gameChild(0, argv[2], spawned, entered);
    emptyWindowChild(spawned, entered);
  }
  auto& display = gm::testing::XvfbDisplay::shared();
  if (!display.available()) {
    std::printf("bench_desktop: skipped: %s\n", display.why().c_str());
    return 0;
  }
  display.useInThisProcess();
  Log::setEcho(false);

  // --frames-counted FRAMES: the run's frames drawn and nothing timed, for an
  // instruction counter (valgrind --tool=callgrind): the difference between
  // two counts, of FRAMES and of none, is the work those frames gave every
  // thread, the driver's among them, whatever the machine's load.
  if (mode == "--frames-counted") {
    char* end = nullptr;
    const long n = argc > 2 ? std::strtol(argv[2], &end, 10) : -1;
    if (argc <= 2 || *end || n < 0 || n > 100000) {
      std::printf("bench_desktop: --frames-counted takes a number of frames from 0 to 100000, got \"%s\"\n",
                  argc > 2 ? argv[2] : "");
      return 2;
    }
    Game g({}, 1);
    if (const std::string failure = g.startEndlessRun(); !failure.empty()) {
      std::printf("bench_desktop: the game run could not be started: %s\n", failure.c_str());
      return 1;
    }
    for (int i = 0; i < kWarmFrames; ++i) g.frame();
    for (long i = 0; i < n; ++i) g.frame();
    const RenderStats& s = g.renderer->stats();
    std::printf("bench_desktop: %ld frames drawn after %d warm ones; the last %d draw calls, %lld triangles\n", n,
                kWarmFrames, s.drawCalls, static_cast<long long>(s.trianglesDrawn));
    return g.running() ? 0 : 1;
  }

  // --frames [SAMPLES]: only the frame figures, optionally at another
  // multisampling; --pictures DIR: and a picture of each; --start [RUNS]:
  // only the start-up figures, over RUNS fresh processes of each kind.
  const bool framesOnly = mode == "--frames" || mode == "--pictures";
  const bool startOnly = mode == "--start";
  // The whole number after the mode, within [lo, hi]; nullopt (said) when it is not.
  auto countAfterMode = [&](long lo, long hi, const char* what) -> std::optional<int> {
    char* end = nullptr;
    long n = std::strtol(argv[2], &end, 10);
    if (*end || n < lo || n > hi) {
      std::printf("bench_desktop: %s takes %s from %ld to %ld, got \"%s\"\n", mode.c_str(), what, lo, hi, argv[2]);
      return std::nullopt;
    }
    return int(n);
  };
  int startRuns = kStartRuns;
  if (startOnly && argc > 2) {
    const auto n = countAfterMode(1, 1000, "a number of runs");
    if (!n) return 2;
    startRuns = *n;
  }
  std::optional<int> samplesAsked;
  if (mode == "--pictures" && argc > 2) pictureDir = argv[2];
  if (mode == "--frames" && argc > 2) {
    samplesAsked = countAfterMode(0, 16, "a sample count");
    if (!samplesAsked) return 2;
  }
  std::vector<StartUp> emptyStart, gameStart, laterStart, defaultStart, coldDriverStart;
  // The later launches share one folder, kept by an untimed first launch
  // that ran to its end.
  // Removed however the figures end.
  struct KeptFolder {
    char path[32] = "/tmp/gm-bench-kept-XXXXXX";
    bool made = false;
    ~KeptFolder() {
      std::error_code ec;
      if (made) std::filesystem::remove_all(path, ec);
    }
  } keptFolder;
  char* kept = keptFolder.path;
  if (!framesOnly && (!(keptFolder.made = mkdtemp(kept) != nullptr) ||
                      !freshProcess("/proc/self/exe", "--child-prime", kept).exited)) {
    std::printf("bench_desktop: a start-up child failed\n");
    return 1;
  }
  // Interleaved, so a change in the machine's load falls on every figure
  // alike, and in an order turned by one each round, so each kind follows
  // each other kind as often (a child that starts while the one before is
  // still being taken down by the system and the display server pays for it).
  struct Kind {
    std::vector<StartUp>* runs;
    const char* mode;
    const char* dataDir;
  };
  const Kind kinds[] = {{&emptyStart, "--child-empty-window", nullptr},
                        {&gameStart, "--child-game", nullptr},
                        {&laterStart, "--child-game", kept},
                        {&defaultStart, "--child-default-start", nullptr}};
  constexpr int kKinds = int(std::size(kinds));
  for (int i = 0; i < (framesOnly ? 0 : startRuns); ++i) {
    for (int k = 0; k < kKinds; ++k) {
      const Kind& kind = kinds[(i + k) % kKinds];
      kind.runs->push_back(freshProcess("/proc/self/exe", kind.mode, kind.dataDir));
      if (kind.runs->back().seconds < 0) {
        std::printf("bench_desktop: a start-up child failed\n");
        return 1;
      }
    }
  }
  // Apart, so the driver's long compiles weigh on no other figure.
  for (int i = 0; i < (framesOnly ? 0 : startRuns); ++i) {
    coldDriverStart.push_back(freshProcess("/proc/self/exe", "--child-game", nullptr, true));
    if (coldDriverStart.back().seconds < 0) {
      std::printf("bench_desktop: a start-up child failed\n");
      return 1;
    }
  }
  std::vector<StartUp> firstSeconds, firstSecondsDefault;
  for (int i = 0; i < (framesOnly ? 0 : kFirstSecondsRuns); ++i) {
    firstSeconds.push_back(freshProcess("/proc/self/exe", "--child-first-seconds"));
    firstSecondsDefault.push_back(freshProcess("/proc/self/exe", "--child-first-seconds-default"));
    if (!firstSeconds.back().exited || !firstSecondsDefault.back().exited) {
      std::printf("bench_desktop: a start-up child failed\n");
      return 1;
    }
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
  for (int samples = samplesAsked ? *samplesAsked : WindowOptions{}.multisample; !startOnly;) {
    runs.push_back(sceneFrames({}, 1, true, samples, runs.empty()));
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
    const double empty = median(secondsOf(emptyStart));
    std::printf("  start-up to first frame   empty SDL2 window %7.1f ms   (median of %d fresh processes, as every figure"
                " below; goal for the game: ratio at most 1.50 and under 400 ms)\n",
                empty * 1e3, startRuns);
    std::printf("                            first launch      %7.1f ms   ratio %5.2f  (the run's menu, a fresh data folder)\n",
                median(secondsOf(gameStart)) * 1e3, median(secondsOf(gameStart)) / empty);
    std::printf("                            later launch      %7.1f ms   ratio %5.2f  (the run's menu, programs cached by an"
                " earlier launch)\n",
                median(secondsOf(laterStart)) * 1e3, median(secondsOf(laterStart)) / empty);
    std::printf("                            default start     %7.1f ms   ratio %5.2f  (the splash, what `glenmarrow`"
                " shows first; a fresh data folder)\n",
                median(secondsOf(defaultStart)) * 1e3, median(secondsOf(defaultStart)) / empty);
    std::printf("                            driver's first    %7.1f ms   ratio %5.2f  (a first launch on a machine whose"
                " GL driver has compiled none of the game's programs yet: its shader cache empty; timed after the"
                " rest)\n",
                median(secondsOf(coldDriverStart)) * 1e3, median(secondsOf(coldDriverStart)) / empty);
    std::printf("  the main thread's steps, ms (medians)\n");
    std::printf("    empty SDL2 window       %s\n", stepMedians(emptyStart).c_str());
    std::printf("    first launch            %s\n", stepMedians(gameStart).c_str());
    std::printf("    later launch            %s\n", stepMedians(laterStart).c_str());
    std::printf("    default start           %s\n", stepMedians(defaultStart).c_str());
    std::printf("    driver's first          %s\n", stepMedians(coldDriverStart).c_str());
    std::printf("  the worst frame of the first %.0f s after the first frame (%d launches each; 60 frames a second is"
                " 16.7 ms)\n",
                kFirstSeconds, kFirstSecondsRuns);
    for (auto [what, runs] : {std::pair{"first launch", &firstSeconds}, std::pair{"default start", &firstSecondsDefault}}) {
      std::vector<double> worst;
      for (const StartUp& r : *runs)
        for (const auto& [name, seconds] : r.steps)
          if (name == "worst") worst.push_back(seconds);
      std::printf("    %-22s  median %6.1f ms   longest %6.1f ms\n", what, median(worst) * 1e3,
                  *std::max_element(worst.begin(), worst.end()) * 1e3);
    }
  }
  if (startOnly) return 0;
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
