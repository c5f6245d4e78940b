// Sound in the browser: our mixer's PCM handed to Web Audio in short buffers
// queued back to back a little ahead of the audio clock, so a late frame
// plays on from the queue instead of crackling. Browsers allow sound only
// after a tap or key press on the page; until then (and without Web Audio)
// the mixer is moved on without making samples, so sounds still end on time.
#pragma once
#include <vector>

#include "engine/audio/mixer.h"

namespace gm {

class WebAudioOutput {
 public:
  static constexpr int kChunkFrames = 1024;      // ~23 ms at 44.1 kHz
  static constexpr double kLeadSeconds = 0.12;   // queued ahead of the audio clock

  // Listens for the first tap or key to start the audio context at the mixer's rate.
  explicit WebAudioOutput(Mixer& mixer);

  // Once a frame: tops the queue up, or advances the mixer by `dt` when no sound plays.
  void pump(double dt);
  // "off" (no Web Audio), "waiting for a tap", "running"
  const char* state() const;
  bool running() const;

 private:
  Mixer& mixer_;
  std::vector<float> buffer_;
  bool installed_ = false;
  double queuedUntil_ = 0;  // audio-clock time where the queue ends
};

}  // namespace gm
