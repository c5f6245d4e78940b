// The autoplay bot: a player made of code. It reads the world the way a
// player looks at the screen (where the obstacles, pits and pickups ahead
// are, and what shape they have), decides each frame whether to run on,
// change lane, jump or duck, and gives its decision to the game as key
// presses through the runtime's input, exactly as a keyboard would.
//
// Sections: the run's watch (counts and how the run ended); the pickups it
// heads for; the driver (menu tap, key presses, when to plan again, the frame
// loop and the JSON summary). What it sees of the track is bot_track_view,
// how it plans is bot_planner.
#include "platform/headless/autoplay.h"

#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/camera.h"
#include "engine/ui/immediate_gui.h"
#include "game/run/controller_script.h"
#include "game/run/enemy_controller.h"
#include "game/run/in_game_script.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/passability.h"
#include "game/track/pits_main_controller.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/menu_script.h"
#include "platform/headless/bot_planner.h"
#include "platform/headless/bot_track_view.h"
#include "platform/headless/runtime.h"

namespace gm {

namespace {

constexpr float kStep = 0.02f;      // the game's fixed step
constexpr double kFrame = 1.0 / 60;  // the bot's frame
constexpr float kLaneWidth = 16.f;  // lanes at -16, 0, +16 along the left normal
constexpr int kReplanSteps = 40;    // the longest a plan is followed
constexpr float kDriftAllowed = 1;  // units off the plan's baseline before it is made again

// --- the run's watch ---------------------------------------------------------

struct RunSummary {
  double seconds = 0;
  float distance = 0, mileage = 0;
  int levelScore = 0, currency = 0;
  int jumps = 0, ducks = 0, stumbles = 0, powerups = 0;
  std::string ending = "time";
};

class RunWatch {
 public:
  void observe(const World& w, ControllerScriptCS& c, InGameScriptCS& g, EnemyControllerCS* enemy,
               PitsMainControllerCS* pits, PowerupsMainControllerCS* powerups) {
    // A pick-up restarts its powerup's clock at the current time.
    if (powerups) {
      lastPowerupStart_.resize(powerups->fPowerupStartTime.size(), 0.f);
      for (size_t i = 0; i < powerups->fPowerupStartTime.size(); ++i) {
        float t = powerups->fPowerupStartTime[i];
        if (t != lastPowerupStart_[i] && std::fabs(t - w.time().time()) < 0.05f) ++summary.powerups;
        lastPowerupStart_[i] = t;
      }
    }
    if (c.bInJump && !wasInJump_) ++summary.jumps;
    if (c.bInDuck && !wasInDuck_) ++summary.ducks;
    wasInJump_ = c.bInJump;
    wasInDuck_ = c.bInDuck;
    if (enemy) {
      if (enemy->fStumbleStartTime != lastStumbleStart_) {
        lastStumbleStart_ = enemy->fStumbleStartTime;
        ++summary.stumbles;
      }
      // A fatal stumble puts a chasing enemy back to state 0 and costs the energy.
      if (!ended_ && g.isEnergyZero() && (lastEnemyState_ == 2 || lastEnemyState_ == 3) && enemy->iEnemyState != lastEnemyState_) {
        fatalStumble_ = true;
      }
      lastEnemyState_ = enemy->iEnemyState;
    }
    if (!ended_ && g.isEnergyZero()) {
      ended_ = true;
      endTime_ = w.time().timeAsDouble();
      if (pits && pits->isFallingInPit()) summary.ending = "pit";
      else if (fatalStumble_) summary.ending = "second stumble";
      else summary.ending = "obstacle";
      if (fatalStumble_) ++summary.stumbles;
    }
  }
  bool ended() const { return ended_; }
  double endTime() const { return endTime_; }

  RunSummary summary;

 private:
  bool wasInJump_ = false, wasInDuck_ = false, ended_ = false, fatalStumble_ = false;
  float lastStumbleStart_ = 0;
  int lastEnemyState_ = 0;
  std::vector<float> lastPowerupStart_;
  double endTime_ = 0;
};

// --- the pickups it heads for ----------------------------------------------------

float pickupScore(const bot::TrackView& view, int lane) {
  float score = 0;
  for (Vec2 p : view.pickups())
    if (p.x > 0 && p.x < 150 && std::fabs(p.y - float(lane) * -kLaneWidth) < 6) score += 1;
  return score;
}

// The lane next to `lane` with clearly more pickups ahead, or `lane`.
int wantedLane(const bot::TrackView& view, int lane) {
  const float here = pickupScore(view, lane);
  for (int side : {-1, 1})
    if (lane + side >= -1 && lane + side <= 1 && pickupScore(view, lane + side) > here + 1) return lane + side;
  return lane;
}

// --- the driver --------------------------------------------------------------------

using bot::Action;

std::string summaryJson(const RunSummary& s, uint32_t seed) {
  char line[512];
  std::snprintf(line, sizeof line,
                "{\"seed\": %u, \"seconds\": %.2f, \"distance\": %.1f, \"mileage\": %.1f, \"levelScore\": %d, "
                "\"currencyUnits\": %d, \"jumps\": %d, \"ducks\": %d, \"stumbles\": %d, \"powerups\": %d, "
                "\"ended\": \"%s\"}",
                seed, s.seconds, double(s.distance), double(s.mileage), s.levelScore, s.currency, s.jumps, s.ducks,
                s.stumbles, s.powerups, s.ending.c_str());
  return line;
}

// The bot's fingers: the key chosen last frame goes down, the one before
// comes up; a pending tap is pressed in one frame and released in the next.
class Presser {
 public:
  void feed(Input& in) {
    if (!heldKey_.empty()) {
      in.keyUp(heldKey_);
      heldKey_.clear();
    }
    if (tapPhase_ == 1) {
      in.pointerDown(tapAt_);
      tapPhase_ = 2;
    } else if (tapPhase_ == 2) {
      in.pointerUp(tapAt_);
      tapPhase_ = 0;
    }
    if (nextKey_) {
      in.keyDown(nextKey_);
      heldKey_ = nextKey_;
      nextKey_ = nullptr;
    }
  }
  void tap(Vec2 pixels) {
    tapAt_ = pixels;
    tapPhase_ = 1;
  }
  bool tapping() const { return tapPhase_ != 0; }
  void press(const char* key) { nextKey_ = key; }

 private:
  const char* nextKey_ = nullptr;
  std::string heldKey_;
  int tapPhase_ = 0;
  Vec2 tapAt_;
};

// Runs frames until `done` or `frames` have passed; false when it timed out.
template <class F>
bool runUntil(Runtime& rt, int frames, F&& done) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    rt.frame(1.0 / 60);
  }
  return done();
}

// Taps the centre of an object through the camera that shows it.
Vec2 screenPointOf(const Camera& camera, const Transform& t) {
  Vec3 p = camera.worldToScreenPoint(t.position());
  return {p.x, p.y};
}

constexpr const char* kWidgetPlay = "UI Root (2D)/Camera/Anchor/MainMenu/Button_Play";
constexpr const char* kWidgetPlayAgain = "UI Root (2D)/Camera/Anchor/GameOverMenu/Button_PlayAgain";

// Where the keys of play come from and go, across all the runs.
struct TapeDeck {
  AutoplayTape* record = nullptr;
  const AutoplayTape* replay = nullptr;
  size_t next = 0;  // the replayed key of the next frame of play
};

// One run of the game scene: its partners, the planner and the watch.
class Driver {
 public:
  Driver(Runtime& rt, Presser& presser, TapeDeck& tape) : rt_(rt), w_(rt.world()), presser_(presser), tape_(tape) {
    if (!tape.replay) planner_.emplace(passability::RunnerShape{}, 1.0f);
  }

  bool bind() {
    GameObject* player = w_.find("Player");
    if (!player) return false;
    ctrl_ = player->getComponent<ControllerScriptCS>();
    game_ = player->getComponent<InGameScriptCS>();
    points_ = player->getComponent<CheckPointsMainCS>();
    gen_ = player->getComponent<ElementsGeneratorCS>();
    pits_ = player->getComponent<PitsMainControllerCS>();
    powerups_ = player->getComponent<PowerupsMainControllerCS>();
    enemy_ = w_.findComponent<EnemyControllerCS>("Enemy");
    return ctrl_ && game_;
  }

  // Where a widget button is on the screen, if it is there and shown.
  bool widgetButtonAt(const char* path, Vec2& at) {
    GameObject* b = w_.find(path);
    UIRoot* root = b ? widgetRootOf(*b) : nullptr;
    const UIButton* button = b ? b->getComponent<UIButton>() : nullptr;
    if (!root || !button || !button->hitWidget() || !button->isActiveAndEnabled()) return false;
    const Input& in = w_.input();
    WidgetRect r = root->screenRect(*button->hitWidget(), root->screenFor(in.screenWidth(), in.screenHeight()));
    at = {r.x + r.width / 2, r.y + r.height / 2};
    return true;
  }

  // The main menu's play button (3D-text or widget), tapped like a finger
  // would; without either the run is started directly.
  void startRun() {
    auto* menu = w_.findComponent<MenuScriptCS>("MenuGroup");
    Vec2 at;
    if (menu && menu->HUDCamera && !menu->tMainMenuButtons.empty() && menu->tMainMenuButtons[0]) {
      runUntil(rt_, 60, [&] { return menu->CurrentMenu == MenuScriptCS::MainMenu; });
      presser_.tap(screenPointOf(*menu->HUDCamera, *menu->tMainMenuButtons[0]));
      if (runUntil(rt_, 30, [&] { return game_->iMenuStatus == 0; })) return;
      Log::warning("autoplay: the play button did not start the run; starting it directly");
    } else if (runUntil(rt_, 60, [&] { return widgetButtonAt(kWidgetPlay, at); })) {
      presser_.tap(at);
      if (runUntil(rt_, 30, [&] { return game_->iMenuStatus == 0; })) return;
      Log::warning("autoplay: the play button did not start the run; starting it directly");
    }
    game_->launchGame();
  }

  // After a game over: the game-over menu's PLAY AGAIN, as a player taps it.
  // False when there is no such menu or it never showed.
  bool tapPlayAgain() {
    if (w_.find("UI Root (2D)")) return tapWidgetPlayAgain();
    auto* menu = w_.findComponent<MenuScriptCS>("MenuGroup");
    if (!menu || !menu->HUDCamera || menu->tGameOverButtons.size() < 2 || !menu->tGameOverButtons[1]) return false;
    if (!runUntil(rt_, 60 * 10, [&] { return menu->CurrentMenu == MenuScriptCS::GameOverMenu && menu->enabled(); }))
      return false;
    rt_.frame(1.0 / 60);  // the menu takes taps from the frame after it is switched on
    presser_.tap(screenPointOf(*menu->HUDCamera, *menu->tGameOverButtons[1]));
    const int loads = w_.scenesLoaded();
    return runUntil(rt_, 30, [&] { return w_.scenesLoaded() > loads; });
  }

  bool tapWidgetPlayAgain() {
    Vec2 at;
    if (!runUntil(rt_, 60 * 10, [&] { return widgetButtonAt(kWidgetPlayAgain, at); })) return false;
    presser_.tap(at);
    const int loads = w_.scenesLoaded();
    return runUntil(rt_, 30, [&] { return w_.scenesLoaded() > loads; });
  }

  // The front sensor's offset from the character (world x, as the controller
  // places it) in the path's frame: along the heading and along the left normal.
  static Vec2 frontOffset(Vec2 heading) {
    const float ahead = passability::RunnerShape{}.frontAhead;
    return {ahead * heading.x, ahead * ControllerScriptCS::rotateAlongZAxis(heading, 90).x};
  }

  // Seconds of the slide still to play.
  float duckSecondsLeft() const {
    float left = 0.3f;
    if (ctrl_->aPlayer)
      if (AnimationState* slide = ctrl_->aPlayer->findState("slide"); slide && slide->speed > 0)
        left = std::max(0.f, (slide->length() - slide->time) / slide->speed);
    return left;
  }

  // The runner as the planner names it; in the air, the jump the plan began in.
  bot::State observed() const {
    bot::State s;
    s.target = ctrl_->iLanePosition;
    s.q = std::clamp(int(std::lround(-ctrl_->fHorizontalDistance / kLaneWidth * 10)), -10, 10);
    if (ctrl_->bJumpFlag) s.phase = bot::Planner::kJumpPending;
    else if (ctrl_->bInAir) s.phase = bot::Planner::kCurrentJump;
    else if (ctrl_->bInDuck) s.phase = planner_->duckPhase(int(std::lround(duckSecondsLeft() / kStep)));
    return s;
  }

  void plan(int stepNow) {
    const Vec3 at = ctrl_->transform().position();
    const float covered = ctrl_->fCurrentDistance - ctrl_->fCurrentDistanceOnPath;
    if (points_) view_.see(w_, *points_, covered, gen_, ctrl_->fCurrentDistance, {at.x, at.z});
    bot::Start start;
    start.q = std::clamp(int(std::lround(-ctrl_->fHorizontalDistance / kLaneWidth * 10)), -10, 10);
    start.target = ctrl_->iLanePosition;
    start.inAir = ctrl_->bInAir;
    start.y = at.y;
    start.upward = ctrl_->fCurrentUpwardVelocity;
    start.inJump = ctrl_->bInJump;
    start.forwardStep = ctrl_->fCurrentForwardSpeed;
    start.walkSpeed = ctrl_->fCurrentWalkSpeed;
    start.walkAcceleration = ctrl_->fCurrentWalkAccleration;
    start.endingWalkSpeed = ctrl_->fEndingWalkSpeed;
    start.lip = lastGroundY_;
    const Vec2 front = frontOffset(view_.heading());
    planner_->plan(start, view_, front.x, front.y);
    wantedLane_ = wantedLane(view_, ctrl_->iLanePosition);
    planStep_ = stepNow;
    planFrom_ = ctrl_->fCurrentDistance;
    planInAir_ = ctrl_->bInAir;
    planPlacements_ = gen_ ? gen_->iPlacementsMade : 0;
  }

  // This frame's key: the tape's when replaying, else the plan's.
  void decide() {
    Action a = Action::None;
    if (tape_.replay) {
      if (tape_.next < tape_.replay->keys.size()) a = Action(tape_.replay->keys[tape_.next++]);
    } else {
      a = planned();
    }
    if (tape_.record) tape_.record->keys.push_back(uint8_t(a));
    presser_.press(passability::controllerKey(a));
  }

  Action planned() {
    if (game_->isGamePaused() || game_->isEnergyZero() || !ctrl_->bControlsEnabled) return Action::None;
    const Time& time = w_.time();
    const int stepNow = int(std::lround(time.fixedTime() / time.fixedDeltaTime()));
    if (ctrl_->fContactPointY > -1000) lastGroundY_ = ctrl_->fContactPointY;
    // A plan holds until the runner takes off or lands (its jump is then
    // known exactly), its far end comes near, or the runner is not where
    // it expected.
    bot::State s = observed();
    int n = stepNow - planStep_;
    const bool onCourse = n >= 0 && n < kReplanSteps &&
                          std::fabs(ctrl_->fCurrentDistance - planFrom_ - planner_->along(n)) < kDriftAllowed;
    // Obstacles placed since the plan may stand inside it.
    const int placements = gen_ ? gen_->iPlacementsMade : 0;
    if (planStep_ < 0 || !onCourse || ctrl_->bInAir != planInAir_ || placements != planPlacements_ || !planner_->safe(s, n)) {
      plan(stepNow);
      s = observed();
      n = 0;
    }
    const int delay = std::min(1, time.fixedStepsWithin(std::min(kFrame, double(time.maximumDeltaTime())) * time.timeScale()));
    // A jump already kept for the landing goes off whatever is pressed now.
    const bool jumpKept = ctrl_->bDirectionQueueFlag && ctrl_->directionQueue == SwipeDirection::Jump;
    Action a = jumpKept ? Action::None : planner_->choose(s, n, delay, wantedLane_);
    if (a == Action::Duck && ctrl_->bInDuck) a = Action::None;
    return a;
  }

  RunSummary play(double seconds) {
    const double start = w_.time().timeAsDouble();
    const int frames = std::max(0, int(seconds * 60 + 0.5));
    for (int i = 0; i < frames; ++i) {
      decide();
      rt_.frame(1.0 / 60);
      watch_.observe(w_, *ctrl_, *game_, enemy_, pits_, powerups_);
      if (watch_.ended()) break;
    }
    RunSummary s = watch_.summary;
    s.seconds = (watch_.ended() ? watch_.endTime() : w_.time().timeAsDouble()) - start;
    s.distance = ctrl_->fCurrentDistance;
    s.mileage = ctrl_->fCurrentMileage;
    s.levelScore = game_->getLevelScore();
    s.currency = powerups_ ? powerups_->getCurrencyUnits() : 0;
    return s;
  }

 private:
  Runtime& rt_;
  World& w_;
  ControllerScriptCS* ctrl_ = nullptr;
  InGameScriptCS* game_ = nullptr;
  CheckPointsMainCS* points_ = nullptr;
  ElementsGeneratorCS* gen_ = nullptr;
  PitsMainControllerCS* pits_ = nullptr;
  PowerupsMainControllerCS* powerups_ = nullptr;
  EnemyControllerCS* enemy_ = nullptr;
  Presser& presser_;
  TapeDeck& tape_;
  bot::TrackView view_;
  std::optional<bot::Planner> planner_;  // none while a tape is replayed
  int planStep_ = -1;  // the fixed step the plan starts at
  float planFrom_ = 0;  // and the distance
  bool planInAir_ = false;
  int planPlacements_ = 0;
  int wantedLane_ = 0;
  float lastGroundY_ = 0;
  RunWatch watch_;
};

// From the start scene to the game scene, as a player: the consent prompt's
// button when it shows. False when the game scene never came.
bool reachGameScene(Runtime& rt, Presser& presser, int gameScene) {
  World& w = rt.world();
  return runUntil(rt, 60 * 10, [&] {
    if (w.activeSceneIndex() == gameScene && w.find("Player")) return true;
    if (const GuiButtonRecord* accept = w.gui().findButton("ACCEPT"); accept && !presser.tapping()) {
      Vec2 c = accept->rect.center();
      presser.tap({c.x, float(w.input().screenHeight()) - c.y});  // GUI space counts from the top
    }
    return false;
  });
}

}  // namespace

int runAutoplay(Runtime& runtime, const AutoplayOptions& options) {
  World& w = runtime.world();
  w.random().setFixedSeed(options.seed);
  const int scene = w.sceneIndex("Scene_1");
  if (scene < 0) {
    std::fprintf(stderr, "glenmarrow: --autoplay needs the scene \"Scene_1\" in the build list\n");
    return 1;
  }
  if (options.record && options.record == options.replay) {
    std::fprintf(stderr, "glenmarrow: --autoplay: a tape cannot be recorded over while it is replayed\n");
    return 1;
  }
  Presser presser;
  TapeDeck tape{options.record, options.replay};
  if (options.record) *options.record = {};
  auto previousFeed = runtime.feedInput;
  runtime.feedInput = [&presser, previousFeed](Input& in) {
    if (previousFeed) previousFeed(in);
    presser.feed(in);
  };
  struct RestoreFeed {
    Runtime& rt;
    std::function<void(Input&)> feed;
    ~RestoreFeed() { rt.feedInput = feed; }
  } restore{runtime, previousFeed};
  // Headless, no frame is drawn: the bones' poses would go unread.
  struct RestoreDrawn {
    RenderSettings& settings;
    bool drawn;
    ~RestoreDrawn() { settings.drawn = drawn; }
  } restoreDrawn{w.renderSettings(), w.renderSettings().drawn};
  w.renderSettings().drawn = false;

  // A player starts at the start scene; the time limit covers every run.
  runtime.start(0);
  const double deadline = w.time().timeAsDouble() + options.seconds;
  for (int run = 0; run < options.runs; ++run) {
    if (!reachGameScene(runtime, presser, scene)) {
      std::fprintf(stderr, "glenmarrow: --autoplay: the start scene never passed on to \"Scene_1\"\n");
      return 1;
    }
    Driver driver(runtime, presser, tape);
    if (!driver.bind()) {
      std::fprintf(stderr, "glenmarrow: --autoplay: the scene has no \"Player\" with InGameScriptCS and ControllerScriptCS\n");
      return 1;
    }
    if (run == 0 && options.playBegins) options.playBegins();
    runtime.frame(1.0 / 60);  // every component's first frame
    driver.startRun();
    RunSummary s = driver.play(deadline - w.time().timeAsDouble());
    const std::string summary = summaryJson(s, options.seed);
    if (options.record) options.record->summaries.push_back(summary);
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    if (s.ending == "time" || run + 1 == options.runs) break;
    if (!driver.tapPlayAgain()) {
      std::fprintf(stderr, "glenmarrow: --autoplay: PLAY AGAIN did not lead to a new run\n");
      return 1;
    }
  }
  return 0;
}

}  // namespace gm
