// Input state for one frame: the primary pointer (first touch or left mouse
// button), keys by name, the accelerometer and the screen. Front ends and the
// scripted driver feed it between frames; scripts only read it.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace gm {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class Input {
 public:
  // Called by the front end before it feeds a frame's events.
  void beginFrame();

  // --- fed by the front end -------------------------------------------------
  void pointerDown(Vec2 pixels);  // origin bottom-left
  void pointerMove(Vec2 pixels);
  void pointerUp(Vec2 pixels);
  void keyDown(std::string_view key);
  void keyUp(std::string_view key);
  void setAcceleration(Vec3 g) { acceleration_ = g; }
  void setScreen(int width, int height);
  void setOrientation(ScreenOrientation o) { orientation_ = o; }
  // Something above the game (a host's full-screen ad, a dialog) has this
  // frame's presses: the game sees none of them, and nothing stays held.
  void withhold();
  // A view above the game that reads the input itself (a network's
  // full-screen ad) has taken this frame's presses and releases: readers
  // after it see none, but what is held stays held, so the view still gets
  // the release that ends a press it took.
  void takeFrameEvents();

  // --- read by scripts --------------------------------------------------------
  bool pointerWentDown() const { return wentDown_; }
  bool pointerWentUp() const { return wentUp_; }
  bool pointerHeld() const { return held_; }
  Vec2 pointerPosition() const { return position_; }
  // Key names: "left", "right", "up", "down", "space", "escape", "a".."z", "0".."9", "f11", ...
  // Inline, so that a script asking for a key by a literal name on a frame
  // with no key events (nearly every frame) costs a test of an empty list.
  bool key(std::string_view name) const { return !heldKeys_.empty() && has(heldKeys_, name); }
  bool keyWentDown(std::string_view name) const { return !downThisFrame_.empty() && has(downThisFrame_, name); }
  bool keyWentUp(std::string_view name) const { return !upThisFrame_.empty() && has(upThisFrame_, name); }
  Vec3 acceleration() const { return acceleration_; }
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  ScreenOrientation orientation() const { return orientation_; }

 private:
  static bool has(const std::vector<std::string>& v, std::string_view k);
  bool wentDown_ = false, wentUp_ = false, held_ = false;
  Vec2 position_{};
  std::vector<std::string> heldKeys_, downThisFrame_, upThisFrame_;
  Vec3 acceleration_{0, 0, -1};
  int width_ = 1080, height_ = 1920;
  ScreenOrientation orientation_ = ScreenOrientation::Portrait;
};

}  // namespace gm
