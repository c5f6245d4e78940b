// The SDL2 audio device: float stereo at the mixer's rate, its callback pulling
// Mixer::mix on SDL's audio thread (the mixer is thread-safe). No device is an
// ordinary state: open() says so and nothing else changes.
#pragma once
#include <atomic>
#include <cstdint>

#include <SDL.h>

namespace gm {

class Mixer;

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice() { close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The default output; false (and a log line) when there is none. Silent
  // until a mixer is attached.
  bool open(int sampleRate, int channels);
  // Starts playing the mixer; null goes back to silence.
  void attach(Mixer* mixer);
  // Stops the callback for good; call before the mixer goes away.
  void close();
  bool isOpen() const { return device_ != 0; }
  uint64_t framesPlayed() const { return frames_.load(); }

 private:
  static void callback(void* self, Uint8* stream, int bytes);
  SDL_AudioDeviceID device_ = 0;
  int channels_ = 2;
  std::atomic<Mixer*> mixer_{nullptr};
  std::atomic<uint64_t> frames_{0};
  bool subsystem_ = false;
};

}  // namespace gm
