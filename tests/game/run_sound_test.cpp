// The sound manager: the switches, enemy sounds that are not restarted, the
// footsteps loop with its pitch and its pause case, and the frame counter.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/text_mesh.h"
#include "game/run/frames_per_second.h"
#include "tests/game/run_fixture.h"

namespace gm {
namespace {

using testing::RunWorld;

// Runs n world frames of 0.02 s, opening a fresh input frame before each one; n = 60 covers 1.2 s
// of game time.
void steps(RunWorld& r, int n) {
  for (int i = 0; i < n; ++i) {
    r.world.input().beginFrame();
    r.world.frame(0.02);
  }
}

// Counts the plays that reach the mixer, whatever the clip, so a request the sound manager drops
// leaves the count alone. Stops are ignored.
struct PlayCounter : MixerObserver {
  int plays = 0;
  void onPlay(VoiceId, const AudioClip&, float, float, bool) override { ++plays; }
  void onStop(VoiceId, const AudioClip&) override {}
};

TEST(RunSound, MusicPlaysFromTheStartAndFollowsItsSwitch) {
  RunWorld r;
  AudioSource* music = r.sound->asMusic[0];
  EXPECT_TRUE(music->isPlaying());
  r.sound->toggleMusicEnabled(false);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_FALSE(r.sound->isMusicEnabled());
  r.sound->toggleMusicEnabled(true);
  EXPECT_TRUE(music->isPlaying());
}

TEST(RunSound, SoundSwitchOffSilencesPlayButNotStop) {
  RunWorld r;
  // Started while the switch is still on, so that the later stop has a playing sound to act on.
  r.sound->playSound(PowerupSounds::CurrencyCollection);
  ASSERT_TRUE(r.sound->isPlaying(PowerupSounds::CurrencyCollection));
  r.sound->toggleSoundEnabled(false);
  r.sound->playSound(MenuSounds::ButtonTap);
  EXPECT_FALSE(r.sound->isPlaying(MenuSounds::ButtonTap));
  r.sound->stopSound(PowerupSounds::CurrencyCollection);
  EXPECT_FALSE(r.sound->isPlaying(PowerupSounds::CurrencyCollection));
  // The footsteps loop still keeps its flag without touching the source.
  r.launch();
  steps(r, 3);
  // The flag and the source differ here: the flag follows the running state even when nothing is
  // audible.
  EXPECT_TRUE(r.sound->bFootstepsPlaying);
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps));
}

TEST(RunSound, EnemySoundStillPlayingIsNotRestarted) {
  RunWorld r;
  PlayCounter counter;
  // Attached after the fixture is built, so the music that is already playing is not counted.
  r.mixer.setObserver(&counter);
  r.sound->playSound(EnemySounds::Siren);
  // No frame runs between the two calls, so the first siren cannot have ended by itself.
  r.sound->playSound(EnemySounds::Siren);
  EXPECT_EQ(counter.plays, 1);
  r.sound->playSound(CharacterSounds::JumpLand);
  r.sound->playSound(CharacterSounds::JumpLand);
  EXPECT_EQ(counter.plays, 3) << "every other sound starts again";
  // The counter is declared after the world and destroyed before it, so the mixer must let go of
  // the pointer first.
  r.mixer.setObserver(nullptr);
}

TEST(RunSound, FootstepsPitchFollowsTheForwardSpeed) {
  RunWorld r;
  r.launch();
  steps(r, 60);
  AudioSource* steps_ = r.sound->asCharacterSounds[0];
  EXPECT_TRUE(steps_->isPlaying());
  EXPECT_FLOAT_EQ(steps_->pitch(), r.ctrl->getCurrentForwardSpeed() / 3);
  // Pitch is the distance per step over 3, so 0.9 asks for more than 2.7 a step, or 135 units a
  // second at 0.02 s.
  EXPECT_GT(steps_->pitch(), 0.9f) << "3 per step at 150: pitch 1";
}

TEST(RunSound, FootstepsFallSilentInTheAirAndResumeOnLanding) {
  RunWorld r;
  r.launch();
  steps(r, 10);
  r.key("up");
  steps(r, 5);
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps));
  EXPECT_FALSE(r.sound->bFootstepsPlaying);
  // Bounds the wait to 100 steps, so a runner that never lands fails the checks below instead of
  // hanging the test.
  int guard = 0;
  while (r.ctrl->bInAir && guard++ < 100) steps(r, 1);
  steps(r, 2);
  EXPECT_TRUE(r.sound->isPlaying(CharacterSounds::Footsteps));
  EXPECT_TRUE(r.sound->isPlaying(CharacterSounds::JumpLand));
}

TEST(RunSound, PauseStopsTheFootstepsUntilTheNextLanding) {
  RunWorld r;
  r.launch();
  steps(r, 10);
  ASSERT_TRUE(r.sound->isPlaying(CharacterSounds::Footsteps));
  // Pausing clears both flag and source at once; the two checks below run before any further step.
  r.game->pauseGame();
  EXPECT_FALSE(r.sound->bFootstepsPlaying);
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps));
  steps(r, 1);  // first paused step: stopped, then started again by the loop
  EXPECT_TRUE(r.sound->isPlaying(CharacterSounds::Footsteps));
  EXPECT_TRUE(r.sound->bFootstepsPlaying);
  steps(r, 1);  // from the next step on they stay off
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps));
  steps(r, 5);
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps));
  // The loop set its flag again on the first paused step, and the later silence did not clear it.
  // Running on therefore does not restart the sound; it takes a jump, which clears the flag in the
  // air, and a landing.
  r.game->processClicksPauseMenu(PauseMenuEvents::Resume);
  steps(r, 30);
  EXPECT_FALSE(r.sound->isPlaying(CharacterSounds::Footsteps)) << "the flag is still set after the resume";
  r.key("up");
  int guard = 0;
  // Gets the runner off the ground first; otherwise the wait below could end before the jump had
  // begun.
  steps(r, 3);
  while (r.ctrl->bInAir && guard++ < 100) steps(r, 1);
  steps(r, 2);
  EXPECT_TRUE(r.sound->isPlaying(CharacterSounds::Footsteps));
}

TEST(RunSound, MissingSourceIsLoggedAndSilent) {
  RunWorld r;
  // Leaves index 0 only, so the sound at index 1 has no source to play on.
  r.sound->asPowerupSounds.resize(1);
  r.sound->playSound(PowerupSounds::PowerupCollection);
  EXPECT_FALSE(r.sound->isPlaying(PowerupSounds::PowerupCollection));
  EXPECT_TRUE(Log::contains("asPowerupSounds[1] has no sound source"));
}

TEST(RunFramesPerSecond, ShowsTheAverageEveryHalfSecond) {
  World w;
  GameObject* o = w.createObject("FPS");
  auto* text = o->addComponent<TextMesh>();
  auto* fps = o->addComponent<framespersecondCS>();
  // 20 frames at 60 a second are 0.33 s, short of the first showing; the 12 after them bring the
  // total to 0.53 s, just past it.
  for (int i = 0; i < 20; ++i) w.frame(1.0 / 60);
  EXPECT_EQ(text->text(), "");
  for (int i = 0; i < 12; ++i) w.frame(1.0 / 60);
  EXPECT_NEAR(fps->FPS, 60, 0.01);
  EXPECT_EQ(text->text(), "60");
  // Each half second shows its own rate, whatever the last one was; a text
  // written over in between is shown right again.
  struct Showing {
    double frameTime;
    const char* shown;
    bool overwritten;
  };
  // Each rate comes twice, the second time over a spoiled text: a display that wrote only when its
  // number changed would leave the "?" standing.
  for (const Showing& s : {Showing{1.0 / 30, "30", false}, Showing{1.0 / 30, "30", true},
                           Showing{1.0 / 60, "60", false}, Showing{1.0 / 60, "60", true}}) {
    if (s.overwritten) text->setText("?");
    // A half second that began at the old rate shows a mixed one first.
    const int withinThreeShowings = int(1.5 / s.frameTime) + 3;
    for (int i = 0; i < withinThreeShowings && text->text() != s.shown; ++i) w.frame(s.frameTime);
    EXPECT_EQ(text->text(), s.shown) << "at " << 1 / s.frameTime << " frames a second";
  }
}

}  // namespace
}  // namespace gm
