// The desktop session: window, renderer, audio, input and the frame loop.
//
// One frame: SDL events are gathered (window, keys, mouse, gamepad), then the
// runtime's frame feeds them into Input with the drawable size and tilt, the
// world runs and its render hook draws the cameras; overlays go on top, a
// screenshot is taken if due, the frame is presented, and the pacer holds the
// engine's target frame rate.
#include "platform/desktop/desktop_app.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include <SDL.h>

#include "engine/content/content_error.h"
#include "engine/core/log.h"
#include "platform/desktop/compiler_warm_up.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/desktop/input_mapping.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/sdl_window.h"
#include "platform/desktop/window_focus.h"
#include "platform/headless/platform_services.h"
#include "platform/headless/runtime.h"
#include "platform/host/local_host.h"
#include "platform/host/network_ad_watch.h"
#include "platform/native/background_thread.h"
#include "render/gl_program.h"
#include "render/gl_program_cache.h"
#include "render/image_file.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/shaders.h"

namespace gm {

namespace {

constexpr double kFixedFrameSeconds = 1.0 / 60;
// A frame longer than this (a breakpoint, a dragged window) is not replayed as game time.
constexpr double kLongestFrameSeconds = 0.25;

// The main thread's steps up to the first frame, each timed from the end of
// the one before.
class StartUpClock {
 public:
  void step(const char* name) {
    const double t = FramePacer::now();
    steps_.push_back({name, t - last_});
    last_ = t;
  }
  // Time inside the coming step that belongs to the one after it (the
  // first frame's draw runs inside the world's update).
  void carryOver(double seconds) { carried_ += seconds; }
  void stepCarrying(const char* name) {
    step(name);
    steps_.back().seconds -= carried_;
    last_ -= carried_;
    carried_ = 0;
  }
  const std::vector<StartUpStep>& steps() const { return steps_; }

 private:
  double last_ = FramePacer::now();
  double carried_ = 0;
  std::vector<StartUpStep> steps_;
};

class DesktopSession {
 public:
  explicit DesktopSession(const DesktopOptions& o) : options_(o), fixedClock_(o.screenshot.has_value()) {}

  int run();

 private:
  void handle(const SDL_Event& e);
  void openController(int index);
  struct Loaded {
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<LocalHost> host;
  };
  Loaded load(const RuntimeOptions& ro, bool splashFirst);
  void finishStartUp();
  bool buildNextProgram();
  bool checkNextContent();
  bool finished() const;

  const DesktopOptions& options_;
  // Screenshots step the clock by exactly 1/60 s a frame, like headless runs,
  // so a picture at a time is reproducible however slow the machine draws.
  const bool fixedClock_;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<ProgramCache> programs_;
  std::unique_ptr<CompilerWarmUp> compilerWarmUp_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<LocalHost> host_;
  NetworkAdWatch networkAds_;
  double frameSeconds_ = 0;  // the frame being run, for the host's timers
  AudioDevice audio_;
  FramePacer pacer_;
  PendingInput pending_;
  TiltControl tilt_;
  SDL_GameController* controller_ = nullptr;
  bool tiltLeft_ = false, tiltRight_ = false;
  WindowFocus focus_;
  bool quit_ = false;
  bool startedUp_ = false;
  bool contentChecked_ = false;  // every scene was built once to find faults
  bool programsReady_ = false;  // every GL program is linked
  double clock_ = 0;
  StartUpClock startUp_;
};

// The sample count the "multisample" setting asks for. The setting is read
// here, before the Runtime that reads it properly exists; a bad value or file
// is reported by the Runtime a moment later.
int windowMultisample(const DesktopOptions& o) {
  try {
    std::string v = loadGameSettings(o.contentDir ? *o.contentDir : defaultContentDir(), o.overrides)
                         .getString("multisample", "auto");
    return v == "auto" ? WindowOptions::kAutoMultisample : std::stoi(v);
  } catch (const std::exception&) {
    return WindowOptions::kAutoMultisample;
  }
}

// Whether a first frame would compile a program from its GLSL: one of those
// it may draw with is not in the cache of programs.
bool compilesGlsl(const ProgramCache& cache) {
  for (const ShaderProgramSource* p : {&kPlainMeshProgram, &kMeshProgram, &kTextProgram, &kOverlayProgram})
    if (!cache.holds(composeShader(ShaderDialect::Gl330Core, ShaderStage::Vertex, p->vertex),
                     composeShader(ShaderDialect::Gl330Core, ShaderStage::Fragment, p->fragment)))
      return true;
  return false;
}

int DesktopSession::run() {
  RuntimeOptions ro;
  if (options_.contentDir) ro.contentDir = *options_.contentDir;
  ro.dataDir = options_.dataDir;
  ro.realNetwork = true;
  ro.realDevice = true;
  ro.settingOverrides = options_.overrides;
  // The other scenes are checked one a frame after the first frame.
  ro.firstScene = options_.scene;
  // Content, sounds and the save game load on a worker while the window and
  // the renderer start here: neither needs the other before the first frame,
  // and SDL and GL stay on this thread. Of the sounds only the music is made
  // before the first frame; the rest would only take the machine from it.
  // The first scene is made there too, once the host it talks to is bound:
  // the world has no thread of its own until the first frame.
  holdClipsAhead();
  struct ReleaseClipsAhead {
    ~ReleaseClipsAhead() { releaseClipsAhead(); }
  } releaseClipsWhateverHappens;
  // The house's splash covers the first frames of a plain start.
  const bool splashFirst = options_.scene == 0 && !options_.contentDir;
  std::future<Loaded> loading = std::async(std::launch::async, [ro, this, splashFirst] {
    markAsBackgroundWork();
    return load(ro, splashFirst);
  });
  WindowOptions wo;
  wo.width = options_.width;
  wo.height = options_.height;
  wo.vsync = !fixedClock_;
  wo.allowOffscreen = fixedClock_;
  wo.multisample = windowMultisample(options_);
  try {
    window_ = std::make_unique<DesktopWindow>(wo);
    startUp_.step("window");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glenmarrow: %s\n", e.what());
    try {
      loading.get();  // closed before the caller falls back to headless, which opens the same save
    } catch (...) {
    }
    return kNoWindow;
  }

  // Programs linked at an earlier start are taken from the data folder's cache.
  programs_ = std::make_unique<ProgramCache>(options_.dataDir / "cache" / "programs",
                                             [](const char* name) { return SDL_GL_GetProcAddress(name); });
  // A start that compiles GLSL pays the driver's first-compile cost on a
  // helper while the scene is built and its first frame updated
  // (platform/desktop/compiler_warm_up.h). The splash's first frame has
  // nothing to build first: its first program would only wait for the
  // helper.
  if (!splashFirst && compilesGlsl(*programs_))
    compilerWarmUp_ = std::make_unique<CompilerWarmUp>(window_->sdl());
  try {
    RendererOptions rendering;
    rendering.programCache = programs_.get();
    rendering.programsWhenUsed = true;
    startUp_.step("program cache");
    renderer_ = std::make_unique<Renderer>(rendering);
    startUp_.step("renderer");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glenmarrow: the renderer cannot start: %s\n", e.what());
    try {
      loading.get();
    } catch (...) {
    }
    return 1;
  }

  try {
    Loaded loaded = loading.get();
    runtime_ = std::move(loaded.runtime);
    host_ = std::move(loaded.host);
    startUp_.step("waiting for content and scene");
  } catch (const ContentError& e) {
    std::fprintf(stderr, "glenmarrow: bad content: %s\n", e.what());
    return 1;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "glenmarrow: %s\n", e.what());
    return 2;
  }
  World& world = runtime_->world();

  int dw = 0, dh = 0;
  window_->drawableSize(dw, dh);
  Log::info("window: " + std::to_string(dw) + " x " + std::to_string(dh) + " pixels on " + SDL_GetCurrentVideoDriver() +
            ", " + window_->glDescription() + ", " +
            (window_->multisample() > 0 ? std::to_string(window_->multisample()) + "x multisampling" : "no multisampling"));

  // A screenshot run draws only the frame it keeps: nothing in the game
  // depends on drawing, and software GL makes every skipped frame count.
  // Neither does a first frame that the host's splash view covers whole
  // draw the world and the GUI beneath it: the frames after it, under the
  // same still splash, draw them first.
  bool draw = true;
  auto underSplash = [&] { return !startedUp_ && host_->splashShown(); };
  world.setRenderHook([&] {
    if (!draw || underSplash()) return;
    const double t0 = startedUp_ ? 0 : FramePacer::now();
    renderer_->drawWorld(world, dw, dh);
    if (!startedUp_) startUp_.carryOver(FramePacer::now() - t0);
  });
  runtime_->feedInput = [&](Input& in) {
    pending_.feed(in);
    in.setScreen(dw, dh);
    if (tilt_.active()) in.setAcceleration(tilt_.acceleration());
    host_->update(frameSeconds_, in);
  };
  startUp_.step("hooks");
  // The front end's cap on drawing; the scripts may ask for less.
  const int frameRateCap = runtime_->settings().getInt("frameRate", 60);

  int status = 0;
  double last = FramePacer::now();
  double lastShown = last;
  while (!quit_) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (quit_) break;

    double now = FramePacer::now();
    double dt = fixedClock_ ? kFixedFrameSeconds : std::min(now - last, kLongestFrameSeconds);
    last = now;
    tilt_.setKeys(tiltLeft_, tiltRight_);
    tilt_.update(dt);
    window_->drawableSize(dw, dh);
    const bool shotDue = options_.screenshot && clock_ + dt + 1e-9 >= options_.screenshotAt;
    draw = !options_.screenshot || shotDue;
    frameSeconds_ = dt;
    if (!startedUp_) startUp_.step("events");
    try {
      runtime_->frame(dt);
      clock_ += dt;
      if (!startedUp_) startUp_.stepCarrying("first update");
      if (draw) {
        if (!underSplash()) renderer_->drawGui(world.gui(), dw, dh);
        host_->queueOverlays(dw, dh, networkAds_.fullScreenUp(world));
        renderer_->drawOverlays(dw, dh);
        if (!startedUp_) startUp_.step("first draw");
      } else {
        Overlay::clear();
      }
    } catch (const ProgramError& ex) {
      std::fprintf(stderr, "glenmarrow: the renderer cannot draw: %s\n", ex.what());
      status = 1;
      break;
    }

    if (shotDue) {
      try {
        writePng(*options_.screenshot, readFramebuffer(dw, dh));
        std::printf("glenmarrow: screenshot %s (%d x %d) at %.3f s\n", options_.screenshot->string().c_str(), dw, dh,
                    clock_);
      } catch (const std::exception& ex) {
        std::fprintf(stderr, "glenmarrow: %s\n", ex.what());
        status = 1;
      }
      break;
    }
    if (draw) {
      window_->swap();
      renderer_->endFrame();
      if (!startedUp_) startUp_.step("present");
      if (runtime_->framesRun() == 1 && options_.afterFirstFrame) options_.afterFirstFrame(startUp_.steps());
      if (options_.afterFrame) {
        const double shown = FramePacer::now();
        options_.afterFrame(shown - lastShown);
        lastShown = shown;
      }
    }
    if (!startedUp_) {
      finishStartUp();
    } else if (!contentChecked_) {
      if (!checkNextContent()) {
        status = 1;
        break;
      }
    } else if (!programsReady_ && !buildNextProgram()) {
      status = 1;
      break;
    }
    if (finished()) break;
    // A window in the background still runs (the scripts pause themselves)
    // but need not draw faster than this.
    if (!fixedClock_) pacer_.wait(focus_.background() ? 20 : std::min(world.time().targetFrameRate(), frameRateCap));
  }

  if (!fixedClock_ && clock_ > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "desktop: %d frames in %.1f s, %.0f a second", runtime_->framesRun(), clock_,
                  runtime_->framesRun() / clock_);
    Log::info(line);
  }
  // The device's callback must stop before the mixer it pulls goes away; the
  // runtime saves the store as it closes.
  audio_.close();
  world.setRenderHook(nullptr);
  compilerWarmUp_.reset();
  renderer_.reset();
  runtime_.reset();
  host_.reset();
  if (controller_) SDL_GameControllerClose(controller_);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  window_.reset();
  return status;
}

// On the loading worker: the runtime, the host bound to it and the first
// scene made. Throws ContentError for bad content and std::invalid_argument
// for a bad --scene or --input, each before the scene is made.
DesktopSession::Loaded DesktopSession::load(const RuntimeOptions& ro, bool splashFirst) {
  Loaded out;
  out.runtime = std::make_unique<Runtime>(ro);
  Runtime& runtime = *out.runtime;
  World& world = runtime.world();
  if (options_.scene >= int(world.buildList().size()))
    throw std::invalid_argument("--scene " + std::to_string(options_.scene) + ": no such scene (the build list of " +
                                runtime.content().root().string() + " has " + std::to_string(world.buildList().size()) + ")");
  if (options_.inputFile) {
    try {
      runtime.inputScript() = InputScript::load(*options_.inputFile);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(std::string("--input ") + e.what());
    }
  }
  // Nothing sounds before the audio device is opened after the first frame.
  runtime.setRenderAudio(false);
  LocalHost::Services hs;
  hs.store = &runtime.store();
  hs.device = &runtime.device();
  hs.copyToClipboard = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
  if (const char* user = std::getenv("USER"); user && *user) hs.playerName = user;
  hs.showSplash = splashFirst;
  out.host = std::make_unique<LocalHost>(std::move(hs));
  out.host->bind(runtime.bridge());
  if (options_.seed) world.random().setFixedSeed(*options_.seed);
  // The first frame's scripts save the store several times (missions and
  // achievements set up their keys); those saves are made as one after the
  // frame is on screen, in finishStartUp.
  runtime.store().holdSaves();
  runtime.start(options_.scene);
  return out;
}

// What can wait until the first picture is up: the first frame's saves
// (each a sync of the disk), making the sounds not played yet, opening the
// audio device, which takes from a few ms to a tenth of a second (longer
// where there is no sound card and every driver is tried), and looking for
// gamepads (SDL then reports the ones plugged in as added). Sounds asked for
// in the first frame start from their beginning once the device pulls the
// mixer.
void DesktopSession::finishStartUp() {
  startedUp_ = true;
  compilerWarmUp_.reset();
  runtime_->store().releaseSaves();
  releaseClipsAhead();
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // The device mixes when there is one; without it the runtime keeps pulling
  // the mixer itself each frame, so sounds still end on time.
  const bool sound = !options_.mute && audio_.open(44100, 2);
  if (sound) audio_.attach(&runtime_->mixer());
  runtime_->setRenderAudio(!sound);
}

// The scenes the first frame did not need checked, one a frame after it (the
// longest takes a few ms), and before any of them loads (the runtime sees to
// that), so bad content still stops the game within its first frames with
// every fault listed. False when a fault is found.
bool DesktopSession::checkNextContent() {
  try {
    contentChecked_ = !runtime_->checkNextContent();
  } catch (const ContentError& e) {
    std::fprintf(stderr, "glenmarrow: bad content: %s\n", e.what());
    return false;
  }
  return true;
}

// The programs the first frame did not need, one a frame after it (each
// takes a few ms on a software rasteriser, well within a frame's idle time),
// so none is linked in the middle of a later scene's first frame; then they
// go to the cache. False when one does not build.
bool DesktopSession::buildNextProgram() {
  try {
    if (renderer_->buildNextProgram()) return true;
  } catch (const ProgramError& e) {
    std::fprintf(stderr, "glenmarrow: the renderer cannot start: %s\n", e.what());
    return false;
  }
  programsReady_ = true;
  programs_->storePending();
  Log::info("GL programs: all linked, " + std::to_string(programs_->stats().hits) + " from the cache");
  return true;
}

bool DesktopSession::finished() const {
  if (runtime_->device().quitRequested()) return true;
  return options_.seconds && clock_ + 1e-9 >= *options_.seconds;
}

void DesktopSession::openController(int index) {
  if (controller_ || !SDL_IsGameController(index)) return;
  controller_ = SDL_GameControllerOpen(index);
  if (controller_) Log::info(std::string("gamepad: ") + SDL_GameControllerName(controller_) + " (left stick tilts)");
}

void DesktopSession::handle(const SDL_Event& e) {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  auto pixels = [&](int x, int y) {
    window_->windowSize(ww, wh);
    window_->drawableSize(dw, dh);
    return windowToPixels(x, y, ww, wh, dw, dh);
  };
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      // A screenshot run is a recording, never "in the background" (Xvfb has no focus to give).
      if (fixedClock_) break;
      if (std::optional<bool> background = focus_.onWindowEvent(e.window.event))
        runtime_->world().applicationPause(*background);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.keysym.sym == SDLK_F11) window_->toggleFullScreen();
      std::string_view name = inputKeyName(e.key.keysym.sym);
      if (name.empty()) break;
      if (name == TiltControl::kLeftKey) tiltLeft_ = down;
      if (name == TiltControl::kRightKey) tiltRight_ = down;
      if (down) pending_.keyDown(name);
      else pending_.keyUp(name);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      // Keep the drag even when it leaves the window, as a finger leaves no screen.
      SDL_CaptureMouse(SDL_TRUE);
      pending_.pointerDown(pixels(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.state & SDL_BUTTON_LMASK) pending_.pointerMove(pixels(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      SDL_CaptureMouse(SDL_FALSE);
      pending_.pointerUp(pixels(e.button.x, e.button.y));
      break;
    case SDL_CONTROLLERDEVICEADDED: openController(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (controller_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
        tilt_.setStick(0);
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) tilt_.setStick(float(e.caxis.value) / 32767.f);
      break;
    default: break;
  }
}

}  // namespace

int runDesktop(const DesktopOptions& options) {
  int status = DesktopSession(options).run();
  SDL_Quit();
  return status;
}

}  // namespace gm
