// Audio: sound recipes (parsing and its errors), synthesis, the mixer, the headless
// sink and the WAV writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_sink.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/clip_library.h"
#include "engine/audio/mixer.h"
#include "engine/audio/sound_recipe.h"
#include "engine/core/log.h"
#include "platform/headless/platform_services.h"

namespace gm {
namespace {

// Wraps one sound's body in a complete sounds document under the name "s", so a test writes just
// the fields it is about. Clips made from it are therefore named "s" too, which the tests check.
// The at(0) throws if parsing yields no recipe.
SoundRecipe recipeFrom(const std::string& recipeJson) {
  auto recipes = parseSoundRecipes(R"({"sounds": {"s": )" + recipeJson + "}}", "test.json");
  return recipes.at(0);
}

AudioClip clipFrom(const std::string& recipeJson, int rate) { return synthesize(recipeFrom(recipeJson), rate); }

// Root mean square over the half-open range [from, to), the measure of loudness used here. It sums
// in double so that thousands of small squares keep their precision, and an empty range gives 0
// instead of a division by zero. The range is not checked against the size of s.
float rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? float(std::sqrt(sum / double(to - from))) : 0.f;
}

// Largest absolute sample in [from, to). An empty range gives 0, so a test for silence also passes
// on a range with nothing in it; choose the bounds with care.
float peak(const std::vector<float>& s, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

// Counts crossings between negative and non-negative, with zero taken as non-negative, so silence
// gives 0. A tone crosses twice per period: f Hz over t seconds gives about 2 * f * t, which is
// how the tests below measure frequency without a transform.
int signChanges(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  return n;
}

// Steepest difference between neighbours inside the clip. The wrap from the last sample back to
// the first is left out, so a loop's seam can be compared with it: a seam no steeper than the wave
// itself is not heard as a click.
float largestStep(const std::vector<float>& s) {
  float m = 0;
  for (size_t i = 1; i < s.size(); ++i) m = std::max(m, std::fabs(s[i] - s[i - 1]));
  return m;
}

// ---------------------------------------------------------------------------------
// Recipes

TEST(AudioRecipeErrors, UnknownSourceNamesFileAndPath) {
  try {
    parseSoundRecipes(R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sinus", "freq": 440}]}}})",
                      "sounds.json");
    FAIL() << "no error for an unknown source";
  } catch (const ContentError& e) {
    // The full text is compared here, including the list of accepted sources; the table in the
    // next test looks for fragments.
    EXPECT_STREQ(e.what(),
                 "sounds.json: /sounds/coin/layers/0/source: unknown source \"sinus\" (expected sine, square, saw, "
                 "triangle or noise)");
  }
}

TEST(AudioRecipeErrors, EachFaultIsReportedAtItsPath) {
  struct Case {
    const char* json;
    const char* message;  // a fragment of the error
  };
  // The paths are JSON Pointers: indices count from 0, so layers/0/notes/1/0 is the pitch of the
  // second note, and a slash inside a name is written ~1, so "a/b" shows as a~1b. That case also
  // has an empty layer list, yet the missing duration is what gets reported, so the order of the
  // parser's checks matters to it.
  const Case cases[] = {
      {R"({"sounds": {"coin": {"layers": [{"source": "sine", "freq": 440}]}}})",
       "sounds.json: /sounds/coin: missing field \"duration\""},
      {R"({"sounds": {"coin": {"duration": "0.5", "layers": [{"source": "sine", "freq": 440}]}}})",
       "sounds.json: /sounds/coin/duration: expected a number of seconds > 0, got string \"0.5\""},
      {R"({"sounds": {"coin": {"duration": -1, "layers": [{"source": "sine", "freq": 440}]}}})",
       "/sounds/coin/duration: expected a number of seconds > 0"},
      {R"({"sounds": {"coin": {"duration": 0.1, "loop": 1, "layers": [{"source": "sine", "freq": 440}]}}})",
       "/sounds/coin/loop: expected true or false, got number 1"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": []}}})", "/sounds/coin/layers: expected at least one layer"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freqq": 440}]}}})",
       "/sounds/coin/layers/0/freqq: unknown field \"freqq\""},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "square"}]}}})",
       "/sounds/coin/layers/0: missing field \"freq\" (or \"notes\")"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": 3, "freq": 440}]}}})",
       "/sounds/coin/layers/0/source: expected a source name, got number 3"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "noise", "freq": 440}]}}})",
       "/sounds/coin/layers/0/freq: noise takes no \"freq\""},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freq": {"from": 400, "to": 0}}]}}})",
       "/sounds/coin/layers/0/freq/to: expected a frequency in Hz"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freq": {"from": 1, "to": 2, "curve": "log"}}]}}})",
       "/sounds/coin/layers/0/freq/curve: expected \"linear\" or \"exp\""},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "notes": [[60, 1], ["H4", 1]]}]}}})",
       "/sounds/coin/layers/0/notes/1/0: unknown note \"H4\""},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "notes": [[60, 0]]}]}}})",
       "/sounds/coin/layers/0/notes/0/1: expected a number of beats > 0"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "notes": [60]}]}}})",
       "/sounds/coin/layers/0/notes/0: expected a [note, beats] pair"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freq": 440, "tempo": 90}]}}})",
       "/sounds/coin/layers/0/tempo: \"tempo\" only applies to a layer with \"notes\""},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freq": 440, "start": 0.2}]}}})",
       "/sounds/coin/layers/0/start: the layer starts at 0.2 s"},
      {R"({"sounds": {"coin": {"duration": 0.1, "layers": [{"source": "sine", "freq": 440, "envelope": {"sustain": 2}}]}}})",
       "/sounds/coin/layers/0/envelope/sustain: expected a level between 0 and 1"},
      {R"({"sounds": {"a/b": {"layers": []}}})", "sounds.json: /sounds/a~1b: missing field \"duration\""},
      {R"({"sound": {}})", "sounds.json: /sound: unknown field \"sound\""},
      {R"({})", "sounds.json: /: missing field \"sounds\""},
      {R"({"sounds": {"coin": )", "sounds.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    // Adds the JSON to a failure's output; the table rows have no names of their own.
    SCOPED_TRACE(c.json);
    try {
      parseSoundRecipes(c.json, "sounds.json");
      // Records the failure and goes on, so one accepted fault does not hide the rows after it.
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(AudioRecipeParse, ReadsNotesSweepsAndEnvelopeDefaults) {
  // Three layers cover the three forms a layer takes: notes with a tempo, a swept frequency, and
  // filtered noise. The notes mix the accepted spellings: a MIDI number, note names with and
  // without a flat, a frequency in Hz, and a rest.
  const SoundRecipe r = recipeFrom(R"({"duration": 2, "loop": true, "gain": 0.5, "layers": [
      {"source": "triangle", "tempo": 90, "repeat": 3, "notes": [[69, 1], ["C4", 0.5], ["Bb3", 1], ["440hz", 1], ["rest", 2]],
       "envelope": {"attack": 0.01, "decay": 0.1}},
      {"source": "saw", "freq": {"from": 100, "to": 400, "curve": "exp"}, "start": 0.5, "duration": 1,
       "envelope": {"attack": 0.01, "release": 0.1}},
      {"source": "noise", "cutoff": 500, "seed": 7, "envelope": {"decay": 0.1, "sustain": 0.3}}]})");
  EXPECT_EQ(r.name, "s");
  EXPECT_TRUE(r.loop);
  EXPECT_FLOAT_EQ(r.gain, 0.5f);
  // An assertion rather than an expectation, because the layers are indexed from here on.
  ASSERT_EQ(r.layers.size(), 3u);

  const SoundLayer& melody = r.layers[0];
  ASSERT_EQ(melody.notes.size(), 5u);
  // MIDI note 69 is A4 at 440 Hz. In equal temperament C4 lies nine semitones below it, 440 *
  // 2^(-9/12) = 261.63, and Bb3 eleven below, 233.08.
  EXPECT_NEAR(melody.notes[0].frequency, 440.f, 0.01f);
  EXPECT_NEAR(melody.notes[1].frequency, 261.63f, 0.01f);
  EXPECT_NEAR(melody.notes[2].frequency, 233.08f, 0.01f);
  EXPECT_NEAR(melody.notes[3].frequency, 440.f, 0.01f);
  // A rest is a note of frequency 0, compared exactly because synthesis has to tell it from a
  // pitch.
  EXPECT_EQ(melody.notes[4].frequency, 0.f);
  // The beats add up to 1 + 0.5 + 1 + 1 + 2 = 5.5. At 90 beats per minute one pass takes 3.67 s,
  // and three passes take 11 s. The sound's own duration of 2 s does not shorten this figure.
  EXPECT_FLOAT_EQ(melody.notesLength(), 5.5f * 60.f / 90.f * 3.f);
  EXPECT_FLOAT_EQ(melody.envelope.sustain, 0.f) << "a decay without a sustain is a pluck";

  const SoundLayer& sweep = r.layers[1];
  EXPECT_EQ(sweep.frequency.curve, SweepCurve::Exponential);
  // Halfway, 100 to 400 Hz gives sqrt(100 * 400) = 200; a linear sweep would be at 250, so the
  // curve has to have been applied.
  EXPECT_FLOAT_EQ(sweep.frequency.at(0.5f), 200.f) << "an exponential sweep passes the geometric mean";
  // This envelope has an attack and a release but no decay, so the level holds at full; the
  // melody's decay without a sustain falls to 0 instead.
  EXPECT_FLOAT_EQ(sweep.envelope.sustain, 1.f);
  ASSERT_TRUE(sweep.duration.has_value());
  EXPECT_FLOAT_EQ(*sweep.duration, 1.f);
  EXPECT_FLOAT_EQ(sweep.start, 0.5f);

  const SoundLayer& noise = r.layers[2];
  ASSERT_TRUE(noise.cutoff.has_value());
  // A cutoff given as a plain number is stored as a sweep, with the number as its starting value.
  EXPECT_FLOAT_EQ(noise.cutoff->from, 500.f);
  EXPECT_EQ(noise.seed, 7u);
  EXPECT_FLOAT_EQ(noise.envelope.sustain, 0.3f);
}

TEST(AudioRecipeParse, EnvelopeShapesItsSegment) {
  // Worked over a segment of 1 s: 0.05 is halfway up the attack, giving 0.5; 0.2 is halfway down
  // the decay from 1 to 0.5, giving 0.75. The release takes the last 0.1 s, so 0.95 is halfway
  // from 0.5 to 0, giving 0.25.
  const Envelope e{0.1f, 0.2f, 0.5f, 0.1f};  // attack, decay, sustain, release
  const struct {
    float time, level;
  } points[] = {{0.f, 0.f}, {0.05f, 0.5f}, {0.1f, 1.f}, {0.2f, 0.75f}, {0.5f, 0.5f}, {0.95f, 0.25f}, {1.f, 0.f}};
  for (auto p : points) EXPECT_NEAR(e.level(p.time, 1.f), p.level, 1e-5f) << "at " << p.time;
  // Times before the segment are silent, not extrapolated backwards along the attack slope.
  EXPECT_EQ(e.level(-0.01f, 1.f), 0.f);
}

// ---------------------------------------------------------------------------------
// Synthesis

TEST(AudioSynthesis, LengthFollowsDurationAndRate) {
  // The last case does not come out whole: 0.0101 * 22050 = 222.7, and 223 frames are expected, so
  // the count must not be truncated. The duration is kept as text because it is pasted into the
  // JSON as it stands.
  const struct {
    const char* duration;
    int rate;
    size_t frames;
  } cases[] = {{"1", 44100, 44100}, {"0.25", 8000, 2000}, {"0.0101", 22050, 223}};
  for (auto c : cases) {
    const AudioClip clip =
        clipFrom(std::string(R"({"duration": )") + c.duration + R"(, "layers": [{"source": "sine", "freq": 440}]})", c.rate);
    EXPECT_EQ(clip.frameCount(), c.frames) << c.duration << " s at " << c.rate;
    EXPECT_EQ(clip.sampleRate(), c.rate);
    EXPECT_EQ(clip.name(), "s");
  }
}

TEST(AudioSynthesis, EverySourceSoundsAndStaysInRange) {
  for (const char* source : {"sine", "square", "saw", "triangle"}) {
    const AudioClip clip =
        clipFrom(std::string(R"({"duration": 0.2, "layers": [{"source": ")") + source + R"(", "freq": 330}]})", 22050);
    // At full scale a sine has an RMS near 0.71, a saw or triangle near 0.58 and a square 1, so
    // the 0.3 floor leaves room for shaping while catching a silent or nearly silent source.
    EXPECT_GT(rms(clip.samples(), 0, clip.frameCount()), 0.3f) << source;
    EXPECT_LE(peak(clip.samples(), 0, clip.frameCount()), 1.f) << source;
  }
  const AudioClip white = clipFrom(R"({"duration": 0.2, "layers": [{"source": "noise"}]})", 22050);
  const AudioClip dark = clipFrom(R"({"duration": 0.2, "layers": [{"source": "noise", "cutoff": 150}]})", 22050);
  EXPECT_GT(rms(white.samples(), 0, white.frameCount()), 0.3f);
  EXPECT_GT(rms(dark.samples(), 0, dark.frameCount()), 0.2f) << "filtering keeps the noise audible";
  // Multiplying by 3 asks the filtered noise to cross zero less than a third as often as the white
  // noise, a margin wide enough not to depend on the exact filter slope.
  EXPECT_LT(signChanges(dark.samples(), 0, dark.frameCount()) * 3, signChanges(white.samples(), 0, white.frameCount()))
      << "a low cutoff removes the fast wiggles";
}

TEST(AudioSynthesis, OscillatorPlaysItsFrequencyAndSweeps) {
  const int rate = 16000;
  const AudioClip steady = clipFrom(R"({"duration": 1, "layers": [{"source": "sine", "freq": 440}]})", rate);
  // 440 periods with two crossings each make 880; the tolerance of 2 covers crossings that fall on
  // the clip's edges.
  EXPECT_NEAR(signChanges(steady.samples(), 0, steady.frameCount()), 880, 2);

  const AudioClip sweep = clipFrom(
      R"({"duration": 1, "layers": [{"source": "sine", "freq": {"from": 200, "to": 800, "curve": "exp"}}]})", rate);
  // At 16000 Hz the windows are samples 0 to 1600 and 14400 to 16000, a tenth of a second each.
  // That holds about 21.5 periods at the start and 74.7 at the end, hence 43 and 149 crossings.
  const int early = signChanges(sweep.samples(), 0, rate / 10);
  const int late = signChanges(sweep.samples(), rate * 9 / 10, rate);
  // The mean of an exponential glide over its first and last tenths: about 215 and 747 Hz.
  EXPECT_NEAR(early, 2 * 21.5, 2);
  EXPECT_NEAR(late, 2 * 74.7, 2);
}

TEST(AudioSynthesis, LayersSoundOnlyInTheirWindow) {
  const int rate = 8000;
  const AudioClip clip = clipFrom(
      R"({"duration": 1, "layers": [{"source": "square", "freq": 200, "start": 0.25, "duration": 0.25}]})", rate);
  // The layer covers samples 2000 to 4000 of 8000. Silence outside it is compared exactly with 0,
  // since no other layer adds to the sum.
  EXPECT_EQ(peak(clip.samples(), 0, rate / 4), 0.f);
  EXPECT_GT(rms(clip.samples(), rate / 4, rate / 2), 0.5f);
  // Starts one sample late, so a layer that still writes the sample on its closing boundary is
  // accepted.
  EXPECT_EQ(peak(clip.samples(), rate / 2 + 1, rate), 0.f);
}

TEST(AudioSynthesis, NotesFollowTheTempoAndRest) {
  const int rate = 16000;
  // 120 beats per minute: each note lasts half a second.
  const AudioClip clip = clipFrom(
      R"({"duration": 1.5, "layers": [{"source": "sine", "tempo": 120, "notes": [["A4", 1], ["rest", 1], [81, 1]]}]})", rate);
  // Half a second is 8000 samples, one note each. A4 gives 440 crossings in that time, and note
  // 81, an octave higher at 880 Hz, gives 880. The middle note is a rest and must be exactly
  // silent, apart from the boundary sample that is skipped.
  const size_t half = rate / 2;
  EXPECT_NEAR(signChanges(clip.samples(), 0, half), 440, 3);
  EXPECT_EQ(peak(clip.samples(), half + 1, 2 * half), 0.f);
  EXPECT_NEAR(signChanges(clip.samples(), 2 * half, 3 * half), 880, 3);
}

TEST(AudioSynthesis, EachNoteGetsTheEnvelope) {
  const int rate = 8000;
  const AudioClip clip = clipFrom(
      R"({"duration": 1, "layers": [{"source": "square", "tempo": 120, "notes": [[60, 1], [60, 1]],
         "envelope": {"attack": 0.01, "decay": 0.2}}]})", rate);
  // Each note lasts 0.5 s, but its attack and decay are over after 0.21 s and the sustain defaults
  // to 0. So the last tenth of a second of the first note is silent, while the first twentieth of
  // the second is loud again. An envelope laid over the whole layer would fail the second-note
  // check.
  const size_t half = rate / 2;
  EXPECT_GT(peak(clip.samples(), half, half + rate / 20), 0.5f) << "the second note starts loud again";
  EXPECT_EQ(peak(clip.samples(), half - rate / 10, half), 0.f) << "the first has died away by then";
}

TEST(AudioSynthesis, NoiseIsRepeatableAndFollowsItsSeed) {
  const auto a = clipFrom(R"({"duration": 0.05, "layers": [{"source": "noise", "seed": 5}]})", 8000);
  const auto b = clipFrom(R"({"duration": 0.05, "layers": [{"source": "noise", "seed": 5}]})", 8000);
  const auto c = clipFrom(R"({"duration": 0.05, "layers": [{"source": "noise", "seed": 6}]})", 8000);
  // Compared sample for sample: the noise may depend on the seed but not on what was synthesised
  // before it.
  EXPECT_EQ(a.samples(), b.samples());
  EXPECT_NE(a.samples(), c.samples());
}

TEST(AudioSynthesis, LoudLayersAreClampedAndGainScales) {
  // Two identical square waves are in phase and add to 2, which must be cut back to full scale.
  const AudioClip loud = clipFrom(
      R"({"duration": 0.1, "layers": [{"source": "square", "freq": 100}, {"source": "square", "freq": 100}]})", 8000);
  EXPECT_FLOAT_EQ(peak(loud.samples(), 0, loud.frameCount()), 1.f);
  const AudioClip quiet = clipFrom(R"({"duration": 0.1, "gain": 0.25, "layers": [{"source": "sine", "freq": 100}]})", 8000);
  // At 8000 Hz a 100 Hz period has 80 samples, so the crest at sample 20 is hit and the peak is
  // the gain itself, 0.25.
  EXPECT_NEAR(peak(quiet.samples(), 0, quiet.frameCount()), 0.25f, 0.01f);
}

TEST(AudioSynthesis, LoopingClipWrapsWithoutAJump) {
  // 442.5 Hz over 0.1 s ends a quarter period in: cut there, the wave jumps from its crest to 0.
  const std::string layers = R"("layers": [{"source": "sine", "freq": 442.5}])";
  const AudioClip plain = clipFrom(R"({"duration": 0.1, )" + layers + "}", 44100);
  const AudioClip looped = clipFrom(R"({"duration": 0.1, "loop": true, )" + layers + "}", 44100);
  // The step heard when playback wraps: from the last sample to the first.
  const auto seam = [](const AudioClip& c) { return std::fabs(c.samples().front() - c.samples().back()); };
  // The steepest step of this sine is about 2 * pi * 442.5 / 44100 = 0.063, while the cut at the
  // crest leaves a seam of nearly 1, far beyond five steps.
  EXPECT_GT(seam(plain), 5 * largestStep(plain.samples())) << "the fixture must have a jump to remove";
  EXPECT_LE(seam(looped), 1.5f * largestStep(looped.samples()));
  // Closing the seam may reshape samples but not change the length, or a loop would drift from the
  // duration in its recipe.
  EXPECT_EQ(looped.frameCount(), plain.frameCount());

  // A layer that is over by the end needs no seam, and its opening attack is kept.
  const std::string step = R"("layers": [{"source": "noise", "duration": 0.05, "envelope": {"decay": 0.05}}])";
  // Exact equality shows that the loop treatment left this clip alone. Blending its silent tail
  // into the opening would soften the burst of noise at each repeat.
  EXPECT_EQ(clipFrom(R"({"duration": 0.1, "loop": true, )" + step + "}", 44100).samples(),
            clipFrom(R"({"duration": 0.1, )" + step + "}", 44100).samples());
}

// ---------------------------------------------------------------------------------
// The clip library and the game's sounds file

TEST(AudioClipLibrary, EverySoundInTheContentIsMadeAndFoundByName) {
  ClipLibrary library(22050);
  library.loadFile(GM_CONTENT_DIR "/sounds.json");
  ASSERT_GT(library.size(), 0u);
  for (const std::string& name : library.names()) {
    SCOPED_TRACE(name);
    // find hands back a clip with its samples made, while findDeferred may return one that is
    // still empty; the checks below read samples, so they need the former.
    const AudioClip* clip = library.find(name);
    const SoundRecipe* recipe = library.recipe(name);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(recipe, nullptr);
    // A duration is turned into a whole number of frames, so the length may be off by up to one
    // frame.
    EXPECT_NEAR(clip->lengthSeconds(), recipe->duration, 1.0 / 22050);
    EXPECT_GT(rms(clip->samples(), 0, clip->frameCount()), 0.01f);
    // Holds looping sounds in the real content to the same seam limit as the synthetic loop above.
    if (recipe->loop) {
      EXPECT_LE(std::fabs(clip->samples().front() - clip->samples().back()), 1.5f * largestStep(clip->samples()));
    }
  }
  EXPECT_EQ(library.find("no_such_sound"), nullptr);
  EXPECT_EQ(library.recipe("no_such_sound"), nullptr);
}

TEST(AudioClipLibrary, BadLoadsLeaveTheLibraryAsItWas) {
  ClipLibrary library(8000);
  library.loadText(R"({"sounds": {"tap": {"duration": 0.05, "layers": [{"source": "sine", "freq": 900}]}}})", "a.json");
  const AudioClip* tap = library.find("tap");
  ASSERT_NE(tap, nullptr);

  // "tap" is already in the library and "new" is not. The valid "new" comes first in the text, so
  // a library that added sounds as it went would keep it after the error; the load has to be
  // refused as a whole.
  const char* again = R"({"sounds": {"new": {"duration": 0.05, "layers": [{"source": "sine", "freq": 500}]},
                                     "tap": {"duration": 0.05, "layers": [{"source": "sine", "freq": 500}]}}})";
  // The inner try checks that the message names the second file and the clashing sound, then
  // rethrows so that EXPECT_THROW still sees the exception and its type.
  EXPECT_THROW(
      {
        try {
          library.loadText(again, "b.json");
        } catch (const ContentError& e) {
          EXPECT_NE(std::string(e.what()).find("b.json: /sounds/tap"), std::string::npos) << e.what();
          throw;
        }
      },
      ContentError);
  EXPECT_EQ(library.find("new"), nullptr);
  // The same pointer, not merely an equal clip: callers hold on to it, so a refused load must not
  // replace or move clips.
  EXPECT_EQ(library.find("tap"), tap);

  try {
    library.loadFile("/nonexistent/sounds.json");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/sounds.json"), std::string::npos);
  }
}

// Clips are handed out before they are made and made once, by whoever comes
// first: a worker making them ahead in its order, or the first player on the spot.
TEST(AudioClipLibrary, DeferredClipsAreMadeOnceAndSoundAsIfMadeAtLoad) {
  ClipLibrary library(22050);
  library.loadFile(GM_CONTENT_DIR "/sounds.json");
  // The pointer is valid before there are any samples. Filling the clip in later must keep its
  // address, since players may already hold it.
  const AudioClip* music = library.findDeferred("music");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->name(), "music");
  EXPECT_TRUE(music->empty()) << "nothing is synthesised at load";
  EXPECT_FALSE(library.allMade());

  // The worker starts with the longest clip, the music of the first scene.
  ASSERT_TRUE(library.synthesizeNext());
  EXPECT_FALSE(music->empty());
  const AudioClip* coin = library.findDeferred("coin");
  EXPECT_TRUE(coin->empty());
  library.prepare(coin);  // asked for before the worker got there: made on the spot
  // The recipe is synthesised afresh and compared exactly: a clip's sound must not depend on who
  // made it or when.
  EXPECT_EQ(coin->samples(), synthesize(*library.recipe("coin"), 22050).samples());
  EXPECT_EQ(library.find("coin"), coin) << "the same clip, not a second one";

  // The clip has samples of its own but belongs to no library, so prepare has to recognise by
  // identity what it owns.
  AudioClip stranger("stranger", {0.5f, 0.5f});
  library.prepare(&stranger);  // not the library's: left alone
  EXPECT_EQ(stranger.frameCount(), 2u);

  // synthesizeNext makes one clip per call and returns false once none is left. Music and coin are
  // made by now, so size() - 2 calls succeed.
  size_t made = 0;
  while (library.synthesizeNext()) ++made;
  EXPECT_EQ(made, library.size() - 2) << "the clips made already are not made again";
  EXPECT_TRUE(library.allMade());
  for (const std::string& name : library.names())
    EXPECT_EQ(library.find(name)->samples(), synthesize(*library.recipe(name), 22050).samples()) << name;
}

TEST(AudioClipLibrary, AWorkerAndPlayersMakingClipsAtOnceAgree) {
  ClipLibrary library(22050);
  library.loadFile(GM_CONTENT_DIR "/sounds.json");
  const std::vector<std::string> names = library.names();
  // Runs against the loop below on the same library, so synthesizeNext, findDeferred and prepare
  // must be usable from two threads at once.
  std::thread worker([&] {
    while (library.synthesizeNext()) {
    }
  });
  // Asked for from the other end of the worker's order, so some are being made as they are asked for.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const AudioClip* clip = library.findDeferred(*it);
    // When prepare returns, the clip has to be complete, even if the worker was in the middle of
    // making it; the samples are read right after without a lock.
    library.prepare(clip);
    // Checks in this loop are expectations: an assertion would return from the test with the
    // thread unjoined, and destroying a joinable std::thread ends the program.
    EXPECT_EQ(clip->samples(), synthesize(*library.recipe(*it), 22050).samples()) << *it;
  }
  // Joined before the library goes out of scope, because the worker uses it by reference.
  worker.join();
  EXPECT_TRUE(library.allMade());
}

// Held over a front end's start, the makers make only the longest clip
// (the first scene's music); a clip asked for meanwhile is made on the spot,
// and the release has the rest made.
TEST(AudioClipLibrary, HeldMakersMakeOnlyTheLongestUntilReleased) {
  // Shared ownership, as makeClipsAhead is handed the pointer and its work goes on after the call
  // returns.
  auto library = std::make_shared<ClipLibrary>(22050);
  library->loadFile(GM_CONTENT_DIR "/sounds.json");
  // The hold is set by a free function and not tied to this library, so an assertion that leaves
  // the test early would keep it in force for later tests. The destructor releases it on every way
  // out.
  struct Release {
    ~Release() { releaseClipsAhead(); }
  } releaseWhateverHappens;
  // The hold has to be in place before the makers are given the library, or they could run past
  // the longest clip first.
  holdClipsAhead();
  makeClipsAhead(library);
  // Polls every 10 ms for up to 500 rounds, about 5 s, then asks one last time. A quick machine
  // goes on at once and a slow one is not failed early.
  auto waitFor = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  const AudioClip* music = library->findDeferred("music");
  ASSERT_TRUE(waitFor([&] { return !music->empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time a wrongly unheld maker would use
  // Looked up with findDeferred because find would make the clip itself and spoil the check.
  EXPECT_TRUE(library->findDeferred("siren")->empty()) << "the next longest waits for the release";
  // find has the clip made on the calling thread, so the hold does not keep a player waiting.
  EXPECT_FALSE(library->find("coin")->empty());

  releaseClipsAhead();
  EXPECT_TRUE(waitFor([&] { return library->allMade(); }));
}

// ---------------------------------------------------------------------------------
// The mixer

class AudioMixer : public ::testing::Test {
 protected:
  // At 1000 frames per second one frame is one millisecond, so frame counts and seconds convert at
  // sight in these tests.
  static constexpr int kRate = 1000;
  Mixer mixer{kRate, 2};

  // A flat clip makes the output level equal to the gain applied, so volume and mixing can be read
  // straight from the samples.
  static AudioClip constant(float value, size_t frames, int rate = kRate) {
    return AudioClip("constant", std::vector<float>(frames, value), rate);
  }
  // Sample i is i / frames, so an output value tells which position was played. It starts at 0 and
  // stays below 1.
  static AudioClip ramp(size_t frames) {
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) s[i] = float(i) / float(frames);
    return AudioClip("ramp", std::move(s), kRate);
  }
  // Interleaved output of the next `frames` frames.
  std::vector<float> pull(size_t frames) {
    // Filled with -7, which lies outside the mixer's clamped range: a sample that mix fails to
    // write, in either channel, shows up as a wrong value instead of passing for silence.
    std::vector<float> out(frames * size_t(mixer.channels()), -7.f);
    mixer.mix(out.data(), frames);
    return out;
  }
  // Frames after which a stop, pause or volume slide is surely over: the declick time rounded up,
  // plus one so that the last frame pulled is already at the target.
  size_t declickFrames() const { return size_t(std::ceil(Mixer::kDeclickSeconds * kRate)) + 1; }
};

TEST_F(AudioMixer, VoicesAddIntoEveryChannel) {
  const AudioClip a = constant(0.25f, 100), b = constant(-0.5f, 100);
  mixer.play(&a, 1.f);
  mixer.play(&b, 0.2f);
  // 0.25 - 0.5 * 0.2 = 0.15, and the loop covers both channels of the interleaved output.
  for (float s : pull(50)) EXPECT_FLOAT_EQ(s, 0.25f - 0.1f);
}

TEST_F(AudioMixer, OutputIsClampedToFullScale) {
  const AudioClip up = constant(0.6f, 100), down = constant(-0.6f, 100);
  for (int i = 0; i < 3; ++i) mixer.play(&up);
  for (float s : pull(10)) EXPECT_FLOAT_EQ(s, 1.f);
  mixer.stopAll();
  // Stopped voices go on sounding while they fade; without this pull their positive tails would
  // add to the negative voices started next.
  pull(declickFrames());
  for (int i = 0; i < 3; ++i) mixer.play(&down);
  for (float s : pull(10)) EXPECT_FLOAT_EQ(s, -1.f);
}

TEST_F(AudioMixer, PitchAndClipRateSetHowLongAClipLasts) {
  // The read position moves by pitch * clipRate / kRate samples per frame. A clip at 2000 Hz and
  // pitch 1 moves by 2, so 400 samples last 200 frames; one at 500 Hz and pitch 2 moves by 1 and
  // lasts 400.
  const struct {
    float pitch;
    int clipRate;
    size_t frames;
  } cases[] = {{1.f, kRate, 400}, {2.f, kRate, 200}, {0.5f, kRate, 800}, {1.f, 2 * kRate, 200}, {2.f, kRate / 2, 400}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", clip rate " << c.clipRate);
    const AudioClip clip = constant(0.5f, 400, c.clipRate);
    const VoiceId v = mixer.play(&clip, 1.f, c.pitch);
    // Stopping one frame short and then pulling a single one pins the end to the exact frame.
    pull(c.frames - 1);
    EXPECT_TRUE(mixer.isPlaying(v));
    pull(1);
    EXPECT_FALSE(mixer.isPlaying(v));
    EXPECT_EQ(mixer.playingCount(), 0u);
  }
}

TEST_F(AudioMixer, AdvancingWithoutSamplesEndsVoicesWhenMixingWould) {
  const AudioClip clip = constant(0.5f, 400, kRate);
  const VoiceId once = mixer.play(&clip, 1.f, 2.f);
  const VoiceId looped = mixer.play(&clip, 1.f, 1.f, true);
  const VoiceId stopped = mixer.play(&clip);
  mixer.stop(stopped);
  // At pitch 2 the 400-sample clip lasts 200 frames, so 199 leave it playing and one more ends it,
  // just as with mixed output. The looping voice is then 200 frames in, at 0.2 s.
  mixer.advance(199);
  EXPECT_TRUE(mixer.isPlaying(once));
  mixer.advance(1);
  EXPECT_FALSE(mixer.isPlaying(once));
  EXPECT_TRUE(mixer.isPlaying(looped));
  EXPECT_NEAR(mixer.positionSeconds(looped), 200.0 / kRate, 1e-9);
  EXPECT_EQ(mixer.playingCount(), 1u) << "the stopped voice has faded out and freed its slot";
}

TEST_F(AudioMixer, SlowPitchInterpolatesBetweenSamples) {
  const AudioClip clip = ramp(100);  // 0, 0.01, 0.02, ...
  mixer.play(&clip, 1.f, 0.5f);
  const std::vector<float> out = pull(6);
  // Pitch 0.5 advances half a sample per frame, so odd frames fall midway between two samples:
  // 0.005 lies between 0 and 0.01. Playing the nearest sample would repeat values instead.
  const float expected[] = {0.f, 0.005f, 0.01f, 0.015f, 0.02f, 0.025f};
  for (size_t f = 0; f < 6; ++f) EXPECT_NEAR(out[2 * f], expected[f], 1e-6f) << "frame " << f;
}

TEST_F(AudioMixer, StoppedVoiceReadsNotPlayingAndFadesToSilence) {
  const AudioClip clip = constant(0.8f, 1000);
  const VoiceId v = mixer.play(&clip);
  pull(10);
  mixer.stop(v);
  // The state changes at once, although the voice is still heard during its fade.
  EXPECT_FALSE(mixer.isPlaying(v));
  const std::vector<float> fade = pull(declickFrames());
  EXPECT_GT(fade.front(), 0.f) << "a stop slides down rather than jumping to zero";
  EXPECT_LT(fade.front(), 0.8f);
  // Exactly 0 at the end, not just small, so that the voice leaves nothing in later output.
  EXPECT_EQ(fade.back(), 0.f);
  for (float s : pull(20)) EXPECT_EQ(s, 0.f);
}

TEST_F(AudioMixer, StaleIdDoesNotReachTheVoiceInItsSlot) {
  const AudioClip shortClip = constant(0.5f, 10), longClip = constant(0.5f, 1000);
  const VoiceId old = mixer.play(&shortClip);
  // Plays the ten-frame clip to its end, which frees the slot and makes its id stale.
  pull(10);
  ASSERT_FALSE(mixer.isPlaying(old));
  const VoiceId fresh = mixer.play(&longClip);
  ASSERT_NE(fresh, old);
  // The stale id goes through four controls. A stop, pause or volume that got through would change
  // the output from 0.5, and the pitch would move the position by 16 frames per frame.
  mixer.stop(old);
  mixer.pause(old);
  mixer.setVolume(old, 0.f);
  mixer.setPitch(old, 16.f);
  EXPECT_TRUE(mixer.isPlaying(fresh));
  for (float s : pull(10)) EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_NEAR(mixer.positionSeconds(fresh), 10.0 / kRate, 1e-9) << "the stale id's pitch reached the fresh voice";

  // A pitch set for a voice and not yet mixed stays with it: the next voice in
  // the slot starts at its own pitch.
  const VoiceId paused = mixer.play(&longClip);
  mixer.pause(paused);
  // Lets the pause's fade finish, so the pitch set next is not taken up by a voice still being
  // mixed.
  pull(declickFrames());
  mixer.setPitch(paused, 16.f);
  mixer.stop(paused);
  const VoiceId next = mixer.play(&longClip);
  pull(10);
  // Ten frames at pitch 1 are 0.01 s; had the leftover pitch of 16 been applied, the position
  // would be 0.16 s.
  EXPECT_NEAR(mixer.positionSeconds(next), 10.0 / kRate, 1e-9);
}

TEST_F(AudioMixer, PitchSetWhilePlayingTakesEffectAtTheNextPull) {
  // A 400-frame clip at pitch 1 for 100 frames, then the pitch set (clamped).
  const struct {
    float setTo;
    size_t framesLeft;
  } cases[] = {{2.f, 150}, {0.5f, 600}, {100.f, 19}, {std::nanf(""), 300}};
  for (auto c : cases)
    for (bool mixing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "pitch " << c.setTo << (mixing ? ", mixing" : ", advancing"));
      const AudioClip clip = constant(0.5f, 400);
      const VoiceId v = mixer.play(&clip);
      // Both ways of moving time are run through the same cases, as mix and advance must end a
      // voice on the same frame.
      const auto run = [&](size_t frames) { mixing ? void(pull(frames)) : mixer.advance(frames); };
      run(100);
      mixer.setPitch(v, 3.f);
      mixer.setPitch(v, c.setTo);  // the last one set wins
      run(c.framesLeft - 1);
      EXPECT_TRUE(mixer.isPlaying(v));
      run(1);
      EXPECT_FALSE(mixer.isPlaying(v));
    }
}

TEST_F(AudioMixer, PauseHoldsThePositionAndResumeCarriesOn) {
  const AudioClip clip = ramp(1000);
  const VoiceId v = mixer.play(&clip);
  pull(100);
  mixer.pause(v);
  EXPECT_FALSE(mixer.isPlaying(v));
  EXPECT_TRUE(mixer.isPaused(v));
  pull(declickFrames());
  // Read after the fade, during which the position may still move a little; hence the loose check
  // against 0.1 s here and the exact one after 300 silent frames.
  const double held = mixer.positionSeconds(v);
  EXPECT_NEAR(held, 0.1, 0.01);
  for (float s : pull(300)) EXPECT_EQ(s, 0.f);
  EXPECT_EQ(mixer.positionSeconds(v), held);

  mixer.resume(v);
  EXPECT_TRUE(mixer.isPlaying(v));
  pull(100);
  EXPECT_NEAR(mixer.positionSeconds(v), held + 0.1, 1e-9);
  const std::vector<float> out = pull(1);
  // This ramp has 1000 samples at 1000 Hz, so a sample's value equals its position in seconds and
  // the output can be compared with the position directly.
  EXPECT_NEAR(out[0], float(held + 0.1), 1e-3f) << "the ramp goes on from where it was paused";
}

TEST_F(AudioMixer, MuteSilencesAndMasterVolumeScales) {
  const AudioClip clip = constant(0.5f, 1000);
  const VoiceId v = mixer.play(&clip);
  mixer.setMuted(true);
  for (float s : pull(50)) EXPECT_EQ(s, 0.f);
  EXPECT_TRUE(mixer.isPlaying(v)) << "a muted voice still runs";
  mixer.setMuted(false);
  mixer.setMasterVolume(0.5f);
  // Clip level and master volume multiply: 0.5 * 0.5 = 0.25.
  for (float s : pull(10)) EXPECT_FLOAT_EQ(s, 0.25f);
}

TEST_F(AudioMixer, VolumeChangeSlidesToItsNewLevel) {
  const AudioClip clip = constant(1.f, 1000);
  const VoiceId v = mixer.play(&clip, 1.f);
  pull(10);
  mixer.setVolume(v, 0.25f);
  const std::vector<float> out = pull(declickFrames() + 5);
  // Still above the target in the first frame shows a slide; a jump would put it at 0.25 at once.
  EXPECT_GT(out.front(), 0.25f);
  EXPECT_FLOAT_EQ(out.back(), 0.25f);
}

TEST_F(AudioMixer, LoopingVoiceWrapsUntilLoopIsCleared) {
  const AudioClip clip = ramp(100);
  const VoiceId v = mixer.play(&clip, 1.f, 1.f, true);
  const std::vector<float> out = pull(250);
  EXPECT_TRUE(mixer.isPlaying(v));
  EXPECT_FLOAT_EQ(out[2 * 100], 0.f) << "frame 100 is the clip's first sample again";
  // Frame 249 is two full passes of 100 plus 49, so it plays sample 49, whose value is 0.49.
  EXPECT_FLOAT_EQ(out[2 * 249], 0.49f);
  mixer.setLoop(v, false);
  // The voice is 50 samples into its third pass when looping is switched off; the remaining 50 end
  // it.
  pull(50);
  EXPECT_FALSE(mixer.isPlaying(v)) << "the pass under way is the last";
}

TEST_F(AudioMixer, FullMixerTakesTheOldestOneShotOrRefuses) {
  const AudioClip clip = constant(0.01f, 1000);
  std::vector<VoiceId> voices;
  for (size_t i = 0; i < Mixer::kMaxVoices; ++i) voices.push_back(mixer.play(&clip));
  // Emptied so that the search below finds a message from this play call and not an earlier one.
  Log::clear();
  const VoiceId extra = mixer.play(&clip);
  EXPECT_NE(extra, kNoVoice);
  // The id handed out first no longer reads as playing, while the loop below checks that the
  // others were spared.
  EXPECT_FALSE(mixer.isPlaying(voices[0])) << "the oldest one-shot gives way";
  for (size_t i = 1; i < voices.size(); ++i) EXPECT_TRUE(mixer.isPlaying(voices[i]));
  EXPECT_TRUE(Log::contains("voices are busy"));

  mixer.stopAll();
  // The stopped voices hold their slots until they have faded, and the looping ones need the full
  // number of slots.
  pull(declickFrames());
  for (size_t i = 0; i < Mixer::kMaxVoices; ++i) mixer.play(&clip, 1.f, 1.f, true);
  Log::clear();
  EXPECT_EQ(mixer.play(&clip), kNoVoice) << "looping sounds are never cut";
  EXPECT_TRUE(Log::contains("is not played"));
  // The refused play has disturbed nothing: the looping voices are still there.
  EXPECT_EQ(mixer.playingCount(), Mixer::kMaxVoices);
}

// A null clip and one without samples both give kNoVoice, and that value can itself be passed to
// isPlaying.
TEST_F(AudioMixer, NothingToPlayGivesNoVoice) {
  const AudioClip empty("empty", {}, kRate);
  EXPECT_EQ(mixer.play(nullptr), kNoVoice);
  EXPECT_EQ(mixer.play(&empty), kNoVoice);
  EXPECT_FALSE(mixer.isPlaying(kNoVoice));
  for (float s : pull(10)) EXPECT_EQ(s, 0.f);
}

// ---------------------------------------------------------------------------------
// The headless sink and WAV files

TEST(AudioSink, RecordsControlCallsWithTheirTime) {
  // One channel, so the number of rendered samples equals the number of frames.
  Mixer mixer(1000, 1);
  HeadlessAudioSink sink(mixer);
  const AudioClip beep("beep", std::vector<float>(2000, 0.5f), 1000);
  const VoiceId v = mixer.play(&beep, 0.5f, 1.5f, true);
  // Until a clock is set, an event's time is the rendered time: 250 frames at 1000 Hz put the
  // pause at 0.25 s, and another 0.25 s puts the resume and the stop at 0.5 s.
  sink.render(250);
  mixer.pause(v);
  sink.renderSeconds(0.25);
  mixer.resume(v);
  mixer.stop(v);
  mixer.stop(v);  // already stopped: nothing to record

  const auto& e = sink.events();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, AudioEvent::Kind::Play);
  EXPECT_EQ(e[0].clip, "beep");
  EXPECT_EQ(e[0].voice, v);
  EXPECT_DOUBLE_EQ(e[0].time, 0.0);
  EXPECT_FLOAT_EQ(e[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(e[0].pitch, 1.5f);
  EXPECT_TRUE(e[0].loop);
  EXPECT_EQ(e[1].kind, AudioEvent::Kind::Pause);
  EXPECT_DOUBLE_EQ(e[1].time, 0.25);
  EXPECT_EQ(e[2].kind, AudioEvent::Kind::Resume);
  EXPECT_EQ(e[3].kind, AudioEvent::Kind::Stop);
  EXPECT_DOUBLE_EQ(e[3].time, 0.5);
  EXPECT_EQ(sink.count(AudioEvent::Kind::Play, "beep"), 1u);
  EXPECT_EQ(sink.framesRendered(), 500u);
  EXPECT_EQ(sink.rendered().size(), 500u);
  // The clip's level of 0.5 at volume 0.5 gives 0.25.
  EXPECT_FLOAT_EQ(sink.rendered()[0], 0.25f);

  double gameTime = 12.5;
  // From here on events carry the time given by this function. It captures gameTime by reference,
  // so it reads the current value when a call is recorded.
  sink.setClock([&] { return gameTime; });
  mixer.play(&beep);
  EXPECT_DOUBLE_EQ(sink.events().back().time, 12.5);

  // Hours of sounds: the log keeps the latest, the counts stay exact.
  const size_t plays = 3 * HeadlessAudioSink::kKeptEvents;
  // Each round records a play and a stop, six times kKeptEvents entries in total, so old entries
  // have to be dropped.
  for (size_t i = 0; i < plays; ++i) mixer.stop(mixer.play(&beep));
  EXPECT_LE(sink.events().size(), HeadlessAudioSink::kKeptEvents);
  EXPECT_EQ(sink.events().back().kind, AudioEvent::Kind::Stop);
  // The extra two plays are the first beep and the one under the game clock. The latter was not
  // stopped, so there is just one extra stop.
  EXPECT_EQ(sink.count(AudioEvent::Kind::Play, "beep"), plays + 2);
  EXPECT_EQ(sink.count(AudioEvent::Kind::Stop, "beep"), plays + 1);
  // Clearing resets the counts as well as the kept events.
  sink.clearEvents();
  EXPECT_EQ(sink.count(AudioEvent::Kind::Play, "beep"), 0u);
}

// Reads raw bytes. A file that can't be opened gives an empty vector, which the size assertions in
// the callers catch before any byte is indexed.
std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Little-endian, as WAV stores its numbers. The top byte is widened to unsigned before the shift,
// because as a promoted int a value of 128 or more would shift into the sign bit. The caller must
// make sure that four bytes are there.
std::uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<unsigned char>& b, size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
// Samples start after the 44-byte header and take two bytes each. The index counts interleaved
// samples, so in stereo channel c of frame f is 2 * f + c.
std::int16_t sampleAt(const std::vector<unsigned char>& b, size_t index) { return std::int16_t(le16(b, 44 + 2 * index)); }

TEST(AudioWav, HeaderAndSamplesReadBack) {
  // The process id keeps test runs that share a temporary directory from overwriting each other's
  // file.
  const std::string path = testing::TempDir() + "gm_audio_test-" + std::to_string(::getpid()) + ".wav";
  const std::vector<float> samples = {0.f, 0.f, 0.5f, -0.5f, 1.f, -1.f, 2.f, -3.f};  // 4 stereo frames
  writeWavFile(path, samples, 22050, 2);
  const auto b = readFile(path);
  // Removed before the checks, so a failed assertion leaves no file behind.
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u + samples.size() * 2);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 + 16 - 8 = 52.
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1u);  // PCM
  EXPECT_EQ(le16(b, 22), 2u);
  EXPECT_EQ(le32(b, 24), 22050u);
  // Bytes per second: 22050 frames of 2 channels with 2 bytes each, 88200. The 4 bytes of a frame
  // are the block size that follows.
  EXPECT_EQ(le32(b, 28), 22050u * 4);
  EXPECT_EQ(le16(b, 32), 4u);
  EXPECT_EQ(le16(b, 34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), samples.size() * 2);
  // Samples are clamped to -1 to 1, scaled by 32767 and rounded: 0.5 gives 16383.5 and becomes
  // 16384. The scale is symmetric, so -1 and the clamped -3 give -32767, not -32768.
  const std::int16_t expected[] = {0, 0, 16384, -16384, 32767, -32767, 32767, -32767};
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(sampleAt(b, i), expected[i]) << "sample " << i;
}

TEST(AudioWav, SinkWritesWhatItRendered) {
  const std::string path = testing::TempDir() + "gm_audio_sink_test-" + std::to_string(::getpid()) + ".wav";
  Mixer mixer(8000, 2);
  HeadlessAudioSink sink(mixer);
  const AudioClip clip("tone", std::vector<float>(400, -0.25f), 8000);
  mixer.play(&clip);
  sink.render(600);  // 400 frames of tone, then silence
  sink.writeWav(path);
  const auto b = readFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u + 600 * 2 * 2);
  EXPECT_EQ(le16(b, 22), 2u);
  EXPECT_EQ(le32(b, 24), 8000u);
  // -0.25 * 32767 = -8191.75, rounded to -8192.
  EXPECT_EQ(sampleAt(b, 0), -8192);
  // The right channel of frame 399, the last of the tone; the next sample, the left of frame 400,
  // is the first of the silence.
  EXPECT_EQ(sampleAt(b, 2 * 399 + 1), -8192);
  EXPECT_EQ(sampleAt(b, 2 * 400), 0);
}

TEST(AudioWav, BadArgumentsAreRefused) {
  const std::vector<float> three = {0.f, 0.f, 0.f};
  // Three samples do not divide into stereo frames. That and a rate of 0 are faults in the
  // arguments, whereas a path that can't be opened is a runtime_error.
  EXPECT_THROW(writeWavFile(testing::TempDir() + "x.wav", three, 8000, 2), std::invalid_argument);
  EXPECT_THROW(writeWavFile(testing::TempDir() + "x.wav", three, 0, 1), std::invalid_argument);
  EXPECT_THROW(writeWavFile("/nonexistent-dir/x.wav", three, 8000, 1), std::runtime_error);
}

}  // namespace
}  // namespace gm

// The source component as a scene sets it up: a clip named in the content.
TEST(AudioSourceComponent, LongClipNamesFromTheSceneAreFound) {
  gm::World world;
  gm::ClipLibrary clips(44100);
  clips.loadText(R"({"sounds": {"a_rather_long_sound_name": {"duration": 0.1, "layers": [{"source": "sine", "freq": 440}]}}})",
                 "test sounds");
  gm::Mixer mixer(44100);
  world.setClips(&clips);
  world.setMixer(&mixer);
  auto* o = world.newObject("Speaker");
  auto* src = o->addComponent<gm::AudioSource>();
  src->setClip(std::string_view("a_rather_long_sound_name"));
  // Asserted because play() and isPlaying() below mean nothing without a clip.
  ASSERT_NE(src->clip(), nullptr);
  src->play();
  EXPECT_TRUE(src->isPlaying());
  // As the scene loader does it: the name stored first, resolved on awake.
  auto* o2 = world.newObject("Speaker2");
  auto* src2 = o2->addComponent<gm::AudioSource>();
  gm::ComponentRegistry registry;
  registry.add<gm::AudioSource>();
  // The least a field setter needs: a world to look things up in and a place name for errors. The
  // other lookups do nothing or return null, as a clip name needs none of them.
  struct Ctx : gm::FieldContext {
    gm::World& w;
    explicit Ctx(gm::World& w_) : w(w_) {}
    std::string where() const override { return "test"; }
    void resolveObject(std::string, std::function<void(gm::GameObject*)>) override {}
    const gm::ObjectTemplate* findTemplate(std::string_view) override { return nullptr; }
    gm::MeshPtr mesh(const nlohmann::json&) override { return nullptr; }
    gm::World& world() override { return w; }
  } ctx(world);
  // Calls the setter registered for the "clip" field with a JSON string, the route by which scene
  // data reaches a component.
  registry.find("AudioSource")->fields.at("clip")(*src2, nlohmann::json("a_rather_long_sound_name"), ctx);
  // Adopting the objects wakes them, which is when the stored name is looked up in the world's
  // clips; the clip is checked only after this.
  world.adopt({o, o2});
  EXPECT_NE(src2->clip(), nullptr);
}

// A source's pitch reaches its voice however it is set: while playing, before
// playing, and set again to what it was over a voice started since.
TEST(AudioSourceComponent, EveryVoiceSoundsAtTheSourcesPitch) {
  constexpr int kRate = 1000;
  gm::World world;
  gm::Mixer mixer(kRate);
  world.setMixer(&mixer);
  const gm::AudioClip clip("constant", std::vector<float>(400, 0.5f), kRate);
  auto* src = world.createObject("Speaker")->addComponent<gm::AudioSource>();
  src->setClip(&clip);
  std::vector<float> out;
  // Frames of output until the voice has ended.
  auto framesPlayed = [&] {
    size_t frames = 0;
    out.assign(size_t(mixer.channels()), 0.f);
    while (src->isPlaying() && frames < 10000) {
      mixer.mix(out.data(), 1);
      ++frames;
    }
    return frames;
  };
  // The clip has 400 samples, so it lasts 400 / pitch frames. The source is reused from row to
  // row: in the third its pitch is already 2, so both calls set what it holds, yet the new voice
  // has to run at 2. In the last the voice starts at 0.5 but is set to 1 before a frame is mixed,
  // hence 400.
  const struct {
    const char* what;
    float pitchBefore, pitchWhilePlaying;
    size_t frames;
  } cases[] = {
      {"as loaded", 1.f, 1.f, 400},
      {"raised while playing", 1.f, 2.f, 200},
      {"the same again over a new voice", 2.f, 2.f, 200},
      {"set before playing", 0.5f, 0.5f, 800},
      {"back while playing", 0.5f, 1.f, 400},
  };
  for (const auto& c : cases) {
    src->setPitch(c.pitchBefore);
    src->play();
    // Set between play and the first mixed frame, so the whole clip runs at this pitch and the
    // expected counts need no mixed rates.
    src->setPitch(c.pitchWhilePlaying);
    EXPECT_EQ(framesPlayed(), c.frames) << c.what;
  }
}

