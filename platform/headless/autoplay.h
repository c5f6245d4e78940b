// The autoplay bot: a driver of input that plays the game scene like a
// player (it looks ahead in each lane and swipes, jumps and ducks), used for
// the headless demonstration and for measuring how fair the track is.
#pragma once
#include <cstdint>

namespace gm {

class Runtime;

struct AutoplayOptions {
  double seconds = 120;  // for all the runs together
  uint32_t seed = 1;
  int runs = 1;           // one after the other, PLAY AGAIN after each game over
};

// Starts at the start scene as a player does (the consent prompt's button,
// the main menu's play button), plays the runs and prints one line of JSON
// about each. Returns the exit code.
int runAutoplay(Runtime& runtime, const AutoplayOptions& options);

}  // namespace gm
