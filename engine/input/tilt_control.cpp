/*
 * Turns keys and stick into a target lean, which update() approaches exponentially and
 * acceleration() completes to a one g vector.
 */
#include "engine/input/tilt_control.h"

#include <cmath>

namespace gm {

void TiltControl::setKeys(bool left, bool right) {
  left_ = left;
  right_ = right;
  if (left || right) active_ = true;
}

void TiltControl::setStick(float x) {
  stick_ = x < -1 ? -1 : (x > 1 ? 1 : x);
  if (std::fabs(stick_) > kDeadZone) active_ = true;
}

float TiltControl::target() const {
  // Both keys together cancel out and leave the lean to the stick.
  if (left_ != right_) return left_ ? -kKeyTilt : kKeyTilt;
  float m = std::fabs(stick_);
  if (m <= kDeadZone) return 0;
  // Rescaled so the stick reaches the full range just past the dead zone.
  return std::copysign((m - kDeadZone) / (1 - kDeadZone), stick_);
}

void TiltControl::update(double dt) {
  if (dt <= 0) return;
  // Exponential in dt, so for a steady target two half steps land where one full step does.
  float k = 1.f - float(std::exp(-dt / double(kEaseSeconds)));
  x_ += (target() - x_) * k;
}

Vec3 TiltControl::acceleration() const {
  float x = x_ < -1 ? -1 : (x_ > 1 ? 1 : x_);
  return {x, 0, -std::sqrt(1 - x * x)};
}

}  // namespace gm
