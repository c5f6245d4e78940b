// The autoplay bot: a player made of code. It reads the world the way a
// player looks at the screen (where the obstacles, pits and pickups ahead
// are, and what shape they have), decides each frame whether to run on,
// change lane, jump or duck, and gives its decision to the game as key
// presses through the runtime's input, exactly as a keyboard would.
//
// Sections: the run's watch (counts and how the run ended); the track seen
// from the player (obstacles and ground ahead in the player's frame); the
// planner (every state the runner could be in over the next two seconds,
// for each first action, against that picture);
// the driver (menu tap, key presses, the frame loop and the JSON summary).
#include "platform/headless/autoplay.h"

#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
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
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/ui/menu_script.h"
#include "platform/headless/runtime.h"

namespace gm {

namespace {

constexpr float kStep = 0.02f;      // the game's fixed step
constexpr double kFrame = 1.0 / 60;  // the bot's frame
constexpr float kLaneWidth = 16.f;  // lanes at -16, 0, +16 along the left normal
constexpr int kReachSteps = 100;    // how far ahead a way through is looked for (2 s)
constexpr float kSightAhead = 520;  // what the bot reads of the track ahead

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

// --- the track seen from the player --------------------------------------------

// A box in the player's frame: along the running direction from the player,
// sideways along the left normal from the path's centre line, and up from
// the ground under the player.
struct TrackBox {
  float a0, a1, l0, l1, y0, y1;
};

struct Frame {
  Vec3 origin;  // the player's position
  Vec2 dir, normal, mid;
  float groundY = 0;
  float lateral = 0;  // the player's own offset from the centre line
};

// Ground samples by world cell (the key holds the cell's x and z), kept
// like a map that is emptied once it holds more than kMaxSamples, so what
// the bot remembers is the same as with any map. The planner probes it from
// its inner loop: a fixed open-addressed table holds the samples, and in
// front of it a small direct-mapped copy by the cell's low x and z bits keeps
// the stretch of track around the player in cache.
class GroundSamples {
 public:
  GroundSamples() : slots_(kSlots), recent_(kRecent) {}
  // Null when the cell has not been sampled.
  const bool* find(uint64_t key) {
    Slot& r = recent_[recentOf(key)];
    if (r.used && r.key == key) return &r.ground;
    for (size_t i = slotOf(key);; i = (i + 1) & (kSlots - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) {
        r = s;
        return &r.ground;
      }
    }
  }
  void add(uint64_t key, bool ground) {
    if (size_ > kMaxSamples) clear();  // the track behind is never asked for again
    size_t i = slotOf(key);
    while (slots_[i].used) i = (i + 1) & (kSlots - 1);
    slots_[i] = recent_[recentOf(key)] = Slot{key, true, ground};
    ++size_;
  }

 private:
  static constexpr size_t kMaxSamples = 4096;
  static constexpr size_t kSlots = 16384;  // a power of two, under a third full
  static constexpr size_t kRecent = 4096;  // 64 by 64 cells
  struct Slot {
    uint64_t key = 0;
    bool used = false, ground = false;
  };
  static size_t slotOf(uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return size_t(key >> 40) & (kSlots - 1);
  }
  static size_t recentOf(uint64_t key) { return size_t((key >> 32) & 63) | size_t(key & 63) << 6; }
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    std::fill(recent_.begin(), recent_.end(), Slot{});
    size_ = 0;
  }

  std::vector<Slot> slots_;
  std::vector<Slot> recent_;
  size_t size_ = 0;
};

class TrackView {
 public:
  TrackView() { seen_.fill(kUnknown); }

  void see(World& w, const Frame& f, ElementsGeneratorCS* gen) {
    frame_ = f;
    seen_.fill(kUnknown);
    obstacles_.clear();
    pickups_.clear();
    physics_ = w.physics();
    if (!gen) return;
    for (size_t k = 0; k < gen->elements.size(); ++k) {
      const Element& e = gen->elements[k];
      const bool obstacle = e.elementType == ElementType::SingleLaneObstacle || e.elementType == ElementType::MultiLaneObstacle;
      for (Transform* t : e.tPrefabHandle) {
        if (!t || !t->gameObject().activeInHierarchy()) continue;
        Vec3 rel = t->position() - f.origin;
        float along = rel.x * f.dir.x + rel.z * f.dir.y;
        if (along < -30 || along > kSightAhead) continue;
        if (obstacle) addObstacle(*t);
        else if (auto* p = t->gameObject().getComponent<PowerupScriptCS>(); p && p->PUState == 0) addPickup(*t);
      }
    }
    // Nearest first: the planner stops reading at the first box beyond its reach.
    std::sort(obstacles_.begin(), obstacles_.end(), [](const TrackBox& x, const TrackBox& y) { return x.a0 < y.a0; });
  }

  // Sorted by a0.
  const std::vector<TrackBox>& obstacles() const { return obstacles_; }
  // Pickups still lying on the track, as (along, lateral).
  const std::vector<Vec2>& pickups() const { return pickups_; }

  // Whether there is ground under the point `along` ahead at `lateral` (the
  // nearest lane). Samples are cast once per 5 units of track and lane, in
  // world cells, and kept while the player is near them.
  bool groundAt(float along, float lateral) {
    // The nearest lane, rounding halves away from the middle as lround does.
    const float lanes = -lateral / kLaneWidth;
    const int lane = lanes >= 0.5f ? 1 : (lanes <= -0.5f ? -1 : 0);
    const float cell = std::floor(along / kGroundSpacing);
    // The plans of one frame ask for the same few cells again and again.
    int8_t* seen = nullptr;
    if (cell >= 0 && cell < float(kSeenCells)) {
      seen = &seen_[size_t(cell) * 3 + size_t(lane + 1)];
      if (*seen != kUnknown) return *seen != 0;
    }
    const bool g = groundInCell(cell, lane);
    if (seen) *seen = g ? 1 : 0;
    return g;
  }

 private:
  static constexpr float kGroundSpacing = 5.f;
  static constexpr size_t kSeenCells = 110;  // 550 ahead: past any plan's reach
  static constexpr int8_t kUnknown = -1;

  bool groundInCell(float cell, int lane) {
    const float a = (cell + 0.5f) * kGroundSpacing;
    Vec2 xz = Vec2{frame_.origin.x, frame_.origin.z} + frame_.dir * a +
              frame_.normal * (float(lane) * -kLaneWidth - frame_.lateral);
    const int64_t cx = int64_t(std::floor(xz.x / kGroundSpacing)), cz = int64_t(std::floor(xz.y / kGroundSpacing));
    const uint64_t key = (uint64_t(cx) << 32) ^ uint64_t(uint32_t(cz));
    if (const bool* known = ground_.find(key)) return *known;
    Vec3 p{xz.x, frame_.origin.y, xz.y};
    RaycastHit hit;
    // From far above: a ramp ahead rises well over the runner.
    bool g = !physics_ || physics_->linecast(p + Vec3{0, 300, 0}, p + Vec3{0, -100, 0}, ControllerScriptCS::kGroundMask, hit,
                                             SensorHits::Ignore);
    ground_.add(key, g);
    return g;
  }

  void toFrame(const Aabb& b, TrackBox& out) const {
    out = {1e9f, -1e9f, 1e9f, -1e9f, b.min.y - frame_.groundY, b.max.y - frame_.groundY};
    for (int i = 0; i < 4; ++i) {
      Vec2 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.z : b.min.z};
      Vec2 fromPlayer = c - Vec2{frame_.origin.x, frame_.origin.z};
      Vec2 fromMid = c - frame_.mid;
      float a = fromPlayer.x * frame_.dir.x + fromPlayer.y * frame_.dir.y;
      float l = fromMid.x * frame_.normal.x + fromMid.y * frame_.normal.y;
      out.a0 = std::min(out.a0, a);
      out.a1 = std::max(out.a1, a);
      out.l0 = std::min(out.l0, l);
      out.l1 = std::max(out.l1, l);
    }
  }

  void addObstacle(Transform& t) {
    auto& colliders = collidersOf(t);
    for (Collider* c : colliders) {
      if (!c->isRegistered() || c->isTrigger) continue;
      TrackBox box;
      const Aabb& b = c->worldBounds();
      toFrame(b, box);
      // Heights above the obstacle's own ground (it stands on it): on a ramp
      // the runner rises with the ground as it goes.
      box.y0 = b.min.y - t.position().y;
      box.y1 = b.max.y - t.position().y;
      obstacles_.push_back(box);
    }
  }

  void addPickup(Transform& t) {
    Vec3 p = t.position();
    Vec2 rel = Vec2{p.x, p.z} - Vec2{frame_.origin.x, frame_.origin.z};
    Vec2 fromMid = Vec2{p.x, p.z} - frame_.mid;
    pickups_.push_back({rel.x * frame_.dir.x + rel.y * frame_.dir.y, fromMid.x * frame_.normal.x + fromMid.y * frame_.normal.y});
  }

  // Pool instances live for the whole run, so their colliders are looked up once.
  std::vector<Collider*>& collidersOf(Transform& t) {
    auto it = colliders_.find(&t);
    if (it != colliders_.end()) return it->second;
    auto& list = colliders_[&t];
    t.gameObject().getComponentsInChildren(list);
    return list;
  }

  Frame frame_;
  PhysicsWorld* physics_ = nullptr;
  std::vector<TrackBox> obstacles_;
  std::vector<Vec2> pickups_;
  GroundSamples ground_;
  std::array<int8_t, kSeenCells * 3> seen_;  // this frame's answers by cell ahead and lane
  std::unordered_map<Transform*, std::vector<Collider*>> colliders_;
};

// --- the planner -----------------------------------------------------------------

enum class Action { None, Jump, Duck, Left, Right };

struct PlayerState {
  float speed = 0;  // units per second along the track
  float lateral = 0;
  int lane = 0;
  float height = 0.6f;  // character y above the ground under it
  float upward = 0;
  bool inAir = false, ducking = false;
  float duckLeft = 0;  // seconds of the duck under way
};

float pickupScore(const TrackView& view, int lane) {
  float score = 0;
  for (Vec2 p : view.pickups())
    if (p.x > 0 && p.x < 150 && std::fabs(p.y - float(lane) * -kLaneWidth) < 6) score += 1;
  return score;
}

// The track view as the runner-state model reads it.
class ViewCourse : public passability::Course {
 public:
  explicit ViewCourse(TrackView& view) : view_(view) {
    for (const TrackBox& b : view.obstacles()) boxes_.push_back({b.a0, b.a1, b.l0, b.l1, b.y0, b.y1});
  }
  const std::vector<passability::Box>& boxes() const override { return boxes_; }
  bool ground(float along, int lane) override { return along < 0 || view_.groundAt(along, -kLaneWidth * float(lane)); }

 private:
  TrackView& view_;
  std::vector<passability::Box> boxes_;
};

// The one state a single-state set holds.
bool onlyState(const passability::Reach::Masks& m, passability::State& out) {
  for (size_t v = 0; v < m.size(); ++v)
    if (m[v]) {
      const int bit = __builtin_ctzll(m[v]);
      out.vertical = int(v);
      out.target = bit / passability::Reach::kLateral - 1;
      out.q = bit % passability::Reach::kLateral - 10;
      return true;
    }
  return false;
}

// How many steps a first action keeps some way open (kReachSteps: all of
// them) when it is followed by `hold` steps without a key. A key pressed now
// is read after the physics steps of the next frame (`delay`: 0 or 1 of them).
int stepsKeptOpen(const passability::Reach& reach, const passability::State& now, int delay, Action first,
                  const std::vector<passability::Reach::Masks>& blocks, int hold = 0) {
  using passability::Reach;
  Reach::Masks states, next;
  passability::State s = now;
  int i = 0;
  for (; i < delay; ++i) {
    reach.stepOne(s, passability::Action::None, blocks[size_t(i + 1)], states);
    if (!onlyState(states, s)) return i;
  }
  // A jump pressed in the air is kept for the landing: the controller takes
  // off at the first step it can.
  if (first == Action::Jump)
    for (; !reach.takesJump(s.vertical) && i + 1 < int(blocks.size()); ++i) {
      reach.stepOne(s, passability::Action::None, blocks[size_t(i + 1)], states);
      if (!onlyState(states, s)) return i;
    }
  for (int k = 0; k <= hold; ++k) {
    ++i;
    reach.stepOne(s, k == 0 ? passability::Action(first) : passability::Action::None, blocks[size_t(i)], states);
    if (!onlyState(states, s)) return i - 1;
  }
  for (++i; i < int(blocks.size()); ++i) {
    reach.stepAll(states, blocks[size_t(i)], next);
    states = next;
    if (Reach::empty(states)) return i - 1;
  }
  return int(blocks.size()) - 1;
}

// Every state the runner could be in over the next two seconds, for each
// first action. A plan that needs its next key at exactly the right step is
// one a small misreading of the track breaks (it is read in 5-unit cells), so
// the action taken is the one that keeps a way open with the longest wait
// after it, running on before a jump or a duck before a lane; else the one
// that keeps a way open longest. With time to spare, a lane towards pickups.
Action chooseByReach(const passability::Reach& reach, const passability::State& now, int delay, float speed,
                     Vec2 front, TrackView& view) {
  constexpr int kSlackSteps = 4;
  ViewCourse course(view);
  std::vector<passability::Reach::Masks> blocks(kReachSteps + 1);
  // Mid-jump the runner is already ahead of where running would have taken it.
  const float lead = reach.alongLead(now.vertical);
  for (int i = 1; i <= kReachSteps; ++i)
    reach.blocked(course, speed * kStep * float(i) - lead, blocks[size_t(i)], front.x, front.y);
  auto possible = [&](Action a) {
    return !((a == Action::Left && now.target == -1) || (a == Action::Right && now.target == 1));
  };
  if (stepsKeptOpen(reach, now, delay, Action::None, blocks, kSlackSteps) >= kReachSteps) {
    if (now.vertical == 0 && now.q == now.target * 10) {
      const float here = pickupScore(view, now.target);
      for (Action a : {Action::Left, Action::Right}) {
        if (!possible(a) || pickupScore(view, now.target + (a == Action::Left ? -1 : 1)) <= here + 1) continue;
        if (stepsKeptOpen(reach, now, delay, a, blocks, kSlackSteps) >= kReachSteps) return a;
      }
    }
    return Action::None;
  }
  for (int hold = kSlackSteps - 1; hold >= 0; --hold)
    for (Action a : {Action::None, Action::Jump, Action::Duck, Action::Left, Action::Right})
      if (possible(a) && stepsKeptOpen(reach, now, delay, a, blocks, hold) >= kReachSteps) return a;
  int best = -1;
  Action bestAction = Action::None;
  for (Action a : {Action::None, Action::Jump, Action::Duck, Action::Left, Action::Right}) {
    if (!possible(a)) continue;
    const int kept = stepsKeptOpen(reach, now, delay, a, blocks);
    if (kept > best) {
      best = kept;
      bestAction = a;
    }
  }
  return bestAction;
}

// --- the driver --------------------------------------------------------------------

const char* keyFor(Action a) {
  switch (a) {
    case Action::Jump: return "up";
    case Action::Duck: return "down";
    case Action::Left: return "left";
    case Action::Right: return "right";
    case Action::None: break;
  }
  return nullptr;
}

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

// One run of the game scene: its partners, the planner and the watch.
class Driver {
 public:
  Driver(Runtime& rt, Presser& presser) : rt_(rt), w_(rt.world()), presser_(presser) {}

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
  // places it) in the track frame: along the heading and along the left normal.
  Vec2 frontOffset(const Frame& f) const {
    const float ahead = passability::RunnerShape{}.frontAhead;
    return {ahead * f.dir.x, ahead * f.normal.x};
  }

  void decide() {
    if (game_->isGamePaused() || game_->isEnergyZero() || !ctrl_->bControlsEnabled) return;
    Frame f;
    f.origin = ctrl_->transform().position();
    Vec2 dir{ctrl_->CurrentDirection.x, ctrl_->CurrentDirection.z};
    float len = dir.magnitude();
    f.dir = len > 1e-6f ? dir / len : Vec2{1, 0};
    f.normal = ControllerScriptCS::rotateAlongZAxis(f.dir, 90);
    f.mid = points_ ? points_->Current_MidPoint : Vec2{f.origin.x, f.origin.z};
    f.groundY = ctrl_->bInAir ? ctrl_->fContactPointY : f.origin.y - 0.6f;
    if (ctrl_->bInAir && ctrl_->fContactPointY < -1000) f.groundY = f.origin.y;
    f.lateral = ctrl_->fHorizontalDistance;
    view_.see(w_, f, gen_);

    PlayerState s;
    s.speed = ctrl_->fCurrentForwardSpeed / kStep;
    s.lateral = ctrl_->fHorizontalDistance;
    s.lane = ctrl_->iLanePosition;
    s.inAir = ctrl_->isInAir();
    s.height = s.inAir ? ctrl_->transform().position().y - f.groundY : 0.6f;
    s.upward = ctrl_->bInAir ? ctrl_->fCurrentUpwardVelocity : (ctrl_->bJumpFlag ? 185.f : 0.f);
    s.ducking = ctrl_->bInDuck;
    s.duckLeft = 0.3f;
    if (ctrl_->aPlayer)
      if (AnimationState* slide = ctrl_->aPlayer->findState("slide"); slide && slide->speed > 0)
        s.duckLeft = std::max(0.f, (slide->length() - slide->time) / slide->speed);
    passability::State now;
    now.target = ctrl_->iLanePosition;
    now.q = std::clamp(int(std::lround(-ctrl_->fHorizontalDistance / kLaneWidth * 10)), -10, 10);
    if (ctrl_->bJumpFlag) now.vertical = passability::Reach::kTakeOff;
    else if (ctrl_->bInAir)
      now.vertical = ctrl_->fCurrentUpwardVelocity < 0 ? reach_.fallingPhaseAt(s.height - 0.6f)
                                                       : reach_.jumpPhaseFor(ctrl_->fCurrentUpwardVelocity);
    else if (s.ducking) now.vertical = reach_.duckPhaseFor(s.duckLeft);
    const Time& time = w_.time();
    const int delay = std::min(1, time.fixedStepsWithin(std::min(kFrame, double(time.maximumDeltaTime())) * time.timeScale()));
    // A jump already kept for the landing goes off whatever is pressed now.
    const bool jumpKept = ctrl_->bDirectionQueueFlag && ctrl_->directionQueue == SwipeDirection::Jump;
    Action a = jumpKept ? Action::None : chooseByReach(reach_, now, delay, s.speed, frontOffset(f), view_);
    if (a == Action::Duck && s.ducking) a = Action::None;
    presser_.press(keyFor(a));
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
  TrackView view_;
  passability::Reach reach_{passability::RunnerShape{}, 1.0f};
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
  Presser presser;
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

  // A player starts at the start scene; the time limit covers every run.
  runtime.start(0);
  const double deadline = w.time().timeAsDouble() + options.seconds;
  for (int run = 0; run < options.runs; ++run) {
    if (!reachGameScene(runtime, presser, scene)) {
      std::fprintf(stderr, "glenmarrow: --autoplay: the start scene never passed on to \"Scene_1\"\n");
      return 1;
    }
    Driver driver(runtime, presser);
    if (!driver.bind()) {
      std::fprintf(stderr, "glenmarrow: --autoplay: the scene has no \"Player\" with InGameScriptCS and ControllerScriptCS\n");
      return 1;
    }
    runtime.frame(1.0 / 60);  // every component's first frame
    driver.startRun();
    RunSummary s = driver.play(deadline - w.time().timeAsDouble());
    std::printf("%s\n", summaryJson(s, options.seed).c_str());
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
