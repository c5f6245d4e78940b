// A sound source on a scene object: one clip, loop, volume and pitch, played
// through the world's mixer. Without a mixer it keeps its state silently.
#pragma once
#include <string>

#include "engine/audio/mixer.h"
#include "engine/content/component_registry.h"

namespace gm {

class AudioClip;

class AudioSource : public Component {
  GM_COMPONENT(AudioSource)
 public:
  static void describe(FieldSet<AudioSource>& f);

  void play();  // from the start
  void stop();
  void pause();
  void unPause();
  bool isPlaying() const;
  void setClip(const AudioClip* c);
  void setClip(std::string_view name);
  const AudioClip* clip() const { return clip_; }
  void setPitch(float p);
  float pitch() const { return pitch_; }
  void setVolume(float v);
  float volume() const { return volume_; }
  void setLoop(bool l);
  bool loop() const { return loop_; }

  void awake() override;
  void onDisable() override { stop(); }

 private:
  const AudioClip* clip_ = nullptr;
  std::string clipName_;
  float volume_ = 1.f, pitch_ = 1.f;
  bool loop_ = false, playOnAwake_ = false;
  VoiceId voice_{};
  bool hasVoice_ = false;
};

}  // namespace gm
