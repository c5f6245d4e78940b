// Reading content/sounds.json into SoundRecipe values. The format is documented in
// sound_recipe.h; this file checks every field as it reads it, so a mistake in the
// data is reported with the file, the JSON path and what was expected, at load time
// rather than as an odd noise in the middle of a run.
#include "engine/audio/sound_recipe.h"
#include "engine/content/json_pointer.h"
#include "engine/content/json_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gm {

// Returns the value at a point of the glide, with progress outside 0..1 held at the nearer end. A
// linear sweep covers equal differences in equal time, an exponential one equal ratios, which the
// ear hears as a steady glide: halfway from 880 to 220 gives 550 linear but 880 * 0.25^0.5 = 440
// exponential.
float Sweep::at(float progress) const {
  const float u = std::clamp(progress, 0.f, 1.f);
  // A constant takes this exit, and so does the default Sweep of 0 to 0 that a layer with notes or
  // noise keeps, so 0 / 0 can't arise below.
  if (from == to) return from;
  // The ratio needs a nonzero `from`; frequency() guarantees that for recipes that were read from
  // JSON.
  if (curve == SweepCurve::Exponential) return from * std::pow(to / from, u);
  return from + (to - from) * u;
}

// Silent outside [0, length). Inside, attack, decay and sustain pick one value and the release
// scales it. With attack and release both 0.1 and a length of 0.1, time 0.05 gives 0.5 from the
// attack times 0.5 from the release, so 0.25.
float Envelope::level(float time, float length) const {
  if (time < 0 || time >= length) return 0;
  float value;
  // A zero attack never gets here because time is at least 0, and a zero decay skips its branch in
  // the same way, so neither division can be by zero.
  if (time < attack) {
    value = time / attack;
  } else if (time < attack + decay) {
    value = 1 - (1 - sustain) * ((time - attack) / decay);
  } else {
    value = sustain;
  }
  // The release multiplies rather than starting from the current level, which keeps
  // the curve continuous even when a short note is still in its attack.
  const float left = length - time;
  if (release > 0 && left < release) value *= left / release;
  return value;
}

// Rests count like any other note. Eight beats at tempo 120 played twice take 8 * 60 / 120 * 2 = 8
// seconds.
float SoundLayer::notesLength() const {
  float beats = 0;
  for (const Note& n : notes) beats += n.beats;
  return beats * 60.f / tempo * static_cast<float>(repeat);
}

namespace {

using nlohmann::json;

// Caps more than the clip itself: seconds() applies it to layer starts, layer durations and
// envelope stages too.
constexpr float kMaxSoundSeconds = 120;
// The message in frequency() spells this limit out as text, so the two must change together.
constexpr float kMaxFrequency = 20000;

// Turns the offending value into words for an error message. Objects and lists are named by kind
// only, which keeps a whole subtree out of the message; a scalar is printed as JSON, so a string
// keeps its quotes.
std::string describe(const json& v) {
  if (v.is_object()) return "an object";
  if (v.is_array()) return "a list";
  if (v.is_null()) return "null";
  std::string text = v.dump();
  // 37 characters plus the three dots make 40, the longest text that is shown uncut.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  const char* kind = v.is_string() ? "string " : (v.is_boolean() ? "boolean " : "number ");
  return kind + text;
}

// Stream formatting drops trailing zeros, so 0.4 prints as 0.4, where std::to_string would give
// 0.400000.
std::string formatNumber(float value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

// Walks the document and throws with "<file>: <json path>: <what>" on the first fault.
class RecipeReader {
 public:
  explicit RecipeReader(std::string_view file) : file_(file) {}

  // Being noreturn matters to the callers: after `if (!x) fail(...)` they dereference x with no
  // else branch. The empty path stands for the document root and is shown as "/".
  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    throw ContentError(file_ + ": " + (path.empty() ? std::string("/") : path) + ": " + what);
  }

  // The recipes follow the iteration order of the JSON object, which nlohmann::json keeps sorted
  // by key; that is where the name order promised in the header comes from. A different object
  // type would need an explicit sort here.
  std::vector<SoundRecipe> readFile(const json& root) const {
    requireObject(root, "", {"sounds"});
    const json* sounds = field(root, "sounds");
    if (!sounds) fail("", "missing field \"sounds\" (an object of named sound recipes)");
    if (!sounds->is_object()) fail("/sounds", "expected an object of named sound recipes, got " + describe(*sounds));
    std::vector<SoundRecipe> recipes;
    for (auto it = sounds->begin(); it != sounds->end(); ++it) {
      // The key is reserved at this level as well, so no sound can be called "comment".
      if (it.key() == "comment") continue;
      recipes.push_back(readRecipe(it.key(), it.value(), "/sounds/" + jsonPointerToken(it.key())));
    }
    return recipes;
  }

 private:
  // The only state of the reader. The JSON path is passed down as an argument and extended at each
  // level, so every method can be const.
  std::string file_;

  // Gives nullptr only when the key is absent. An explicit null is found and then fails the type
  // check of its field, so "gain": null is an error and not a request for the default. The pointer
  // refers into the document and is valid only as long as that is.
  static const json* field(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  // Rejects non-objects and unknown keys, so a misspelt optional field can't silently fall back to
  // its default. It doesn't notice missing keys; callers check those through field().
  void requireObject(const json& v, const std::string& path, std::initializer_list<const char*> keys) const {
    if (!v.is_object()) fail(path, "expected an object, got " + describe(v));
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      if (key == "comment") {
        if (!it->is_string()) fail(path + "/comment", "expected a string, got " + describe(*it));
        continue;
      }
      if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) != keys.end()) continue;
      // Built from the same list that was searched, so the message follows when a caller adds a
      // key.
      std::string expected;
      for (const char* k : keys) expected += (expected.empty() ? "" : ", ") + std::string(k);
      fail(path + "/" + jsonPointerToken(key), "unknown field \"" + key + "\" (expected " + expected + " or comment)");
    }
  }

  float number(const json& v, const std::string& path, const char* what) const {
    if (!v.is_number()) fail(path, std::string("expected ") + what + ", got " + describe(v));
    return v.get<float>();
  }

  // Bounds are inclusive unless lowOpen excludes the lower one: with low = 0, a duration of 0 is
  // refused while an attack of 0 passes. The test runs on the converted float, so a positive
  // number too small for a float becomes 0 and is refused where 0 is.
  float ranged(const json& v, const std::string& path, const char* what, float low, float high,
               bool lowOpen = false) const {
    const float x = number(v, path, what);
    // NaN compares false with everything and would slip through the range tests, hence the
    // separate finiteness check.
    if (!std::isfinite(x) || x < low || x > high || (lowOpen && x == low))
      fail(path, std::string("expected ") + what + ", got " + describe(v));
    return x;
  }

  // `positive` is set for durations. Starts and envelope stages may be 0, which means at once or
  // no such stage.
  float seconds(const json& v, const std::string& path, bool positive) const {
    return positive ? ranged(v, path, "a number of seconds > 0", 0, kMaxSoundSeconds, true)
                    : ranged(v, path, "a number of seconds >= 0", 0, kMaxSoundSeconds);
  }

  // Zero is excluded because Sweep::at divides by `from` on an exponential curve, and because a
  // note frequency of 0 means a rest.
  float frequency(const json& v, const std::string& path) const {
    return ranged(v, path, "a frequency in Hz, > 0 and at most 20000", 0, kMaxFrequency, true);
  }

  // Gains above 1 are accepted, since synthesize clamps the finished mix to [-1, 1].
  float level(const json& v, const std::string& path) const {
    return ranged(v, path, "a level >= 0", 0, 1000);
  }

  // Accepts both spellings of a frequency. A plain number becomes a sweep with equal ends, so the
  // renderer handles just one type.
  Sweep sweep(const json& v, const std::string& path) const {
    if (v.is_number()) {
      const float f = frequency(v, path);
      return {f, f, SweepCurve::Linear};
    }
    // Tested ahead of requireObject, whose message would mention only an object and not the plain
    // number that is also allowed.
    if (!v.is_object())
      fail(path, "expected a frequency in Hz or a sweep {\"from\": Hz, \"to\": Hz, \"curve\": \"linear\" or \"exp\"}, got " +
                     describe(v));
    requireObject(v, path, {"from", "to", "curve"});
    Sweep s;
    const json* from = field(v, "from");
    const json* to = field(v, "to");
    if (!from) fail(path, "missing field \"from\" (Hz)");
    if (!to) fail(path, "missing field \"to\" (Hz)");
    s.from = frequency(*from, path + "/from");
    s.to = frequency(*to, path + "/to");
    if (const json* curve = field(v, "curve")) {
      // Comparing JSON with a literal is simply false for a non-string, so a number or list ends
      // in the error below without a type check of its own.
      if (*curve == "linear") s.curve = SweepCurve::Linear;
      else if (*curve == "exp") s.curve = SweepCurve::Exponential;
      else fail(path + "/curve", "expected \"linear\" or \"exp\", got " + describe(*curve));
    }
    return s;
  }

  // One reader for vibrato (semitones) and tremolo (fraction of the level). A depth of 0 is valid
  // and leaves Modulation::active() false, so the effect is skipped. Tremolo depth stops at 1
  // because the renderer multiplies by 1 - depth * (0..1), which would turn negative beyond that.
  Modulation modulation(const json& v, const std::string& path, bool semitones) const {
    requireObject(v, path, {"rate", "depth"});
    const json* rate = field(v, "rate");
    const json* depth = field(v, "depth");
    if (!rate) fail(path, "missing field \"rate\" (Hz)");
    if (!depth) fail(path, semitones ? "missing field \"depth\" (semitones)" : "missing field \"depth\" (0..1)");
    Modulation m;
    m.rate = ranged(*rate, path + "/rate", "a rate in Hz, > 0 and at most 100", 0, 100, true);
    m.depth = semitones ? ranged(*depth, path + "/depth", "a depth in semitones, 0..24", 0, 24)
                        : ranged(*depth, path + "/depth", "a depth between 0 and 1", 0, 1);
    return m;
  }

  Envelope envelope(const json& v, const std::string& path) const {
    requireObject(v, path, {"attack", "decay", "sustain", "release"});
    Envelope e;
    if (const json* a = field(v, "attack")) e.attack = seconds(*a, path + "/attack", false);
    // Must come before "sustain" is read, so that an explicit value overrides the 0 set here.
    // Decay 0.3 alone ends in silence, decay 0.3 with sustain 0.5 holds at 0.5, and without decay
    // the default of 1 stays. The presence of the field counts, not its value.
    if (const json* d = field(v, "decay")) {
      e.decay = seconds(*d, path + "/decay", false);
      e.sustain = 0;
    }
    if (const json* s = field(v, "sustain")) e.sustain = ranged(*s, path + "/sustain", "a level between 0 and 1", 0, 1);
    if (const json* r = field(v, "release")) e.release = seconds(*r, path + "/release", false);
    return e;
  }

  // Converts any spelling of a note to Hz, with 0 reserved for a rest; the other branches can only
  // return positive values. MIDI numbers are equal-tempered around 69 = 440 Hz, so 60 gives 440 *
  // 2^(-9/12), about 261.6 Hz.
  float noteFrequency(const json& v, const std::string& path) const {
    static const char* kExpected =
        " (expected a MIDI number 0..127, a name like \"C4\" or \"F#3\", a frequency like \"440hz\", or \"rest\")";
    if (v.is_number()) {
      // Read as a float on purpose of the formula below: fractions are accepted, and 60.5 lies a
      // quarter tone above C4.
      const float midi = v.get<float>();
      if (!(midi >= 0 && midi <= 127)) fail(path, "MIDI note " + describe(v) + " out of range" + kExpected);
      return 440.f * std::exp2((midi - 69.f) / 12.f);
    }
    if (!v.is_string()) fail(path, "expected a note, got " + describe(v) + kExpected);
    const std::string text = v.get<std::string>();
    if (text == "rest") return 0;
    // Never returns, as fail() throws. The code below depends on that, for example when it indexes
    // kSemitone with a letter checked only by a call to bad().
    auto bad = [&]() -> float { fail(path, "unknown note \"" + text + "\"" + kExpected); };
    // The suffix matches in either case, so "440Hz" works. A bare "hz" is too short for this
    // branch and is refused as a note name.
    if (text.size() > 2 && std::tolower(static_cast<unsigned char>(text[text.size() - 1])) == 'z' &&
        std::tolower(static_cast<unsigned char>(text[text.size() - 2])) == 'h') {
      const std::string digits = text.substr(0, text.size() - 2);
      char* end = nullptr;
      const float hz = std::strtof(digits.c_str(), &end);
      // strtof stops at the first character it can't use, so the end pointer must reach the end of
      // the digits; "440 hz" fails on its space. The negated range test also refuses NaN.
      if (end != digits.c_str() + digits.size() || !(hz > 0 && hz <= kMaxFrequency)) bad();
      return hz;
    }
    // Note name: letter, optional accidental, octave (C4 is MIDI 60).
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    size_t i = 0;
    // An empty string is fine here: text[0] is then the terminating zero, which fails the letter
    // test.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    if (letter < 'A' || letter > 'G') bad();
    int semitone = kSemitone[letter - 'A'];
    // Only a lowercase b in second place is a flat, so "Bb2" is B lowered by one. The semitone may
    // leave 0..11, and the sum below carries it into the next octave: "Cb4" becomes 59, the same
    // as B3, and "B#3" becomes 60, the same as C4.
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) semitone += text[i++] == '#' ? 1 : -1;
    const std::string octaveText = text.substr(i);
    // Two characters are enough for every valid octave, -1 to 9.
    if (octaveText.empty() || octaveText.size() > 2) bad();
    char* end = nullptr;
    const long octave = std::strtol(octaveText.c_str(), &end, 10);
    if (end != octaveText.c_str() + octaveText.size() || octave < -1 || octave > 9) bad();
    // "Bb2" gives 12 * 3 + 10 = 46.
    const int midi = 12 * (static_cast<int>(octave) + 1) + semitone;
    // The octave check alone isn't enough: G9 is 127 and passes, but "G#9" would be 128 and "Cb-1"
    // would be -1.
    if (midi < 0 || midi > 127) bad();
    return 440.f * std::exp2((static_cast<float>(midi) - 69.f) / 12.f);
  }

  std::vector<Note> notes(const json& v, const std::string& path) const {
    if (!v.is_array()) fail(path, "expected a list of [note, beats] pairs, got " + describe(v));
    // The renderer recognises a melody by a non-empty note list, so an empty one would be played
    // as a layer without notes.
    if (v.empty()) fail(path, "expected at least one [note, beats] pair");
    std::vector<Note> out;
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string at = path + "/" + std::to_string(i);
      const json& pair = v[i];
      if (!pair.is_array() || pair.size() != 2) fail(at, "expected a [note, beats] pair, got " + describe(pair));
      Note n;
      n.frequency = noteFrequency(pair[0], at + "/0");
      n.beats = ranged(pair[1], at + "/1", "a number of beats > 0", 0, 1000, true);
      out.push_back(n);
    }
    return out;
  }

  // JSON 2.0 is a floating-point value and is refused, even though it is whole. The bounds must
  // themselves fit an int, because the result is narrowed after the range check.
  int wholeNumber(const json& v, const std::string& path, const char* what, long long low, long long high) const {
    if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high)
      fail(path, std::string("expected ") + what + ", got " + describe(v));
    return static_cast<int>(v.get<long long>());
  }

  // Depends only on the sound's name and the layer's position, so adding or editing other sounds
  // leaves this noise unchanged, while renaming the sound or reordering its layers alters it.
  // Mixing in the index keeps two noise layers of one sound from playing the same samples.
  static std::uint32_t defaultSeed(const std::string& name, size_t layerIndex) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    // Iterating as unsigned char gives bytes above 127 the same value on platforms where char is
    // signed. The multiplication is meant to wrap at 32 bits.
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    h ^= static_cast<std::uint32_t>(layerIndex + 1) * 0x9E3779B9u;
    // A xorshift generator that starts at 0 stays at 0 for good, so 0 is replaced.
    return h ? h : 1;
  }

  // Needs recipe.name for the default seed and recipe.duration for the start check, so both must
  // be set before the call. The source is read first because it decides which other fields are
  // allowed.
  SoundLayer readLayer(const SoundRecipe& recipe, size_t index, const json& v, const std::string& path) const {
    requireObject(v, path,
                  {"source", "freq", "cutoff", "seed", "notes", "tempo", "repeat", "start", "duration", "gain",
                   "vibrato", "tremolo", "envelope"});
    SoundLayer layer;
    const json* source = field(v, "source");
    if (!source) fail(path, "missing field \"source\" (sine, square, saw, triangle or noise)");
    static const std::pair<const char*, Waveform> kSources[] = {{"sine", Waveform::Sine},
                                                                {"square", Waveform::Square},
                                                                {"saw", Waveform::Saw},
                                                                {"triangle", Waveform::Triangle},
                                                                {"noise", Waveform::Noise}};
    if (!source->is_string()) fail(path + "/source", "expected a source name, got " + describe(*source));
    const std::string sourceName = source->get<std::string>();
    auto found = std::find_if(std::begin(kSources), std::end(kSources),
                              [&](const auto& s) { return sourceName == s.first; });
    if (found == std::end(kSources))
      fail(path + "/source",
           "unknown source \"" + sourceName + "\" (expected sine, square, saw, triangle or noise)");
    layer.source = found->second;
    const bool noise = layer.source == Waveform::Noise;

    const json* freq = field(v, "freq");
    const json* noteList = field(v, "notes");
    // The checks leave three valid shapes: an oscillator with "freq", an oscillator with "notes",
    // and noise with or without "notes". With notes, layer.frequency stays 0 and the renderer
    // takes the pitch from each note.
    if (noise && freq) fail(path + "/freq", "noise takes no \"freq\" (use \"cutoff\" to darken it)");
    if (!noise && !freq && !noteList) fail(path, "missing field \"freq\" (or \"notes\") for a " + sourceName + " layer");
    if (freq && noteList) fail(path + "/notes", "give either \"freq\" or \"notes\", not both");
    if (freq) layer.frequency = sweep(*freq, path + "/freq");

    if (const json* cutoff = field(v, "cutoff")) {
      if (!noise) fail(path + "/cutoff", "only a noise layer has a \"cutoff\"");
      layer.cutoff = sweep(*cutoff, path + "/cutoff");
    }
    // Set for every layer, though only noise uses it; an explicit seed then replaces it. Explicit
    // seeds begin at 1 for the same reason that defaultSeed avoids 0.
    layer.seed = defaultSeed(recipe.name, index);
    if (const json* seed = field(v, "seed")) {
      if (!noise) fail(path + "/seed", "only a noise layer has a \"seed\"");
      layer.seed = static_cast<std::uint32_t>(wholeNumber(*seed, path + "/seed", "a whole number 1..2147483647", 1, 2147483647));
    }

    if (noteList) {
      layer.notes = notes(*noteList, path + "/notes");
      if (const json* tempo = field(v, "tempo"))
        layer.tempo = ranged(*tempo, path + "/tempo", "a tempo in beats per minute, > 0 and at most 1000", 0, 1000, true);
      if (const json* repeat = field(v, "repeat"))
        layer.repeat = wholeNumber(*repeat, path + "/repeat", "a whole number of repeats 1..1000", 1, 1000);
    } else {
      // An error and not ignored, since the value would have no effect without notes.
      if (field(v, "tempo")) fail(path + "/tempo", "\"tempo\" only applies to a layer with \"notes\"");
      if (field(v, "repeat")) fail(path + "/repeat", "\"repeat\" only applies to a layer with \"notes\"");
    }

    if (const json* start = field(v, "start")) {
      layer.start = seconds(*start, path + "/start", false);
      // A start equal to the duration is refused too, as no sample would be left to play.
      if (layer.start >= recipe.duration)
        fail(path + "/start", "the layer starts at " + formatNumber(layer.start) + " s, when the sound (" +
                                  formatNumber(recipe.duration) + " s) is already over");
    }
    // Left empty when absent, which tells the renderer to use the length of the notes or else run
    // to the clip's end. A duration reaching past the clip is accepted, and renderLayer cuts it at
    // the end of its buffer.
    if (const json* duration = field(v, "duration")) layer.duration = seconds(*duration, path + "/duration", true);
    if (const json* gain = field(v, "gain")) layer.gain = level(*gain, path + "/gain");
    if (const json* vib = field(v, "vibrato")) {
      if (noise) fail(path + "/vibrato", "noise has no pitch to wobble (use \"tremolo\")");
      layer.vibrato = modulation(*vib, path + "/vibrato", true);
    }
    if (const json* trem = field(v, "tremolo")) layer.tremolo = modulation(*trem, path + "/tremolo", false);
    if (const json* env = field(v, "envelope")) layer.envelope = envelope(*env, path + "/envelope");
    return layer;
  }

  // Fills in name and duration before the layers are read, because readLayer uses both.
  SoundRecipe readRecipe(const std::string& name, const json& v, const std::string& path) const {
    requireObject(v, path, {"duration", "loop", "gain", "layers"});
    SoundRecipe recipe;
    recipe.name = name;
    const json* duration = field(v, "duration");
    if (!duration) fail(path, "missing field \"duration\" (seconds, > 0)");
    recipe.duration = seconds(*duration, path + "/duration", true);
    if (const json* loop = field(v, "loop")) {
      if (!loop->is_boolean()) fail(path + "/loop", "expected true or false, got " + describe(*loop));
      recipe.loop = loop->get<bool>();
    }
    if (const json* gain = field(v, "gain")) recipe.gain = level(*gain, path + "/gain");
    const json* layers = field(v, "layers");
    if (!layers) fail(path, "missing field \"layers\" (a list of sound layers)");
    if (!layers->is_array()) fail(path + "/layers", "expected a list of sound layers, got " + describe(*layers));
    if (layers->empty()) fail(path + "/layers", "expected at least one layer");
    // The index serves both the error path and the default noise seed, so the order of the list
    // matters even though the layers are simply added together.
    for (size_t i = 0; i < layers->size(); ++i)
      recipe.layers.push_back(readLayer(recipe, i, (*layers)[i], path + "/layers/" + std::to_string(i)));
    return recipe;
  }
};

}  // namespace

// The parsed document is a temporary that lives until readFile returns. That is enough because the
// recipes hold their own strings and numbers and no pointers into it.
std::vector<SoundRecipe> parseSoundRecipes(std::string_view jsonText, std::string_view fileLabel) {
  return RecipeReader(fileLabel).readFile(parseJsonText(jsonText, fileLabel, /*allowComments=*/false));
}

std::vector<SoundRecipe> loadSoundRecipes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path + ": cannot open the sound recipes file");
  std::ostringstream text;
  // An empty file yields an empty string here and is passed on to the JSON parser like any other
  // text.
  text << in.rdbuf();
  return parseSoundRecipes(text.str(), path);
}

}  // namespace gm
