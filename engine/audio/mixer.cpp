/*
 * Plays several clips at once by resampling each voice into a mono scratch buffer, adding them up
 * and copying the sum to every output channel. play() fills a slot in voices_ and returns an id;
 * stop(), pause() and resume() go through changeState(), and mix() or advance() then slides the
 * gain and frees voices that are done. mutex_ guards the voices, the master settings and the
 * observer pointer, and methods ending in Locked expect the caller to hold it. Pitch takes its own
 * path: setPitch() leaves it in an atomic word per slot, which is read before the voice is
 * rendered or advanced.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"

namespace gm {

namespace {
// A voice id carries its slot in the low byte and a serial above it, so an id from
// a voice that has ended never reaches the sound that took its slot later.
constexpr int kSlotBits = 8;
// The slot has to fit in the low byte: serial 5 in slot 3 gives the id 5 * 256 + 3 = 1283, and
// slotOf() gets 3 back.
static_assert(Mixer::kMaxVoices <= (1u << kSlotBits));

size_t slotOf(VoiceId id) { return static_cast<size_t>(id & ((1u << kSlotBits) - 1)); }
float clampPitch(float pitch) { return std::isfinite(pitch) ? std::clamp(pitch, 0.f, Mixer::kMaxPitch) : 1.f; }
// A NaN or infinite volume becomes silence, whereas such a pitch falls back to normal speed.
float clampVolume(float volume) { return std::isfinite(volume) ? std::max(volume, 0.f) : 0.f; }

// The set-pitch word (see Mixer::setPitch_): a clamped pitch is never this NaN.
constexpr std::uint32_t kNoSetPitch = 0xFFFFFFFFu;
// Drops the slot byte and puts the low 32 bits of the serial in the upper half, leaving the lower
// half for the bits of the pitch.
std::uint64_t setPitchTag(VoiceId id) { return (id >> kSlotBits) << 32; }
constexpr std::uint64_t kTagMask = ~std::uint64_t{0} << 32;
// memcpy, not std::bit_cast: the web build's library has none.
std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
float floatOf(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
}  // namespace

// The step is worked out before the body checks the rate, hence the guard against dividing by
// zero. At 44100 Hz the slide covers 0.005 * 44100 = 220.5 frames, so the gain moves by about
// 0.0045 a frame.
Mixer::Mixer(int sampleRate, int channels)
    : sampleRate_(sampleRate),
      channels_(channels),
      declickStep_(sampleRate > 0 ? static_cast<float>(1.0 / (kDeclickSeconds * sampleRate)) : 1.f) {
  if (sampleRate <= 0) throw std::invalid_argument("Mixer: sample rate must be positive, got " + std::to_string(sampleRate));
  if (channels < 1 || channels > 8)
    throw std::invalid_argument("Mixer: channels must be 1..8, got " + std::to_string(channels));
}

Mixer::Voice* Mixer::findLocked(VoiceId voice) {
  if (voice == kNoVoice) return nullptr;
  const size_t slot = slotOf(voice);
  if (slot >= kMaxVoices) return nullptr;
  Voice& v = voices_[slot];
  // A freed voice keeps its old id until play() reuses the slot, so a matching id alone does not
  // mean the voice is live.
  return v.id == voice && v.state != State::Free ? &v : nullptr;
}

const Mixer::Voice* Mixer::findLocked(VoiceId voice) const {
  return const_cast<Mixer*>(this)->findLocked(voice);
}

VoiceId Mixer::play(const AudioClip* clip, float volume, float pitch, bool loop) {
  if (!clip || clip->empty()) return kNoVoice;
  VoiceId id = kNoVoice, stolenId = kNoVoice;
  const AudioClip* stolenClip = nullptr;
  MixerObserver* observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
    Voice* slot = nullptr;
    for (Voice& v : voices_)
      if (v.state == State::Free) { slot = &v; break; }
    // A fading voice was already reported to the observer when it was stopped, so taking its slot
    // needs no second onStop().
    if (!slot)
      for (Voice& v : voices_)
        if (v.state == State::Stopping) { slot = &v; break; }
    if (!slot) {
      // Serials grow with every play, so the smallest id is the oldest voice.
      for (Voice& v : voices_)
        if (v.state == State::Playing && !v.loop && (!slot || v.id < slot->id)) slot = &v;
      if (slot) {
        // Saved now because the slot is overwritten below, while the warning and onStop() wait
        // until the lock is released.
        stolenId = slot->id;
        stolenClip = slot->clip;
      }
    }
    if (slot) {
      // Serials start at 1, so the first ids cannot equal kNoVoice even in slot 0.
      id = (nextSerial_++ << kSlotBits) | static_cast<VoiceId>(slot - voices_.data());
      *slot = Voice{};
      slot->id = id;
      slot->clip = clip;
      // A 22050 Hz clip on a 44100 Hz device gives 0.5: at pitch 1 each output frame moves half a
      // clip frame.
      slot->rateRatio = static_cast<double>(clip->sampleRate()) / sampleRate_;
      slot->pitch = clampPitch(pitch);
      slot->volume = clampVolume(volume);
      slot->gain = slot->volume;  // a clip's own first samples are its attack: no fade in
      slot->loop = loop;
      slot->state = State::Playing;
      // Putting the new tag in the word shuts out setPitch() calls for the slot's previous voice;
      // kNoSetPitch keeps the pitch given here until another is set.
      setPitch_[static_cast<size_t>(slot - voices_.data())].store(setPitchTag(id) | kNoSetPitch,
                                                                    std::memory_order_relaxed);
    }
  }
  if (id == kNoVoice) {
    Log::warning("audio: all " + std::to_string(kMaxVoices) + " voices are busy with looping or paused sounds; \"" +
                 clip->name() + "\" is not played");
    return kNoVoice;
  }
  if (stolenClip) {
    Log::warning("audio: all " + std::to_string(kMaxVoices) + " voices are busy; \"" + stolenClip->name() +
                 "\" was cut short to play \"" + clip->name() + "\"");
    if (observer) observer->onStop(stolenId, *stolenClip);
  }
  if (observer) observer->onPlay(id, *clip, clampVolume(volume), clampPitch(pitch), loop);
  return id;
}

// The clip pointer is copied out under the lock because the slot may be reused once it is
// released. A stale id, or a change that returns false such as a second stop, ends here without a
// notice.
void Mixer::changeState(VoiceId voice, StateChange change, ObserverNotice notice) {
  const AudioClip* clip = nullptr;
  MixerObserver* observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
    Voice* v = findLocked(voice);
    if (!v || !change(*v)) return;
    clip = v->clip;
  }
  if (observer) (observer->*notice)(voice, *clip);
}

void Mixer::stop(VoiceId voice) {
  changeState(
      voice,
      [](Voice& v) {
        // Returning false keeps a repeated stop from notifying twice. A voice paused a moment ago
        // may still have gain left, and then it finishes its fade as Stopping.
        if (v.state == State::Stopping) return false;
        // A paused voice is already silent; anything else fades out in mix().
        v.state = v.gain > 0 ? State::Stopping : State::Free;
        return true;
      },
      &MixerObserver::onStop);
}

void Mixer::pause(VoiceId voice) {
  changeState(
      voice,
      [](Voice& v) {
        if (v.state != State::Playing) return false;
        v.state = State::Paused;
        return true;
      },
      &MixerObserver::onPause);
}

void Mixer::resume(VoiceId voice) {
  changeState(
      voice,
      [](Voice& v) {
        if (v.state != State::Paused) return false;
        v.state = State::Playing;
        return true;
      },
      &MixerObserver::onResume);
}

// stop() locks mutex_ itself and std::mutex is not recursive, so the ids are gathered first and
// stopped once the lock is gone. A voice that ends in between is ignored by findLocked().
void Mixer::stopAll() {
  std::array<VoiceId, kMaxVoices> live{};
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
      if (v.state == State::Playing || v.state == State::Paused) live[count++] = v.id;
  }
  for (size_t i = 0; i < count; ++i) stop(live[i]);
}

void Mixer::setPitch(VoiceId voice, float pitch) {
  if (voice == kNoVoice || slotOf(voice) >= kMaxVoices) return;
  std::atomic<std::uint64_t>& word = setPitch_[slotOf(voice)];
  const std::uint64_t tag = setPitchTag(voice);
  const std::uint64_t wanted = tag | bitsOf(clampPitch(pitch));
  // Release: the mixer that sees the pitch sees what the caller did before it.
  std::uint64_t seen = word.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the tag is tested again each time round: if play() has
  // given the slot to another voice, the loop ends and the pitch is dropped.
  while ((seen & kTagMask) == tag &&
         !word.compare_exchange_weak(seen, wanted, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

void Mixer::takeSetPitchLocked(Voice& v, size_t slot) {
  const std::uint64_t word = setPitch_[slot].load(std::memory_order_acquire);
  // The word names the voice in the slot (play() put it there, under the lock).
  const auto bits = static_cast<std::uint32_t>(word);
  // The word is read but not cleared, so later calls apply the same pitch again, which changes
  // nothing.
  if (bits != kNoSetPitch) v.pitch = floatOf(bits);
}

void Mixer::setVolume(VoiceId voice, float volume) {
  std::lock_guard lock(mutex_);
  // Only the target level changes here; the gain follows it in mix() or advance().
  if (Voice* v = findLocked(voice)) v->volume = clampVolume(volume);
}

void Mixer::setLoop(VoiceId voice, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* v = findLocked(voice)) v->loop = loop;
}

bool Mixer::isPlaying(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const Voice* v = findLocked(voice);
  return v && v->state == State::Playing;
}

bool Mixer::isPaused(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const Voice* v = findLocked(voice);
  return v && v->state == State::Paused;
}

double Mixer::positionSeconds(VoiceId voice) const {
  std::lock_guard lock(mutex_);
  const Voice* v = findLocked(voice);
  return v ? v->position / v->clip->sampleRate() : 0.0;
}

size_t Mixer::playingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state == State::Playing; }));
}

void Mixer::setMasterVolume(float volume) {
  std::lock_guard lock(mutex_);
  masterVolume_ = clampVolume(volume);
}

float Mixer::masterVolume() const {
  std::lock_guard lock(mutex_);
  return masterVolume_;
}

void Mixer::setMuted(bool muted) {
  std::lock_guard lock(mutex_);
  muted_ = muted;
}

bool Mixer::muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

void Mixer::setObserver(MixerObserver* observer) {
  std::lock_guard lock(mutex_);
  observer_ = observer;
}

// Adds to scratch instead of overwriting it, so the caller clears the buffer once and then runs
// the voices over it in turn.
void Mixer::renderVoiceLocked(Voice& v, float* scratch, size_t frames) {
  const std::vector<float>& samples = v.clip->samples();
  const size_t count = samples.size();
  const double step = v.pitch * v.rateRatio;
  const float target = v.state == State::Playing ? v.volume : 0.f;
  if (step <= 0) {
    // Pitch 0 holds the voice where it is, silent; a stop can finish at once.
    if (v.state == State::Stopping) v.state = State::Free;
    v.gain = target;
    return;
  }
  for (size_t f = 0; f < frames; ++f) {
    // min and max end the slide exactly on the target; without them the gain would overshoot and
    // swing around it.
    if (v.gain != target)
      v.gain = v.gain < target ? std::min(target, v.gain + declickStep_) : std::max(target, v.gain - declickStep_);
    if (v.gain <= 0 && target <= 0) {
      if (v.state == State::Stopping) v.state = State::Free;
      return;  // paused and faded out: hold the position
    }
    // position stays below count, so samples[i] exists: play() refuses empty clips and starts at
    // 0, and reaching the end either wraps the position or frees the voice.
    const size_t i = static_cast<size_t>(v.position);
    const float frac = static_cast<float>(v.position - static_cast<double>(i));
    const float a = samples[i];
    // After the last sample a loop blends into its first one and a one-shot into silence. At
    // position 10.25 with a = 0.2 and b = 0.6 the result is 0.2 + 0.4 * 0.25 = 0.3, before gain.
    const float b = i + 1 < count ? samples[i + 1] : (v.loop ? samples[0] : 0.f);
    scratch[f] += (a + (b - a) * frac) * v.gain;
    v.position += step;
    if (v.position >= static_cast<double>(count)) {
      if (!v.loop) {
        v.state = State::Free;
        return;
      }
      // fmod and not a single subtraction, because a step can be longer than the clip: with 3
      // samples, 2.5 + 4 = 6.5 wraps to 0.5.
      v.position = std::fmod(v.position, static_cast<double>(count));
    }
  }
}

void Mixer::advance(size_t frames) {
  std::lock_guard lock(mutex_);
  // The slide of the whole block in one go: at 44100 Hz, 100 frames allow about 0.45, so a stopped
  // voice at gain 1 drops to about 0.55 and needs further calls to end.
  const float slide = declickStep_ * static_cast<float>(frames);
  for (size_t slot = 0; slot < kMaxVoices; ++slot) {
    Voice& v = voices_[slot];
    if (v.state == State::Free) continue;
    takeSetPitchLocked(v, slot);
    const float target = v.state == State::Playing ? v.volume : 0.f;
    v.gain = v.gain < target ? std::min(target, v.gain + slide) : std::max(target, v.gain - slide);
    if (v.state == State::Stopping) {
      // When only advance() is running, this is what gives the slot of a fading voice back.
      if (v.gain <= 0) v.state = State::Free;
      continue;
    }
    if (v.state != State::Playing) continue;
    const double step = v.pitch * v.rateRatio;
    if (step <= 0) continue;
    const double count = static_cast<double>(v.clip->samples().size());
    v.position += step * static_cast<double>(frames);
    if (v.position >= count) {
      if (!v.loop) v.state = State::Free;
      else v.position = std::fmod(v.position, count);
    }
  }
}

void Mixer::mix(float* out, size_t frames) {
  std::lock_guard lock(mutex_);
  // Muting scales the output to zero but the voices are still rendered, so sounds move on while
  // muted.
  const float master = muted_ ? 0.f : masterVolume_;
  const size_t ch = static_cast<size_t>(channels_);
  while (frames > 0) {
    // scratch_ holds 256 frames, so a request for 600 runs as 256, 256 and 88. Pitches are taken
    // up per chunk, so one set during a long call can be heard before the call ends.
    const size_t n = std::min(frames, kChunkFrames);
    std::fill_n(scratch_.data(), n, 0.f);
    for (size_t slot = 0; slot < kMaxVoices; ++slot) {
      Voice& v = voices_[slot];
      if (v.state == State::Free) continue;
      takeSetPitchLocked(v, slot);
      renderVoiceLocked(v, scratch_.data(), n);
    }
    for (size_t f = 0; f < n; ++f) {
      // The clamp comes after adding and scaling: three voices at 0.5 sum to 1.5, which a master
      // volume of 0.5 brings to 0.75, while at 1 it is cut to 1.
      const float s = std::clamp(scratch_[f] * master, -1.f, 1.f);
      for (size_t c = 0; c < ch; ++c) *out++ = s;
    }
    frames -= n;
  }
}

}  // namespace gm
