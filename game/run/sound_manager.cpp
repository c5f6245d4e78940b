/*
 * Sounds are looked up by group and enumerated index through source, which the play, stop and
 * query methods share and which yields null for a gap in the scene. The groups are filled from
 * scene data before any index is used. Footsteps take a separate path: fixedUpdate requests a
 * ground check, a task started in start answers it at the end of the frame in bPlayFootsteps, and
 * a later fixedUpdate starts or stops the loop. Music is driven from start and toggleMusicEnabled
 * alone.
 */
#include "game/run/sound_manager.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"

namespace gm {

namespace {

// A scene list of objects, each carrying an AudioSource.
void readSources(SoundManagerCS& c, std::vector<AudioSource*> SoundManagerCS::*member, const char* name,
                 const nlohmann::json& v, FieldContext& ctx) {
  if (!v.is_array()) ctx.fail(std::string("expected a list of {\"object\": \"...\"} for ") + name);
  auto& list = c.*member;
  // The list gets its full length before an object is resolved, so the callbacks can write by
  // index and an unresolved entry leaves a null in its place. The position of an entry is its enum
  // value; closing gaps would shift the sounds after it.
  list.assign(v.size(), nullptr);
  for (size_t i = 0; i < v.size(); ++i) {
    const auto& e = v[i];
    if (!e.is_object() || !e.contains("object") || !e["object"].is_string())
      ctx.fail(std::string(name) + "[" + std::to_string(i) + "]: expected {\"object\": \"...\"}, got " + e.dump());
    std::string where = ctx.where();
    // The callback holds a reference to the component's own list but copies of the index and of
    // the location text, so it does not rely on this loop's variables. The list must keep its size
    // until the callback has run.
    ctx.resolveObject(e["object"].get<std::string>(), [&list, i, where](GameObject* o) {
      list[i] = o ? o->getComponent<AudioSource>() : nullptr;
      if (o && !list[i]) Log::error(where + ": \"" + o->path() + "\" has no AudioSource");
    });
  }
}

}  // namespace

void SoundManagerCS::describe(FieldSet<SoundManagerCS>& f) {
  // Builds one custom field per sound list. The inner lambda copies the name pointer and the
  // member pointer because it outlives this call's parameters; the name should therefore be a
  // string literal, as in the calls below.
  auto group = [&f](const char* name, std::vector<AudioSource*> SoundManagerCS::*member) {
    f.custom(name, [name, member](SoundManagerCS& c, const nlohmann::json& v, FieldContext& ctx) {
      readSources(c, member, name, v, ctx);
    });
  };
  group("asCharacterSounds", &SoundManagerCS::asCharacterSounds);
  group("asPowerupSounds", &SoundManagerCS::asPowerupSounds);
  group("asMenuSounds", &SoundManagerCS::asMenuSounds);
  group("asMusic", &SoundManagerCS::asMusic);
  group("asEnemySounds", &SoundManagerCS::asEnemySounds);
}

// A negative index, one past the end and a null entry are treated alike, so callers have to test
// the result. The group must be one of the member lists, not a copy, since its address is part of
// the key that suppresses repeated errors.
AudioSource* SoundManagerCS::source(const std::vector<AudioSource*>& group, int index, const char* groupName) const {
  if (index >= 0 && size_t(index) < group.size() && group[size_t(index)]) return group[size_t(index)];
  // Logged once per entry: a scene without the source plays nothing there.
  // Keyed without text: a missing footsteps source is asked for every step.
  const MissingSource key{&group, index};
  for (const MissingSource& r : reportedMissing_)
    if (r == key) return nullptr;
  reportedMissing_.push_back(key);
  Log::error("SoundManagerCS on \"" + gameObject().path() + "\": " + groupName + "[" + std::to_string(index) +
             "] has no sound source; that sound is silent");
  return nullptr;
}

void SoundManagerCS::start() {
  if (GameObject* p = world().find("Player")) {
    hControllerScriptCS = p->getComponent<ControllerScriptCS>();
    hInGameScriptCS = p->getComponent<InGameScriptCS>();
  }
  // This asks for every enumerated character, powerup, menu and enemy sound, so gaps in those
  // lists are logged here at the start and not in the middle of a run. It leaves the music alone,
  // which is handled next.
  stopAllSounds();
  if (AudioSource* music = source(asMusic, 0, "asMusic")) {
    if (bMusicEnabled) music->play();
    else music->stop();
  }
  // The footsteps check of each step runs at the end of that rendered frame;
  // one long-lived task serves every step's request.
  startTask([](SoundManagerCS& self) -> Task {
    // The component comes in as a parameter because a capture would live in the lambda object,
    // which is gone by the time the task resumes.
    for (;;) {
      co_await endOfFrame();
      // Several physics steps in one frame leave a count above one but need a single check. In a
      // frame without a step the count is 0 and the last answer stands. Without a controller the
      // answer is false, which keeps the footsteps silent.
      if (self.footstepsChecksPending_ > 0) {
        self.footstepsChecksPending_ = 0;
        self.bPlayFootsteps = self.hControllerScriptCS && !self.hControllerScriptCS->isInAir();
      }
    }
  }(*this));
}

// Compares the wanted state, bPlayFootsteps, with the current one, bFootstepsPlaying, and calls
// play or stop on a change, so a running loop is not restarted at each step. The wanted state
// comes from the end of an earlier frame.
void SoundManagerCS::fixedUpdate() {
  ++footstepsChecksPending_;
  AudioSource* steps = source(asCharacterSounds, int(CharacterSounds::Footsteps), "asCharacterSounds");
  if (hInGameScriptCS && hInGameScriptCS->isGamePaused() && steps) steps->stop();
  if (!bPlayFootsteps) {
    if (bFootstepsPlaying) {
      if (bSoundEnabled && steps) steps->stop();
      bFootstepsPlaying = false;
    }
  } else {
    // The pitch follows the speed while the loop runs: speed 3 gives pitch 1, and speed 4.5 gives
    // 1.5.
    if (steps && hControllerScriptCS) steps->setPitch(hControllerScriptCS->getCurrentForwardSpeed() / 3);
    if (!bFootstepsPlaying) {
      if (bSoundEnabled && steps) steps->play();
      bFootstepsPlaying = true;
    }
  }
}

// The switch is tested before the lookup, so a missing source is not reported by this call while
// sound is off.
void SoundManagerCS::playSound(CharacterSounds t) {
  if (!bSoundEnabled) return;
  if (AudioSource* s = source(asCharacterSounds, int(t), "asCharacterSounds")) s->play();
}
void SoundManagerCS::playSound(PowerupSounds t) {
  if (!bSoundEnabled) return;
  if (AudioSource* s = source(asPowerupSounds, int(t), "asPowerupSounds")) s->play();
}
void SoundManagerCS::playSound(MenuSounds t) {
  if (!bSoundEnabled) return;
  if (AudioSource* s = source(asMenuSounds, int(t), "asMenuSounds")) s->play();
}
void SoundManagerCS::playSound(EnemySounds t) {
  if (!bSoundEnabled) return;
  AudioSource* s = source(asEnemySounds, int(t), "asEnemySounds");
  if (s && !s->isPlaying()) s->play();
}

// Unlike playSound, this ignores bSoundEnabled, so a sound that began before the switch went off
// can still be stopped.
void SoundManagerCS::stopSound(CharacterSounds t) {
  if (AudioSource* s = source(asCharacterSounds, int(t), "asCharacterSounds")) s->stop();
}
void SoundManagerCS::stopSound(PowerupSounds t) {
  if (AudioSource* s = source(asPowerupSounds, int(t), "asPowerupSounds")) s->stop();
}
void SoundManagerCS::stopSound(MenuSounds t) {
  if (AudioSource* s = source(asMenuSounds, int(t), "asMenuSounds")) s->stop();
}
void SoundManagerCS::stopSound(EnemySounds t) {
  if (AudioSource* s = source(asEnemySounds, int(t), "asEnemySounds")) s->stop();
}

// A missing source counts as not playing.
bool SoundManagerCS::isPlaying(CharacterSounds t) const {
  AudioSource* s = source(asCharacterSounds, int(t), "asCharacterSounds");
  return s && s->isPlaying();
}
bool SoundManagerCS::isPlaying(PowerupSounds t) const {
  AudioSource* s = source(asPowerupSounds, int(t), "asPowerupSounds");
  return s && s->isPlaying();
}
bool SoundManagerCS::isPlaying(MenuSounds t) const {
  AudioSource* s = source(asMenuSounds, int(t), "asMenuSounds");
  return s && s->isPlaying();
}
bool SoundManagerCS::isPlaying(EnemySounds t) const {
  AudioSource* s = source(asEnemySounds, int(t), "asEnemySounds");
  return s && s->isPlaying();
}

void SoundManagerCS::stopAllSounds() {
  for (int i = 0; i < kCharacterSoundCount; ++i)
    if (AudioSource* s = source(asCharacterSounds, i, "asCharacterSounds")) s->stop();
  for (int i = 0; i < kPowerupSoundCount; ++i)
    if (AudioSource* s = source(asPowerupSounds, i, "asPowerupSounds")) s->stop();
  for (int i = 0; i < kMenuSoundCount; ++i)
    if (AudioSource* s = source(asMenuSounds, i, "asMenuSounds")) s->stop();
  for (int i = 0; i < kEnemySoundCount; ++i)
    if (AudioSource* s = source(asEnemySounds, i, "asEnemySounds")) s->stop();
  // Clearing the flag lets the next fixedUpdate start the loop again if the character is still
  // meant to be heard running.
  bFootstepsPlaying = false;
}

void SoundManagerCS::toggleMusicEnabled(bool state) {
  // Stored even when there is no music source; start reads the same flag to choose between play
  // and stop.
  bMusicEnabled = state;
  if (AudioSource* music = source(asMusic, 0, "asMusic")) {
    if (state) music->play();
    else music->pause();
  }
}

}  // namespace gm
