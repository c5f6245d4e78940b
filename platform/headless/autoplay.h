// The autoplay bot: a driver of input that plays the game scene like a
// player (it looks ahead in each lane and swipes, jumps and ducks), used for
// the headless demonstration and for measuring how fair the track is.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gm {

class Runtime;

// What the bot pressed in its runs, one key a frame of play (0: none, then
// jump, duck, left, right), and each run's summary line. A seed's tape
// replayed on the same seed plays the same runs without planning them: what
// the game costs on its own.
struct AutoplayTape {
  std::vector<uint8_t> keys;
  std::vector<std::string> summaries;
};

struct AutoplayOptions {
  double seconds = 120;  // for all the runs together
  uint32_t seed = 1;
  int runs = 1;           // one after the other, PLAY AGAIN after each game over
  AutoplayTape* record = nullptr;        // filled with the keys pressed and the summaries
  const AutoplayTape* replay = nullptr;  // keys pressed from here instead of the bot's own (none once it runs out)
  // Called once, just before the game scene's first frame: what came before
  // (the start scene, its consent prompt, building the game scene) is the
  // start-up; everything after, each run's first fill and every PLAY AGAIN
  // included, is play. Where a measurement of play starts its clock.
  std::function<void()> playBegins;
};

// Starts at the start scene as a player does (the consent prompt's button,
// the main menu's play button), plays the runs and prints one line of JSON
// about each. Returns the exit code.
int runAutoplay(Runtime& runtime, const AutoplayOptions& options);

}  // namespace gm
