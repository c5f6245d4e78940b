// The web session: start-up, the browser's event callbacks and the frame loop.
//
// Sections: page glue (JS the session calls), the session (start, frame,
// events), the exported calls the page makes (state report, back gesture).
//
// Events arrive from the browser between animation frames; they are gathered
// in PendingInput and fed at the start of the next frame, exactly as the
// desktop gathers SDL's. The canvas is fixed at the page's top-left corner, so
// client coordinates are canvas coordinates.
#include "platform/web/web_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "engine/content/content_error.h"
#include "engine/core/log.h"
#include "engine/input/pending_input.h"
#include "engine/input/tilt_control.h"
#include "platform/headless/runtime.h"
#include "platform/host/local_host.h"
#include "platform/host/network_ad_watch.h"
#include "platform/web/local_storage.h"
#include "platform/web/state_report.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_config.h"
#include "platform/web/web_key_names.h"
#include "render/overlay.h"
#include "render/renderer.h"

namespace gm {

namespace {

// ---- page glue ----------------------------------------------------------------

EM_JS(char*, gm_web_config_text, (), {
  return gmNewUTF8(window.glenmarrowConfigText || "");
});

// The game's log in the browser's console, at its level, so errors show as errors.
EM_JS(void, gm_web_console, (int level, const char* line, int length), {
  var text = UTF8ToString(line, length);
  if (level == 2) console.error(text);
  else if (level == 1) console.warn(text);
  else console.log(text);
});

// Shares through the system's share sheet where the browser has one, else
// puts the text on the clipboard. Both finish later; false when neither exists.
EM_JS(int, gm_web_share, (const char* text), {
  var t = UTF8ToString(text);
  if (navigator.share) {
    navigator.share({ text: t }).catch(function() {});
    return 1;
  }
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(t).catch(function(e) { console.warn("glenmarrow: the clipboard refused the text: " + e); });
    return 1;
  }
  return 0;
});

EM_JS(void, gm_web_show_failure, (const char* message), {
  var text = UTF8ToString(message);
  console.error("glenmarrow: " + text);
  if (window.glenmarrowPage) window.glenmarrowPage.failure(text);
});

EM_JS(void, gm_web_first_frame, (), {
  if (window.glenmarrowPage) window.glenmarrowPage.firstFrame();
});

EM_JS(void, gm_web_goodbye, (), {
  var a = window.glenmarrowAudio;
  if (a && a.ctx) a.ctx.suspend();
  if (window.glenmarrowPage) window.glenmarrowPage.goodbye();
});

// 0 portrait, 1 upside down, 2 landscape left, 3 landscape right (the
// engine's order), from the screen's orientation where the browser has it.
EM_JS(int, gm_web_orientation, (), {
  var o = (screen.orientation && screen.orientation.type) || "";
  if (o === "portrait-secondary") return 1;
  if (o === "landscape-primary") return 2;
  if (o === "landscape-secondary") return 3;
  if (o) return 0;
  return innerWidth > innerHeight ? 2 : 0;
});

// iOS reports gravity with the opposite sign to the W3C axes Android follows.
EM_JS(int, gm_web_motion_sign, (), {
  return /iPhone|iPad|iPod/.test(navigator.userAgent) ? 1 : -1;
});

constexpr double kLongestFrameSeconds = 0.25;
constexpr double kStandardGravity = 9.80665;
// A display faster than the game's target draws every other frame or so;
// the slack keeps a 60 Hz display from skipping frames that come a little early.
constexpr double kFrameSlackSeconds = 0.004;

// ---- the session ------------------------------------------------------------------

class WebSession {
 public:
  int start();
  void frame();
  std::string state();
  std::string screenPoint(const std::string& object, const std::string& camera) {
    return screenPointReport(runtime_->world(), object, camera);
  }
  std::string guiButton(const std::string& label) { return guiButtonReport(runtime_->world(), label); }
  void back();

 private:
  void resizeCanvas();
  Vec2 toPixels(double clientX, double clientY) const;
  void goToBackground(bool hidden);
  void releaseEverything();
  void goodbye();
  void installCallbacks();

  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);
  static EM_BOOL onMotion(int type, const EmscriptenDeviceMotionEvent* e, void* self);
  static EM_BOOL onVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);
  static EM_BOOL onBlur(int type, const EmscriptenFocusEvent* e, void* self);
  static const char* onUnload(int type, const void* reserved, void* self);

  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<LocalHost> host_;
  NetworkAdWatch networkAds_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<WebAudioOutput> audio_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
  PendingInput pending_;
  TiltControl tilt_;
  bool tiltLeft_ = false, tiltRight_ = false;
  std::set<std::string> heldKeys_;
  long touchId_ = -1;        // the touch that is the pointer, -1 when none
  bool mouseHeld_ = false;
  Vec2 lastPointer_{};       // where a press released by force ends
  bool hasMotion_ = false;
  Vec3 motion_{0, 0, -1};
  float motionSign_ = -1;
  bool background_ = false;
  bool ended_ = false;
  int width_ = 0, height_ = 0;        // canvas pixels
  double cssWidth_ = 1, cssHeight_ = 1;
  double last_ = 0;
  double frameSeconds_ = 0;  // the frame being run, for the host's timers
  int framesDrawn_ = 0;
};

WebSession* gSession = nullptr;

int WebSession::start() {
  Log::setSink([](LogLevel level, std::string_view line) {
    int l = level == LogLevel::Error ? 2 : (level == LogLevel::Warning ? 1 : 0);
    gm_web_console(l, line.data(), int(line.size()));
  });
  WebConfig config;
  {
    char* text = gm_web_config_text();
    std::string configText = text;
    std::free(text);
    try {
      config = parseWebConfig(configText, "config.json");
    } catch (const std::invalid_argument& e) {
      gm_web_show_failure(e.what());
      return 2;
    }
  }

  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.antialias = EM_TRUE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  gl_ = emscripten_webgl_create_context("#canvas", &attrs);
  if (gl_ <= 0) {
    gm_web_show_failure("this browser cannot draw the game: WebGL 2 is not available");
    return 1;
  }
  emscripten_webgl_make_context_current(gl_);

  RuntimeOptions ro;
  ro.contentDir = "/content";
  ro.memoryBackend = openLocalStorageBackend();
  ro.realNetwork = true;
  ro.realDevice = true;
  ro.renderAudio = false;  // WebAudioOutput pulls or advances the mixer itself
  ro.settingOverrides = config.overrides;
  double t0 = emscripten_get_now();
  try {
    runtime_ = std::make_unique<Runtime>(ro);
  } catch (const ContentError& e) {
    gm_web_show_failure((std::string("bad content: ") + e.what()).c_str());
    return 1;
  } catch (const std::invalid_argument& e) {
    gm_web_show_failure((std::string("config.json: ") + e.what()).c_str());
    return 2;
  }
  LocalHost::Services hs;
  hs.store = &runtime_->store();
  hs.device = &runtime_->device();
  hs.copyToClipboard = [](const std::string& text) { return gm_web_share(text.c_str()) != 0; };
  hs.showSplash = config.scene == 0;
  host_ = std::make_unique<LocalHost>(std::move(hs));
  host_->bind(runtime_->bridge());

  World& world = runtime_->world();
  if (config.scene >= int(world.buildList().size())) {
    gm_web_show_failure(("config.json: /scene: there is no scene " + std::to_string(config.scene)).c_str());
    return 2;
  }
  if (config.seed) world.random().setFixedSeed(*config.seed);

  try {
    RendererOptions options;
    options.dialect = ShaderDialect::Gles300;
    options.fontDir = "/fonts";
    renderer_ = std::make_unique<Renderer>(options);
  } catch (const std::exception& e) {
    gm_web_show_failure((std::string("the renderer cannot start: ") + e.what()).c_str());
    return 1;
  }
  audio_ = std::make_unique<WebAudioOutput>(runtime_->mixer());
  motionSign_ = float(gm_web_motion_sign());

  resizeCanvas();
  world.setRenderHook([this] { renderer_->drawWorld(runtime_->world(), width_, height_); });
  runtime_->feedInput = [this](Input& in) {
    pending_.feed(in);
    in.setScreen(width_, height_);
    in.setOrientation(ScreenOrientation(gm_web_orientation()));
    if (tilt_.active()) in.setAcceleration(tilt_.acceleration());
    else if (hasMotion_) in.setAcceleration(motion_);
    host_->update(frameSeconds_, in);
  };
  installCallbacks();
  double t1 = emscripten_get_now();
  runtime_->start(config.scene);
  double t2 = emscripten_get_now();
  Log::info("web: " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels, WebGL 2; content and sounds in " +
            std::to_string(int(t1 - t0)) + " ms, the first scene in " + std::to_string(int(t2 - t1)) + " ms");
  last_ = emscripten_get_now() / 1000.0;
  return 0;
}

void WebSession::installCallbacks() {
  const char* canvas = "#canvas";
  emscripten_set_touchstart_callback(canvas, this, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback(canvas, this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(canvas, this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(canvas, this, EM_TRUE, onMouse);
  // Moves and the release are followed outside the canvas too, as a finger
  // leaving the screen still ends its swipe.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
  emscripten_set_devicemotion_callback(this, EM_TRUE, onMotion);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, onVisibility);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onBlur);
  emscripten_set_beforeunload_callback(this, onUnload);
}

void WebSession::resizeCanvas() {
  emscripten_get_element_css_size("#canvas", &cssWidth_, &cssHeight_);
  cssWidth_ = std::max(cssWidth_, 1.0);
  cssHeight_ = std::max(cssHeight_, 1.0);
  double ratio = emscripten_get_device_pixel_ratio();
  int w = std::max(1, int(std::lround(cssWidth_ * ratio)));
  int h = std::max(1, int(std::lround(cssHeight_ * ratio)));
  if (w != width_ || h != height_) {
    emscripten_set_canvas_element_size("#canvas", w, h);
    width_ = w;
    height_ = h;
  }
}

Vec2 WebSession::toPixels(double clientX, double clientY) const {
  double sx = width_ / cssWidth_, sy = height_ / cssHeight_;
  return {float((clientX + 0.5) * sx), float((cssHeight_ - clientY - 0.5) * sy)};
}

void WebSession::frame() {
  if (ended_) return;
  double now = emscripten_get_now() / 1000.0;
  double elapsed = now - last_;
  World& world = runtime_->world();
  int target = world.time().targetFrameRate();
  if (target > 0 && elapsed < 1.0 / target - kFrameSlackSeconds) return;
  last_ = now;
  double dt = std::clamp(elapsed, 0.0, kLongestFrameSeconds);

  resizeCanvas();
  tilt_.setKeys(tiltLeft_, tiltRight_);
  tilt_.update(dt);
  frameSeconds_ = dt;
  runtime_->frame(dt);
  renderer_->drawGui(world.gui(), width_, height_);
  host_->queueOverlays(width_, height_, networkAds_.fullScreenUp(world));
  renderer_->drawOverlays(width_, height_);
  renderer_->endFrame();
  audio_->pump(dt);
  if (++framesDrawn_ == 1) gm_web_first_frame();
  // The sounds are made one a frame, once the frame is handed over, so the
  // first picture does not wait for them (this build has no threads).
  runtime_->clips().synthesizeNext();
  if (runtime_->device().quitRequested()) goodbye();
}

void WebSession::goToBackground(bool hidden) {
  if (hidden == background_ || ended_) return;
  background_ = hidden;
  if (hidden) {
    releaseEverything();
    // The page may never come back (a phone closing the tab): save now.
    runtime_->store().save();
  }
  runtime_->world().applicationPause(hidden);
  // The time spent hidden is not game time.
  last_ = emscripten_get_now() / 1000.0;
}

void WebSession::releaseEverything() {
  // Keys and presses held when focus left never see their release.
  for (const std::string& k : heldKeys_) pending_.keyUp(k);
  heldKeys_.clear();
  tiltLeft_ = tiltRight_ = false;
  if (touchId_ >= 0 || mouseHeld_) pending_.pointerUp(lastPointer_);
  touchId_ = -1;
  mouseHeld_ = false;
}

void WebSession::goodbye() {
  ended_ = true;
  runtime_->store().save();
  runtime_->device().setKeepScreenAwake(false);
  emscripten_cancel_main_loop();
  gm_web_goodbye();
}

void WebSession::back() {
  pending_.keyDown("escape");
  pending_.keyUp("escape");
}

std::string WebSession::state() {
  FrontEndFacts facts;
  facts.framesDrawn = framesDrawn_;
  facts.width = width_;
  facts.height = height_;
  facts.background = background_;
  facts.audio = audio_ ? audio_->state() : "off";
  return stateReport(runtime_->world(), facts);
}

// ---- event callbacks ------------------------------------------------------------

EM_BOOL WebSession::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto& s = *static_cast<WebSession*>(self);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    Vec2 p = s.toPixels(double(t.clientX), double(t.clientY));
    if (t.identifier == s.touchId_ || s.touchId_ < 0) s.lastPointer_ = p;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART && s.touchId_ < 0 && !s.mouseHeld_) {
      s.touchId_ = t.identifier;
      s.pending_.pointerDown(p);
    } else if (t.identifier == s.touchId_) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        s.pending_.pointerMove(p);
      } else if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
        s.pending_.pointerUp(p);
        s.touchId_ = -1;
      }
    }
  }
  // Consumed: no scrolling, zooming, selection or emulated mouse events.
  return EM_TRUE;
}

EM_BOOL WebSession::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto& s = *static_cast<WebSession*>(self);
  Vec2 p = s.toPixels(double(e->clientX), double(e->clientY));
  if (s.mouseHeld_ || type == EMSCRIPTEN_EVENT_MOUSEDOWN) s.lastPointer_ = p;
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      if (e->button != 0 || s.touchId_ >= 0) return EM_FALSE;
      s.mouseHeld_ = true;
      s.pending_.pointerDown(p);
      return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      if (s.mouseHeld_) s.pending_.pointerMove(p);
      return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      if (e->button != 0 || !s.mouseHeld_) return EM_FALSE;
      s.mouseHeld_ = false;
      s.pending_.pointerUp(p);
      return EM_FALSE;
    default: return EM_FALSE;
  }
}

EM_BOOL WebSession::onKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto& s = *static_cast<WebSession*>(self);
  std::string_view name = webKeyName(e->key, e->code);
  if (name.empty()) return EM_FALSE;
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const bool toBrowser = webKeyLeftToBrowser(name, e->ctrlKey, e->altKey, e->metaKey);
  if (down && e->repeat) return toBrowser ? EM_FALSE : EM_TRUE;
  if (name == TiltControl::kLeftKey) s.tiltLeft_ = down;
  if (name == TiltControl::kRightKey) s.tiltRight_ = down;
  if (down) {
    s.heldKeys_.emplace(name);
    s.pending_.keyDown(name);
  } else {
    s.heldKeys_.erase(std::string(name));
    s.pending_.keyUp(name);
  }
  // Arrows and space would scroll the page; reload, zoom and the like stay the browser's.
  return toBrowser ? EM_FALSE : EM_TRUE;
}

EM_BOOL WebSession::onMotion(int, const EmscriptenDeviceMotionEvent* e, void* self) {
  auto& s = *static_cast<WebSession*>(self);
  // Emscripten 3.1.6 never fills supportedFields; a reading the device lacks arrives as NaN.
  if (std::isnan(e->accelerationIncludingGravityX) || std::isnan(e->accelerationIncludingGravityY) ||
      std::isnan(e->accelerationIncludingGravityZ))
    return EM_FALSE;
  // The engine reads the phone lying face up as (0, 0, -1) g.
  const float k = s.motionSign_ / float(kStandardGravity);
  s.motion_ = {float(e->accelerationIncludingGravityX) * k, float(e->accelerationIncludingGravityY) * k,
               float(e->accelerationIncludingGravityZ) * k};
  s.hasMotion_ = true;
  return EM_FALSE;
}

EM_BOOL WebSession::onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
  static_cast<WebSession*>(self)->goToBackground(e->hidden);
  return EM_FALSE;
}

EM_BOOL WebSession::onBlur(int, const EmscriptenFocusEvent*, void* self) {
  static_cast<WebSession*>(self)->releaseEverything();
  return EM_FALSE;
}

const char* WebSession::onUnload(int, const void*, void* self) {
  auto& s = *static_cast<WebSession*>(self);
  if (!s.ended_) s.runtime_->store().save();
  return nullptr;  // leave without asking
}

void runFrame() { gSession->frame(); }

}  // namespace

int startWebGame() {
  gSession = new WebSession();  // lives as long as the page
  int status = gSession->start();
  if (status != 0) return status;
  emscripten_set_main_loop(runFrame, 0, 0);
  return 0;
}

}  // namespace gm

// ---- calls from the page ------------------------------------------------------------

extern "C" {

// The state report as JSON text; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* gm_web_state() {
  static std::string text;
  text = gm::gSession ? gm::gSession->state() : "{}";
  return text.c_str();
}

// Where an object is on the screen (see screenPointReport); valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* gm_web_screen_point(const char* objectPath, const char* cameraPath) {
  static std::string text;
  text = gm::gSession ? gm::gSession->screenPoint(objectPath, cameraPath) : "null";
  return text.c_str();
}

// Where the GUI button with this label is (see guiButtonReport); valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* gm_web_gui_button(const char* label) {
  static std::string text;
  text = gm::gSession ? gm::gSession->guiButton(label) : "null";
  return text.c_str();
}

// The browser's back gesture or button, caught by the page: the game's back key.
EMSCRIPTEN_KEEPALIVE void gm_web_back() {
  if (gm::gSession) gm::gSession->back();
}

}
