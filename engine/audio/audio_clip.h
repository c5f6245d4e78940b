// A sound ready to play: mono float PCM at its own sample rate. Clips are made
// by synthesis from content/sounds.json (see sound_recipe.h); the mixer reads them
// and resamples to the device rate, so a clip never needs to match the device.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace gm {

class AudioClip {
 public:
  static constexpr int kDefaultSampleRate = 44100;

  AudioClip() = default;
  // Throws std::invalid_argument for a sample rate that is not positive.
  AudioClip(std::string name, std::vector<float> samples, int sampleRate = kDefaultSampleRate);

  const std::string& name() const { return name_; }
  const std::vector<float>& samples() const { return samples_; }
  int sampleRate() const { return sampleRate_; }
  size_t frameCount() const { return samples_.size(); }
  double lengthSeconds() const { return static_cast<double>(samples_.size()) / sampleRate_; }
  bool empty() const { return samples_.empty(); }

 private:
  // A library hands out a clip before it is made and fills in its samples once
  // (engine/audio/clip_library.h); a clip is immutable to everyone else.
  friend class ClipLibrary;
  std::string name_;
  std::vector<float> samples_;
  int sampleRate_ = kDefaultSampleRate;
};

}  // namespace gm
