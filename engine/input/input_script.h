// Scripted input for headless runs and tests: actions placed at frames and
// fed into Input like a player's touches, keys and tilt.
//
// Text form, one action a line ('#' starts a comment), times in seconds of
// game-clock frames (frame = round(time * 60)):
//   1.0  tap 540 960                 press and release on the next frame
//   2.0  swipe 540 800 540 1200 6    press, move over 6 frames, release
//   2.0  press 100 200  |  2.1 move 120 200  |  2.2 release
//   3.0  key left                    down, and up on the next frame
//   3.0  keydown left  |  3.2 keyup left
//   4.0  tilt 0.5 0 -1               accelerometer in g
//   5.0  screen 1080 1920
// Limits, so a script can neither exhaust memory nor overflow a frame number:
// at most kMaxBytes of text and kMaxActions actions, times from 0 to
// kMaxSeconds, a swipe over 1 to kMaxSwipeFrames frames, points within
// +-kMaxCoordinate pixels, screens 1 to kMaxScreenSide pixels a side, tilt
// within +-kMaxTilt g.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace gm {

class InputScript {
 public:
  struct Action {
    enum Kind { Press, Move, Release, KeyDown, KeyUp, Tilt, Screen } kind;
    Vec3 value{};  // position (x, y), tilt (x, y, z) or screen size (w, h)
    std::string key;
  };

  static constexpr size_t kMaxBytes = 4 << 20;
  static constexpr size_t kMaxActions = 1'000'000;
  static constexpr double kMaxSeconds = 24 * 3600;
  static constexpr int kMaxSwipeFrames = 600;
  static constexpr double kMaxCoordinate = 1e6;
  static constexpr double kMaxScreenSide = 16384;
  static constexpr double kMaxTilt = 100;

  // Throws std::invalid_argument naming the source and line.
  static InputScript parse(const std::string& text, const std::string& sourceName);
  // Reads at most kMaxBytes of the file (a device such as /dev/zero never
  // ends) and parses it; throws std::invalid_argument naming the file.
  static InputScript load(const std::string& path);

  void press(int frame, Vec2 p) { add(frame, {Action::Press, {p.x, p.y, 0}, {}}); }
  void move(int frame, Vec2 p) { add(frame, {Action::Move, {p.x, p.y, 0}, {}}); }
  void release(int frame, Vec2 p) { add(frame, {Action::Release, {p.x, p.y, 0}, {}}); }
  void tap(int frame, Vec2 p);
  // Press at from, move evenly over `frames` frames, release at to.
  void drag(int frame, Vec2 from, Vec2 to, int frames);
  void key(int frame, const std::string& name);
  void keyDown(int frame, const std::string& name) { add(frame, {Action::KeyDown, {}, name}); }
  void keyUp(int frame, const std::string& name) { add(frame, {Action::KeyUp, {}, name}); }
  void tilt(int frame, Vec3 g) { add(frame, {Action::Tilt, g, {}}); }

  // Feeds the actions of this frame (call after input.beginFrame()).
  void apply(int frame, Input& input) const;
  bool empty() const { return actions_.empty(); }

 private:
  void add(int frame, Action a) {
    actions_[frame].push_back(std::move(a));
    ++count_;
  }
  std::map<int, std::vector<Action>> actions_;
  size_t count_ = 0;
};

}  // namespace gm
