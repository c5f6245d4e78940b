/*
 * Opens SDL's default audio output and feeds it from a mixer on SDL's own thread. The mixer
 * pointer and the frame count are atomic because that thread shares them with the callers. Call
 * attach after open, since open begins with a close that drops the mixer.
 */
#include "platform/desktop/sdl_audio.h"

#include <cstring>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace gm {

bool AudioDevice::open(int sampleRate, int channels) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::info(std::string("audio: no sound (") + SDL_GetError() + ")");
    return false;
  }
  // Records that a matching SDL_QuitSubSystem is owed, so that close pays it exactly once.
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = Uint8(channels);
  want.samples = 1024;  // ~23 ms at 44.1 kHz: short enough for taps to feel immediate
  want.callback = &AudioDevice::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Log::info(std::string("audio: no sound device (") + SDL_GetError() + ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    return false;
  }
  // The device opens paused, so the callback cannot read channels_ before it is set here.
  channels_ = channels;
  Log::info(std::string("audio: ") + (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + ", " +
            std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channels");
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioDevice::attach(Mixer* mixer) { mixer_.store(mixer); }

void AudioDevice::close() {
  if (device_ != 0) {
    // SDL_CloseAudioDevice waits for a running callback to return.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  // Cleared so that a device opened later starts silent instead of pulling a mixer that may be
  // gone.
  mixer_.store(nullptr);
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void AudioDevice::callback(void* self, Uint8* stream, int bytes) {
  auto* d = static_cast<AudioDevice*>(self);
  // One frame is a sample for each channel: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024
  // frames.
  const size_t frames = size_t(bytes) / (sizeof(float) * size_t(d->channels_));
  Mixer* m = d->mixer_.load();
  if (!m) {
    std::memset(stream, 0, size_t(bytes));
    return;
  }
  m->mix(reinterpret_cast<float*>(stream), frames);
  d->frames_.fetch_add(frames);
}

}  // namespace gm
