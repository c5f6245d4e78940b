// Rounding to the nearest whole number with halves going to the even
// neighbour (2.5 -> 2, 3.5 -> 4), as the HUD's distance and the resume
// countdown show their numbers.
#pragma once
#include <cmath>

namespace gm {

inline double roundHalfToEven(double x) {
  double lower = std::floor(x);
  double fraction = x - lower;
  if (fraction > 0.5) return lower + 1;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace gm
