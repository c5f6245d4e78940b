// Sound recipes: every sound of the game is synthesised from a few lines of JSON
// in content/sounds.json, so the repository holds no recorded audio.
//
// Format. The file is one object {"sounds": {"<name>": <recipe>, ...}}. Any object
// may also carry a "comment" string, which is ignored. Unknown fields are errors.
//
//   recipe:
//     "duration"  seconds, > 0, at most 120                           (required)
//     "loop"      true for a clip meant to loop: a layer still sounding at the end
//                 is cross-faded into its own start over 10 ms, so the clip wraps
//                 without a click; layers that are over by then stay as written
//                                                                     (default false)
//     "gain"      overall level; layers add, the result is clamped to [-1, 1] (default 1)
//     "layers"    non-empty list of layers, mixed together           (required)
//
//   layer:
//     "source"    "sine" | "square" | "saw" | "triangle" | "noise"    (required)
//     "freq"      Hz, for oscillators: a number, or a sweep over the layer
//                 {"from": 880, "to": 220, "curve": "linear" | "exp"} (default curve linear);
//                 an oscillator needs "freq" or "notes", noise takes neither
//     "cutoff"    Hz, noise only: one-pole low-pass, a number or a sweep like "freq";
//                 absent = white noise. Filtered noise keeps about the loudness of white.
//     "seed"      noise only: integer seed (default: derived from the sound's name)
//     "notes"     a melody instead of "freq": [[note, beats], ...] where note is a MIDI
//                 number (60 = C4), a name ("C4", "F#3", "Bb2"), a frequency ("440hz")
//                 or "rest". Each note gets the whole envelope. With "noise" the notes
//                 only give the rhythm (a drum pattern).
//     "tempo"     beats per minute for "notes"                         (default 120)
//     "repeat"    how many times "notes" is played                    (default 1)
//     "start"     seconds from the start of the clip                  (default 0)
//     "duration"  seconds; sound after it is cut     (default: the notes, else to the clip's end)
//     "gain"      level of this layer                                 (default 1)
//     "vibrato"   {"rate": Hz, "depth": semitones}: frequency wobble
//     "tremolo"   {"rate": Hz, "depth": 0..1}: level wobble, starting at full level
//     "envelope"  {"attack": s, "decay": s, "sustain": 0..1, "release": s}, all optional.
//                 Attack rises linearly from 0, decay falls linearly to the sustain level,
//                 release fades to 0 over the last seconds of the layer (or of each note).
//                 "sustain" defaults to 0 when "decay" is given (a pluck: attack + decay)
//                 and to 1 otherwise. No envelope means full level throughout, so give one
//                 to anything that starts or stops mid-clip, or it clicks.
//
//   Example:
//     "coin": {"duration": 0.4, "gain": 0.5, "layers": [
//       {"source": "square", "freq": 988, "duration": 0.08, "envelope": {"decay": 0.08}},
//       {"source": "square", "freq": 1319, "start": 0.08, "envelope": {"attack": 0.002, "decay": 0.3}}]}
//
// Errors throw gm::ContentError naming the file and the JSON path, e.g.
//   sounds.json: /sounds/coin/layers/0/source: unknown source "sinus" (expected sine, square, saw, triangle or noise)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/content/content_error.h"

namespace gm {

enum class Waveform { Sine, Square, Saw, Triangle, Noise };
enum class SweepCurve { Linear, Exponential };

// A value that glides from `from` to `to` over a layer; a constant has from == to.
struct Sweep {
  float from = 0, to = 0;
  SweepCurve curve = SweepCurve::Linear;
  // progress 0..1 through the layer (clamped)
  float at(float progress) const;
};

// Vibrato: depth in semitones. Tremolo: depth as a fraction of the level.
struct Modulation {
  float rate = 0;
  float depth = 0;
  bool active() const { return rate > 0 && depth > 0; }
};

struct Envelope {
  float attack = 0, decay = 0, sustain = 1, release = 0;
  // Level at `time` seconds into a segment of `length` seconds.
  float level(float time, float length) const;
};

struct Note {
  float frequency = 0;  // Hz; 0 is a rest
  float beats = 1;
};

struct SoundLayer {
  Waveform source = Waveform::Sine;
  Sweep frequency;              // oscillators without notes
  std::optional<Sweep> cutoff;  // noise only
  std::uint32_t seed = 1;       // noise only
  std::vector<Note> notes;
  float tempo = 120;
  int repeat = 1;
  float start = 0;
  std::optional<float> duration;
  float gain = 1;
  Modulation vibrato, tremolo;
  Envelope envelope;

  // Seconds the notes take, all repeats included (0 without notes).
  float notesLength() const;
};

struct SoundRecipe {
  std::string name;
  float duration = 0;
  bool loop = false;
  float gain = 1;
  std::vector<SoundLayer> layers;
};

// `fileLabel` starts every error message (usually the path the text came from).
// Recipes come back sorted by name.
std::vector<SoundRecipe> parseSoundRecipes(std::string_view jsonText, std::string_view fileLabel);
// Reads the file; a missing file is a ContentError too.
std::vector<SoundRecipe> loadSoundRecipes(const std::string& path);

// Renders the recipe (in sound_synth.cpp). Repeatable: noise comes from our own
// seeded generator, so a recipe sounds the same on every run and front end.
AudioClip synthesize(const SoundRecipe& recipe, int sampleRate = AudioClip::kDefaultSampleRate);

}  // namespace gm
