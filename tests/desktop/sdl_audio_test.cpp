// The SDL audio device pulls the mixer from its own thread (SDL's "dummy"
// driver stands in for a sound card), is silent with no mixer attached, and
// stops pulling once closed, so the mixer can safely go away after close().
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "platform/desktop/sdl_audio.h"

namespace gm {
namespace {

// Waits (up to a generous limit) for the audio thread to get somewhere.
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(SdlAudio, TheDeviceCallbackMixesTheAttachedMixerUntilClosed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioDevice device;
  ASSERT_TRUE(device.open(44100, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the callback runs, with nothing to mix
  EXPECT_EQ(device.framesPlayed(), 0u);

  Mixer mixer(44100, 2);
  AudioClip clip("tone", std::vector<float>(44100 * 10, 0.25f));
  VoiceId voice = mixer.play(&clip, 1, 1, /*loop=*/false);
  device.attach(&mixer);
  ASSERT_TRUE(eventually([&] { return mixer.positionSeconds(voice) > 0.05; })) << "the device never pulled the mixer";
  EXPECT_GT(device.framesPlayed(), 0u);

  device.close();
  EXPECT_FALSE(device.isOpen());
  double at = mixer.positionSeconds(voice);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(mixer.positionSeconds(voice), at);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace gm
