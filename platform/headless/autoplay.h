// The autoplay bot: a driver of input that plays the game scene like a
// player (it looks ahead in each lane and swipes, jumps and ducks), used for
// the headless demonstration and for measuring how fair the track is.
#pragma once
#include <cstdint>

namespace gm {

class Runtime;

struct AutoplayOptions {
  double seconds = 120;
  uint32_t seed = 1;
};

// Plays one run and prints one line of JSON describing it. Returns the exit code.
int runAutoplay(Runtime& runtime, const AutoplayOptions& options);

}  // namespace gm
