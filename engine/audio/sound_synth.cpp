// Rendering a SoundRecipe into an AudioClip: each layer is an oscillator or noise
// source shaped by its sweep, vibrato, tremolo and envelope, added into one buffer.
// In a looping recipe a layer that sounds up to the end is rendered a little past it
// and that tail is cross-faded into its head, so the last sample runs straight on
// into the first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/audio/sound_recipe.h"

namespace gm {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLoopSeamSeconds = 0.010;

// xorshift32: tiny, seedable and identical everywhere, unlike std::rand.
struct NoiseGenerator {
  std::uint32_t state;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967295.0f) - 1.0f;
  }
};

// PolyBLEP smooths the jumps of square and saw waves, which would otherwise alias
// into a harsh buzz at the higher pitches of pickups and sirens.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double oscillator(Waveform wave, double phase, double dt) {
  switch (wave) {
    case Waveform::Sine:
      return std::sin(kTwoPi * phase);
    case Waveform::Square: {
      double v = phase < 0.5 ? 1.0 : -1.0;
      v += polyBlep(phase, dt);
      v -= polyBlep(std::fmod(phase + 0.5, 1.0), dt);
      return v;
    }
    case Waveform::Saw:
      return 2.0 * phase - 1.0 - polyBlep(phase, dt);
    case Waveform::Triangle:
      return 1.0 - 4.0 * std::fabs(phase - 0.5);
    case Waveform::Noise:
      break;
  }
  return 0.0;
}

// Where the layer's notes are at a given time: which note, how far into it.
struct NoteCursor {
  const SoundLayer& layer;
  double beatSeconds;
  size_t index = 0;
  double noteStart = 0;  // seconds from the layer start

  explicit NoteCursor(const SoundLayer& l) : layer(l), beatSeconds(60.0 / l.tempo) {}

  // Advances to the note sounding at `time` (times only ever grow); false after the last repeat.
  bool seek(double time) {
    const size_t total = layer.notes.size() * static_cast<size_t>(layer.repeat);
    while (index < total && time >= noteStart + length()) {
      noteStart += length();
      ++index;
    }
    return index < total;
  }
  const Note& note() const { return layer.notes[index % layer.notes.size()]; }
  double length() const { return note().beats * beatSeconds; }
};

// Adds the layer into `buffer` and returns the end of the frames it covered.
size_t renderLayer(const SoundLayer& layer, int rate, size_t nominalFrames, std::vector<float>& buffer) {
  const size_t first = static_cast<size_t>(std::lround(layer.start * rate));
  if (first >= buffer.size()) return first;
  // A layer without its own length runs to the end of the buffer, seam tail included,
  // so a looping layer carries on into the cross-fade instead of stopping short of it.
  double layerSeconds;
  if (layer.duration) layerSeconds = *layer.duration;
  else if (!layer.notes.empty()) layerSeconds = layer.notesLength();
  else layerSeconds = static_cast<double>(buffer.size() - first) / rate;
  const size_t layerFrames = static_cast<size_t>(std::lround(layerSeconds * rate));
  const size_t last = std::min(buffer.size(), first + layerFrames);
  // Sweeps run over the layer's audible length, not the seam tail.
  double sweepSeconds = layerSeconds;
  if (!layer.duration && layer.notes.empty() && first < nominalFrames)
    sweepSeconds = static_cast<double>(nominalFrames - first) / rate;

  const bool noise = layer.source == Waveform::Noise;
  const bool melodic = !layer.notes.empty();
  NoiseGenerator generator{layer.seed ? layer.seed : 1u};
  double lowpassState = 0;
  double phase = 0;
  NoteCursor cursor(layer);

  for (size_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i - first) / rate;
    const float progress = sweepSeconds > 0 ? static_cast<float>(t / sweepSeconds) : 1.f;

    double segmentTime = t, segmentLength = layerSeconds;
    double freq = layer.frequency.at(progress);
    bool resting = false;
    if (melodic) {
      if (!cursor.seek(t)) break;
      segmentTime = t - cursor.noteStart;
      segmentLength = cursor.length();
      freq = cursor.note().frequency;
      resting = freq <= 0;
    }

    double sample = 0;
    if (noise) {
      const double white = generator.next();
      if (layer.cutoff) {
        const double a = 1.0 - std::exp(-kTwoPi * layer.cutoff->at(progress) / rate);
        lowpassState += a * (white - lowpassState);
        // A one-pole filter on white noise keeps a/(2-a) of its power; give it back.
        sample = lowpassState * std::sqrt((2.0 - a) / a);
      } else {
        sample = white;
      }
    } else if (!resting) {
      if (layer.vibrato.active()) freq *= std::exp2(layer.vibrato.depth * std::sin(kTwoPi * layer.vibrato.rate * t) / 12.0);
      const double dt = std::min(freq / rate, 0.5);
      sample = oscillator(layer.source, phase, dt);
      phase += dt;
      phase -= std::floor(phase);
    }
    if (resting) continue;

    double amplitude = layer.gain * layer.envelope.level(static_cast<float>(segmentTime), static_cast<float>(segmentLength));
    if (layer.tremolo.active())
      amplitude *= 1.0 - layer.tremolo.depth * (0.5 - 0.5 * std::cos(kTwoPi * layer.tremolo.rate * t));
    buffer[i] += static_cast<float>(sample * amplitude);
  }
  return last;
}

}  // namespace

AudioClip synthesize(const SoundRecipe& recipe, int sampleRate) {
  if (sampleRate <= 0) throw std::invalid_argument("synthesize: sample rate must be positive");
  const size_t frames = static_cast<size_t>(std::max(1L, std::lround(recipe.duration * sampleRate)));
  const size_t seam =
      recipe.loop ? std::min(static_cast<size_t>(std::lround(kLoopSeamSeconds * sampleRate)), frames / 4) : 0;
  std::vector<float> mixed(frames, 0.f);
  std::vector<float> layerBuffer(frames + seam);
  for (const SoundLayer& layer : recipe.layers) {
    std::fill(layerBuffer.begin(), layerBuffer.end(), 0.f);
    const size_t end = renderLayer(layer, sampleRate, frames, layerBuffer);
    // Only a layer still sounding past the end needs the seam: fade its head in from
    // the tail that continues past the end, so sample 0 becomes the sample that would
    // have followed the last one. A layer that is over by the end (a footstep, a
    // melody whose last note has died away) keeps its opening attack untouched.
    if (end > frames) {
      for (size_t i = 0; i < seam; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(seam);
        layerBuffer[i] = layerBuffer[i] * w + layerBuffer[frames + i] * (1.f - w);
      }
    }
    for (size_t i = 0; i < frames; ++i) mixed[i] += layerBuffer[i];
  }
  for (float& s : mixed) s = std::clamp(s * recipe.gain, -1.f, 1.f);
  return AudioClip(recipe.name, std::move(mixed), sampleRate);
}

}  // namespace gm
