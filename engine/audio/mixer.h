// The mixer: adds the playing voices into interleaved float PCM at the device rate.
// A voice is one clip playing with its own volume, pitch and loop flag; the front end
// only pulls mix() and hands the buffer to the device (SDL, Web Audio, or a file).
//
// Threading: one std::mutex guards the voices. mix() holds it for one call (a few
// microseconds for a device-sized buffer), and every control call but setPitch takes
// it briefly, so the game thread may play and stop sounds while an audio thread
// mixes. setPitch, which sounds that follow the game call every step, takes no lock:
// it leaves the pitch in the voice's slot and mix() or advance() takes it up before
// next using the pitch, so the sound is the same as if it had been set under the
// lock. The observer is called on the caller's thread, outside the lock.
//
// Real-time rules: mix() allocates nothing and never logs. Voices live in a fixed
// array of kMaxVoices. When it is full, play() takes over a voice that is fading out
// after a stop, else the oldest non-looping voice, else refuses (returns kNoVoice);
// either way it logs a warning.
//
// Clicks: a stop, a pause, a resume or a volume change does not jump; the level
// slides over kDeclickSeconds. A stopped or paused voice reads as not playing at once,
// even while it fades. Master volume and mute apply at once.
//
// Clips are borrowed: a clip must outlive every voice playing it (the clip library
// outlives the mixer in every front end).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/audio/audio_clip.h"

namespace gm {

using VoiceId = std::uint64_t;
inline constexpr VoiceId kNoVoice = 0;

// Told about control calls, e.g. by the headless sink that records them for tests.
class MixerObserver {
 public:
  virtual ~MixerObserver() = default;
  virtual void onPlay(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop) = 0;
  // Only for voices that were playing or paused; stopping a finished voice is silent.
  virtual void onStop(VoiceId voice, const AudioClip& clip) = 0;
  virtual void onPause(VoiceId, const AudioClip&) {}
  virtual void onResume(VoiceId, const AudioClip&) {}
};

class Mixer {
 public:
  static constexpr size_t kMaxVoices = 64;
  static constexpr double kDeclickSeconds = 0.005;
  static constexpr float kMaxPitch = 16.f;

  // Throws std::invalid_argument unless sampleRate > 0 and channels is 1..8.
  explicit Mixer(int sampleRate, int channels = 2);

  // Starts the clip from its first sample. Volume is clamped to >= 0, pitch to
  // [0, kMaxPitch] (pitch 2 is an octave up and twice as fast; pitch 0 holds the voice
  // silent). A null or empty clip plays nothing and returns kNoVoice.
  VoiceId play(const AudioClip* clip, float volume = 1.f, float pitch = 1.f, bool loop = false);
  void stop(VoiceId voice);
  void pause(VoiceId voice);   // keeps the position; resume() carries on from it
  void resume(VoiceId voice);
  void stopAll();
  void setPitch(VoiceId voice, float pitch);
  void setVolume(VoiceId voice, float volume);
  void setLoop(VoiceId voice, bool loop);

  // Unknown, stale and finished ids read as false everywhere below.
  bool isPlaying(VoiceId voice) const;  // paused is not playing
  bool isPaused(VoiceId voice) const;
  double positionSeconds(VoiceId voice) const;  // in clip time; 0 for an unknown voice
  size_t playingCount() const;

  void setMasterVolume(float volume);
  float masterVolume() const;
  void setMuted(bool muted);
  bool muted() const;

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }

  // Writes frames * channels() interleaved samples in [-1, 1]; every channel carries
  // the same signal (clips are mono and there is no panning).
  void mix(float* out, size_t frames);
  // Moves every voice on by `frames` as mix() would, without making samples:
  // the headless front end keeps sounds timed (a one-shot ends when it would
  // have ended) at almost no cost when nobody listens.
  void advance(size_t frames);

  // At most one observer; null removes it. The observer must outlive the mixer or
  // remove itself.
  void setObserver(MixerObserver* observer);

 private:
  enum class State : std::uint8_t { Free, Playing, Paused, Stopping };
  struct Voice {
    VoiceId id = kNoVoice;
    const AudioClip* clip = nullptr;
    double position = 0;   // in clip frames
    double rateRatio = 1;  // clip rate / device rate
    float pitch = 1;
    float volume = 1;
    float gain = 0;        // the level actually applied, sliding towards the target
    bool loop = false;
    State state = State::Free;
  };
  static constexpr size_t kChunkFrames = 256;

  // stop/pause/resume: `change` moves the live voice's state under the lock and says
  // whether it did; only then is the observer told, outside the lock.
  using StateChange = bool (*)(Voice&);
  using ObserverNotice = void (MixerObserver::*)(VoiceId, const AudioClip&);
  void changeState(VoiceId voice, StateChange change, ObserverNotice notice);
  Voice* findLocked(VoiceId voice);
  const Voice* findLocked(VoiceId voice) const;
  void renderVoiceLocked(Voice& v, float* scratch, size_t frames);
  // Moves a pitch left by setPitch into the voice in slot `slot`.
  void takeSetPitchLocked(Voice& v, size_t slot);

  const int sampleRate_;
  const int channels_;
  const float declickStep_;  // gain change per frame
  mutable std::mutex mutex_;
  std::array<Voice, kMaxVoices> voices_{};
  std::uint64_t nextSerial_ = 1;
  float masterVolume_ = 1.f;
  bool muted_ = false;
  MixerObserver* observer_ = nullptr;
  std::array<float, kChunkFrames> scratch_{};
  // One word a slot: the low 32 bits of the serial of the voice play() last put
  // there, above the bits of a pitch set for it and not yet taken up (or
  // kNoSetPitch). setPitch swaps its pitch in only while the word names its voice,
  // so a stale id never reaches the voice that took the slot (short of 2^32
  // plays between them).
  std::array<std::atomic<std::uint64_t>, kMaxVoices> setPitch_{};
};

}  // namespace gm
