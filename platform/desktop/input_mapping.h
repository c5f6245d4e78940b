// From desktop devices to the phone-shaped Input the scripts read: key names,
// mouse positions in drawable pixels from the bottom-left, the events of one
// frame, and a tilt made from a key pair or a gamepad stick.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "engine/core/math.h"
#include "engine/input/input.h"

namespace gm {

// Lower-case names (engine/input/input.h): "a".."z", "0".."9", "left", "right",
// "up", "down", "space", "escape", "return", "backspace", "tab", "f1".."f12",
// "comma", "period", "minus", "equals", "left shift", "right shift",
// "left ctrl", "right ctrl", "left alt", "right alt", "delete", "enter"
// (keypad). The Android back key reads as "escape". Empty: not a key we name.
std::string_view inputKeyName(SDL_Keycode key);

// A mouse position in window points (origin top-left) as drawable pixels
// (origin bottom-left), at the pixel's centre; high-DPI windows have more
// drawable pixels than points.
Vec2 windowToPixels(int x, int y, int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

// Events gathered between frames and fed into Input once the frame has begun.
// A release arriving in the frame of its press waits for the next frame, so a
// quick click is held for one frame, as a tap is on a phone; later events keep
// their order behind it.
class PendingInput {
 public:
  void pointerDown(Vec2 p) { events_.push_back({Event::Down, p, {}}); }
  void pointerMove(Vec2 p);
  void pointerUp(Vec2 p) { events_.push_back({Event::Up, p, {}}); }
  void keyDown(std::string_view key) { events_.push_back({Event::KeyDown, {}, std::string(key)}); }
  void keyUp(std::string_view key) { events_.push_back({Event::KeyUp, {}, std::string(key)}); }
  void feed(Input& input);
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    enum Kind { Down, Move, Up, KeyDown, KeyUp } kind;
    Vec2 p;
    std::string key;
  };
  std::vector<Event> events_, later_;
};

// Tilt for the accelerometer: holding a tilt key leans the "phone" by kKeyTilt
// g, the stick by its deflection; the reading eases towards that so steering
// is not a jump. Untouched, it reports nothing, leaving scripted tilt alone.
class TiltControl {
 public:
  static constexpr float kKeyTilt = 0.5f;
  static constexpr float kDeadZone = 0.15f;
  static constexpr float kEaseSeconds = 0.12f;
  // The key pair; they are also ordinary keys for the scripts.
  static constexpr std::string_view kLeftKey = "q";
  static constexpr std::string_view kRightKey = "e";

  void setKeys(bool left, bool right);
  // Raw stick x in -1..1.
  void setStick(float x);
  void update(double dt);
  // Whether a tilt source has ever been used.
  bool active() const { return active_; }
  float x() const { return x_; }
  // In g: sideways x, the rest of gravity on z (the phone lying face up).
  Vec3 acceleration() const;

 private:
  float target() const;
  bool left_ = false, right_ = false;
  float stick_ = 0, x_ = 0;
  bool active_ = false;
};

}  // namespace gm
