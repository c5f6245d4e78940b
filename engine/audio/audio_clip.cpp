/*
 * Builds a clip from samples it takes over by move, refusing rates that lengthSeconds() could not
 * sensibly divide by.
 */
#include "engine/audio/audio_clip.h"

#include <stdexcept>
#include <utility>

namespace gm {

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : name_(std::move(name)), samples_(std::move(samples)), sampleRate_(sampleRate) {
  // The message uses name_ because name has already been moved from.
  if (sampleRate <= 0)
    throw std::invalid_argument("AudioClip \"" + name_ + "\": sample rate must be positive, got " +
                                std::to_string(sampleRate));
}

}  // namespace gm
