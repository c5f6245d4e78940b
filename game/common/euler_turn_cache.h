// The rotation of a set of Euler angles, kept for the last angles asked.
// Scripts that set the same angles step after step, or on several
// transforms in one step, work the rotation out once; the answer is
// Quat::euler's, bit for bit.
#pragma once
#include "engine/core/math.h"

namespace gm {

class EulerTurnCache {
 public:
  Quat operator()(Vec3 degrees) {
    if (!valid_ || !sameBits(degrees, angles_)) {
      angles_ = degrees;
      turn_ = Quat::euler(degrees);
      valid_ = true;
    }
    return turn_;
  }

 private:
  Vec3 angles_{};
  Quat turn_{};
  bool valid_ = false;
};

}  // namespace gm
