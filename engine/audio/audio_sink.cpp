/*
 * Stands in for a sound device: it drives the mixer by a requested number of frames and, as the
 * mixer's observer, logs what the voices do. render() either just advances the mixer or, while
 * recording, mixes in chunks and keeps the samples for writeWav(). The frames rendered also serve
 * as the clock that stamps events, unless a clock function is set. Every callback goes through
 * record(), which feeds both a bounded log of recent events and running counts per kind and clip.
 */
#include "engine/audio/audio_sink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace gm {

HeadlessAudioSink::HeadlessAudioSink(Mixer& mixer) : mixer_(mixer) {
  // record() trims the log before it exceeds this size, so it never has to reallocate.
  events_.reserve(kKeptEvents);
  // The mixer keeps this pointer until the destructor clears it, so the mixer must outlive the
  // sink.
  mixer_.setObserver(this);
}

HeadlessAudioSink::~HeadlessAudioSink() { mixer_.setObserver(nullptr); }

void HeadlessAudioSink::render(size_t frames) {
  if (!recording_) {
    // Nobody listens: keep the voices timed without making samples.
    mixer_.advance(frames);
    framesRendered_ += frames;
    return;
  }
  constexpr size_t kChunkFrames = 1024;
  const size_t channels = static_cast<size_t>(mixer_.channels());
  chunk_.resize(kChunkFrames * channels);
  while (frames > 0) {
    // The last chunk may be short: 2500 frames are mixed as 1024, 1024 and 452. Only the n frames
    // just mixed are appended, as the rest of the buffer is left over from before.
    const size_t n = std::min(frames, kChunkFrames);
    mixer_.mix(chunk_.data(), n);
    rendered_.insert(rendered_.end(), chunk_.begin(), chunk_.begin() + n * channels);
    framesRendered_ += n;
    frames -= n;
  }
}

void HeadlessAudioSink::renderSeconds(double seconds) {
  // Rounds to whole frames, so 0.5 s at 44100 Hz is 22050. Zero, negative and NaN durations render
  // nothing.
  if (seconds > 0) render(static_cast<size_t>(std::lround(seconds * mixer_.sampleRate())));
}

double HeadlessAudioSink::time() const {
  return clock_ ? clock_() : static_cast<double>(framesRendered_) / mixer_.sampleRate();
}

// Reads the running counts and not the log, so the answer still includes events that the log has
// dropped.
size_t HeadlessAudioSink::count(AudioEvent::Kind kind, std::string_view clip) const {
  for (const Count& c : counts_)
    if (c.kind == kind && c.clip == clip) return c.n;
  return 0;
}

void HeadlessAudioSink::writeWav(const std::string& path) const {
  writeWavFile(path, rendered_, mixer_.sampleRate(), mixer_.channels());
}

// Stores each distinct name once, and later events of the same clip get a view of that stored
// copy.
std::string_view HeadlessAudioSink::keptName(const std::string& clipName) {
  for (const std::string& name : clipNames_)
    if (name == clipName) return name;
  return clipNames_.emplace_back(clipName);
}

void HeadlessAudioSink::record(AudioEvent::Kind kind, VoiceId voice, const AudioClip& clip) {
  AudioEvent e;
  e.kind = kind;
  e.voice = voice;
  e.clip = keptName(clip.name());
  e.time = time();
  // The older half goes when the log is full, so dropping is rare and cheap.
  if (events_.size() >= kKeptEvents) events_.erase(events_.begin(), events_.begin() + kKeptEvents / 2);
  // The new event must end up last, because onPlay() fills in the rest of it through
  // events_.back().
  events_.push_back(std::move(e));
  for (Count& c : counts_)
    if (c.kind == kind && c.clip == clip.name()) {
      ++c.n;
      return;
    }
  counts_.push_back({kind, clip.name(), 1});
}

void HeadlessAudioSink::onPlay(VoiceId voice, const AudioClip& clip, float volume, float pitch, bool loop) {
  record(AudioEvent::Kind::Play, voice, clip);
  events_.back().volume = volume;
  events_.back().pitch = pitch;
  events_.back().loop = loop;
}

void HeadlessAudioSink::onStop(VoiceId voice, const AudioClip& clip) { record(AudioEvent::Kind::Stop, voice, clip); }
void HeadlessAudioSink::onPause(VoiceId voice, const AudioClip& clip) { record(AudioEvent::Kind::Pause, voice, clip); }
void HeadlessAudioSink::onResume(VoiceId voice, const AudioClip& clip) {
  record(AudioEvent::Kind::Resume, voice, clip);
}

namespace {
// RIFF is little-endian whatever the host is, so write byte by byte.
void put16(std::ofstream& out, std::uint16_t v) {
  // 0x1234 is written as 34 12.
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void put32(std::ofstream& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                     static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
  out.write(b, 4);
}
}  // namespace

void writeWavFile(const std::string& path, std::span<const float> samples, int sampleRate, int channels) {
  if (sampleRate <= 0) throw std::invalid_argument("writeWavFile " + path + ": sample rate must be positive");
  if (channels < 1 || channels > 8) throw std::invalid_argument("writeWavFile " + path + ": channels must be 1..8");
  if (samples.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("writeWavFile " + path + ": " + std::to_string(samples.size()) +
                                " samples are not whole frames of " + std::to_string(channels) + " channels");
  // What follows the size field, apart from the samples: 4 bytes for "WAVE", 24 for the format
  // chunk with its header, and 8 for the data chunk's header.
  constexpr std::uint32_t kHeaderBytesAfterSize = 36;
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(samples.size()) * 2;
  // Worked out in 64 bits, so that a sum too large for the header's 32-bit sizes is caught here
  // and not cut off by the casts below.
  if (dataBytes > 0xffffffffull - kHeaderBytesAfterSize)
    throw std::invalid_argument("writeWavFile " + path + ": too long for a WAV file");

  // Opening empties an existing file, so all the argument checks come before it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("writeWavFile: cannot open " + path + " for writing");
  const auto ch = static_cast<std::uint16_t>(channels);
  out.write("RIFF", 4);
  put32(out, kHeaderBytesAfterSize + static_cast<std::uint32_t>(dataBytes));
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  put32(out, 16);  // PCM format chunk size
  put16(out, 1);   // PCM
  put16(out, ch);
  put32(out, static_cast<std::uint32_t>(sampleRate));
  put32(out, static_cast<std::uint32_t>(sampleRate) * ch * 2);  // bytes per second
  put16(out, static_cast<std::uint16_t>(ch * 2));               // bytes per frame
  put16(out, 16);                                               // bits per sample
  out.write("data", 4);
  put32(out, static_cast<std::uint32_t>(dataBytes));
  for (float s : samples) {
    // std::clamp would pass NaN on to lround, which has no defined result for it. Infinities
    // become silence too, not full scale.
    const float clamped = std::isfinite(s) ? std::clamp(s, -1.f, 1.f) : 0.f;
    // 1 becomes 32767, -1 becomes -32767 and 0.5 becomes 16384, as lround rounds halves away from
    // zero. Going through int16_t keeps the sign in two's complement.
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767.f))));
  }
  // Flushed before the check, so that a failure to write the last buffered bytes is reported and
  // not lost in the destructor.
  out.flush();
  if (!out) throw std::runtime_error("writeWavFile: could not write " + path);
}

}  // namespace gm
