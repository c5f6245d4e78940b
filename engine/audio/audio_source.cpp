#include "engine/audio/audio_source.h"

#include "engine/audio/clip_library.h"
#include "engine/core/log.h"

namespace gm {

void AudioSource::describe(FieldSet<AudioSource>& f) {
  f.custom("clip", [](AudioSource& s, const nlohmann::json& v, FieldContext& ctx) {
    fieldio::read(v, s.clipName_, ctx);
  });
  f.field("volume", &AudioSource::volume_);
  f.field("pitch", &AudioSource::pitch_);
  f.field("loop", &AudioSource::loop_);
  f.field("playOnAwake", &AudioSource::playOnAwake_);
}

void AudioSource::awake() {
  if (!clipName_.empty() && !clip_) setClip(clipName_);
  if (playOnAwake_) play();
}

void AudioSource::setClip(const AudioClip* c) {
  stop();
  clip_ = c;
}

void AudioSource::setClip(std::string_view name) {
  // `name` may view clipName_ itself (awake passes it): copy before assigning.
  std::string wanted(name);
  clipName_ = std::move(wanted);
  // Made when first played: scenes bind their sources long before they sound.
  const AudioClip* c = world().clips() ? world().clips()->findDeferred(clipName_) : nullptr;
  if (!c && world().clips()) Log::warning(gameObject().path() + " (AudioSource): no sound named \"" + clipName_ + "\"");
  setClip(c);
}

void AudioSource::play() {
  stop();
  if (!clip_ || !world().mixer()) return;
  if (world().clips()) world().clips()->prepare(clip_);
  voice_ = world().mixer()->play(clip_, volume_, pitch_, loop_);
  hasVoice_ = voice_ != kNoVoice;
}

void AudioSource::stop() {
  if (hasVoice_ && world().mixer()) world().mixer()->stop(voice_);
  hasVoice_ = false;
}

void AudioSource::pause() {
  if (hasVoice_ && world().mixer()) world().mixer()->pause(voice_);
}

void AudioSource::unPause() {
  if (hasVoice_ && world().mixer()) world().mixer()->resume(voice_);
}

bool AudioSource::isPlaying() const { return hasVoice_ && world().mixer() && world().mixer()->isPlaying(voice_); }

void AudioSource::setPitch(float p) {
  // Footsteps set theirs every step, mostly to what it is already: the
  // voice has it (play() starts each one at pitch_), so the mixer's lock is
  // not taken for nothing.
  if (sameBits(p, pitch_)) return;
  pitch_ = p;
  if (hasVoice_ && world().mixer()) world().mixer()->setPitch(voice_, p);
}

void AudioSource::setVolume(float v) {
  volume_ = v;
  if (hasVoice_ && world().mixer()) world().mixer()->setVolume(voice_, v);
}

void AudioSource::setLoop(bool l) {
  loop_ = l;
  if (hasVoice_ && world().mixer()) world().mixer()->setLoop(voice_, l);
}

}  // namespace gm
