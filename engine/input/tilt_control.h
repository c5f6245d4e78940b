#pragma once
#include <string_view>

#include "engine/core/math.h"

namespace gm {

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
