// The sound manager on "SoundManager": owns every sound source of the game,
// plays and stops them by enumerated name, applies the sound and music
// switches of the settings menu and runs the footsteps loop, which follows
// whether the character is on the ground and how fast it runs.
#pragma once
#include <utility>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/common/sound_names.h"

namespace gm {

class AudioSource;
class InGameScriptCS;
class ControllerScriptCS;

class SoundManagerCS : public Component {
  GM_COMPONENT(SoundManagerCS)
 public:
  // Set in the scene as lists of objects carrying an AudioSource.
  std::vector<AudioSource*> asCharacterSounds;
  std::vector<AudioSource*> asPowerupSounds;
  std::vector<AudioSource*> asMenuSounds;
  std::vector<AudioSource*> asMusic;
  std::vector<AudioSource*> asEnemySounds;
  bool bSoundEnabled = true;
  bool bMusicEnabled = true;
  InGameScriptCS* hInGameScriptCS = nullptr;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  bool bPlayFootsteps = false;
  bool bFootstepsPlaying = false;

  static void describe(FieldSet<SoundManagerCS>& f);

  void start() override;
  void fixedUpdate() override;

  void playSound(CharacterSounds soundType);
  void playSound(PowerupSounds soundType);
  void playSound(MenuSounds soundType);
  // An enemy sound that still plays is not restarted.
  void playSound(EnemySounds soundType);
  void stopSound(CharacterSounds soundType);
  void stopSound(PowerupSounds soundType);
  void stopSound(MenuSounds soundType);
  void stopSound(EnemySounds soundType);
  bool isPlaying(CharacterSounds soundType) const;
  bool isPlaying(PowerupSounds soundType) const;
  bool isPlaying(MenuSounds soundType) const;
  bool isPlaying(EnemySounds soundType) const;
  void stopAllSounds();
  void toggleSoundEnabled(bool state) { bSoundEnabled = state; }
  void toggleMusicEnabled(bool state);
  bool isSoundEnabled() const { return bSoundEnabled; }
  bool isMusicEnabled() const { return bMusicEnabled; }
  void toggleScriptState(bool state) { setEnabled(state); }

  // The source of a group entry; null (and logged once) when the scene has none.
  AudioSource* source(const std::vector<AudioSource*>& group, int index, const char* groupName) const;

 private:
  int footstepsChecksPending_ = 0;
  using MissingSource = std::pair<const std::vector<AudioSource*>*, int>;  // group, index
  mutable std::vector<MissingSource> reportedMissing_;
};

}  // namespace gm
