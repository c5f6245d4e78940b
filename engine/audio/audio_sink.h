// The headless audio device: it pulls the mixer when asked instead of on a clock,
// records every play, stop, pause and resume with the clip name and the time, and can
// write what it rendered to a WAV file, so tests can assert on what the game sounded
// like and a person can listen to a headless run afterwards.
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.h"

namespace gm {

struct AudioEvent {
  enum class Kind { Play, Stop, Pause, Resume };
  Kind kind = Kind::Play;
  VoiceId voice = kNoVoice;
  std::string_view clip;  // the sink keeps the name, so logging a sound allocates nothing
  double time = 0;  // seconds, see HeadlessAudioSink::time()
  float volume = 0;  // as asked for at play; 0 for the other kinds
  float pitch = 0;
  bool loop = false;
};

class HeadlessAudioSink : public MixerObserver {
 public:
  // Becomes the mixer's observer until destroyed; the mixer must outlive the sink.
  explicit HeadlessAudioSink(Mixer& mixer);
  ~HeadlessAudioSink() override;
  HeadlessAudioSink(const HeadlessAudioSink&) = delete;
  HeadlessAudioSink& operator=(const HeadlessAudioSink&) = delete;

  // Mixes `frames` more frames. Kept for writeWav() unless recording is off, which a
  // long headless run wants: a minute of stereo at 44.1 kHz is 21 MB of floats.
  void render(size_t frames);
  void renderSeconds(double seconds);
  void setRecording(bool on) { recording_ = on; }
  const std::vector<float>& rendered() const { return rendered_; }  // interleaved
  size_t framesRendered() const { return framesRendered_; }
  void clearRendered() { rendered_.clear(); }

  // Event times come from the clock when one is set (the headless front end gives
  // its game time), otherwise from the frames rendered so far.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  double time() const;

  // The latest events, at most kKeptEvents of them: a long headless run plays
  // sounds for hours and must not grow by them. count() covers every event
  // since the last clearEvents().
  static constexpr size_t kKeptEvents = 4096;
  const std::vector<AudioEvent>& events() const { return events_; }
  size_t count(AudioEvent::Kind kind, std::string_view clip) const;
  void clearEvents() {
    events_.clear();
    counts_.clear();
  }

  // 16-bit PCM of everything recorded so far. Throws std::runtime_error when the
  // file cannot be written.
  void writeWav(const std::string& path) const;

  void onPlay(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop) override;
  void onStop(VoiceId voice, const AudioClip& clip) override;
  void onPause(VoiceId voice, const AudioClip& clip) override;
  void onResume(VoiceId voice, const AudioClip& clip) override;

 private:
  void record(AudioEvent::Kind kind, VoiceId voice, const AudioClip& clip);
  std::string_view keptName(const std::string& clipName);

  Mixer& mixer_;
  std::vector<float> rendered_;
  std::vector<float> chunk_;
  size_t framesRendered_ = 0;
  bool recording_ = true;
  std::function<double()> clock_;
  std::vector<AudioEvent> events_;
  std::deque<std::string> clipNames_;  // every clip heard; a deque keeps each name in place
  struct Count {
    AudioEvent::Kind kind;
    std::string clip;
    size_t n;
  };
  std::vector<Count> counts_;  // one entry per kind and clip heard
};

// Writes interleaved float samples (clamped to [-1, 1]) as a 16-bit PCM WAV file.
// Throws std::invalid_argument for a bad rate or channel count or a sample count that
// is not whole frames, std::runtime_error when the file cannot be written.
void writeWavFile(const std::string& path, std::span<const float> samples, int sampleRate, int channels);

}  // namespace gm
