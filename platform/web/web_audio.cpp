#include "platform/web/web_audio.h"

#include <emscripten/emscripten.h>

namespace gm {

namespace {

// The context is made (or resumed) inside the first tap's or key's handler,
// which is what browsers require; it runs at the mixer's rate so nothing is
// resampled twice.
EM_JS(int, gm_web_audio_install, (int rate), {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  var a = (window.glenmarrowAudio = { ctx: null });
  function unlock() {
    try {
      if (!a.ctx) a.ctx = new AC({ sampleRate: rate, latencyHint: "interactive" });
      if (a.ctx.state !== "running") a.ctx.resume();
    } catch (e) {
      console.warn("glenmarrow: sound cannot start: " + e);
    }
  }
  ["pointerdown", "touchend", "keydown"].forEach(function(t) {
    window.addEventListener(t, unlock, { capture: true, passive: true });
  });
  return 1;
});

// -1 while not running, else the context's current time.
EM_JS(double, gm_web_audio_time, (), {
  var a = window.glenmarrowAudio;
  return a && a.ctx && a.ctx.state === "running" ? a.ctx.currentTime : -1;
});

// Interleaved stereo at `samples` into a buffer played at time `when`.
EM_JS(void, gm_web_audio_queue, (const float* samples, int frames, int channels, double when), {
  var ctx = window.glenmarrowAudio.ctx;
  var buffer = ctx.createBuffer(channels, frames, ctx.sampleRate);
  var src = HEAPF32.subarray(samples >> 2, (samples >> 2) + frames * channels);
  for (var c = 0; c < channels; c++) {
    var out = buffer.getChannelData(c);
    for (var i = 0; i < frames; i++) out[i] = src[i * channels + c];
  }
  var node = ctx.createBufferSource();
  node.buffer = buffer;
  node.connect(ctx.destination);
  node.start(when);
});

}  // namespace

WebAudioOutput::WebAudioOutput(Mixer& mixer) : mixer_(mixer) {
  buffer_.resize(size_t(kChunkFrames) * mixer.channels());
  installed_ = gm_web_audio_install(mixer.sampleRate()) != 0;
}

bool WebAudioOutput::running() const { return gm_web_audio_time() >= 0; }

const char* WebAudioOutput::state() const {
  if (!installed_) return "off";
  return running() ? "running" : "waiting for a tap";
}

void WebAudioOutput::pump(double dt) {
  double now = gm_web_audio_time();
  if (now < 0) {
    mixer_.advance(size_t(dt * mixer_.sampleRate() + 0.5));
    return;
  }
  // After a stall (a hidden tab, a long load) start again just ahead of the clock.
  if (queuedUntil_ < now) queuedUntil_ = now + 0.02;
  const double chunk = double(kChunkFrames) / mixer_.sampleRate();
  while (queuedUntil_ < now + kLeadSeconds) {
    mixer_.mix(buffer_.data(), kChunkFrames);
    gm_web_audio_queue(buffer_.data(), kChunkFrames, mixer_.channels(), queuedUntil_);
    queuedUntil_ += chunk;
  }
}

}  // namespace gm
