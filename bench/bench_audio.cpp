// Mixer cost: one device buffer of 512 stereo frames with 8 voices playing, the
// busiest the game gets (footsteps, music, siren, pickups), plus the synthesis of
// the whole sounds file that happens at start-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/clip_library.h"
#include "engine/audio/mixer.h"

namespace {

void BM_MixEightVoices(benchmark::State& state) {
  gm::ClipLibrary library(44100);
  library.loadFile(GM_CONTENT_DIR "/sounds.json");
  gm::Mixer mixer(48000, 2);  // a device rate that differs from the clips', as on most desktops
  const auto names = library.names();
  for (int i = 0; i < 8; ++i)
    mixer.play(library.find(names[static_cast<size_t>(i) % names.size()]), 0.5f, 0.8f + 0.05f * i, true);
  std::vector<float> out(512 * 2);
  for (auto _ : state) {
    mixer.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_MixEightVoices);

void BM_SynthesiseSoundsFile(benchmark::State& state) {
  for (auto _ : state) {
    gm::ClipLibrary library(44100);
    library.loadFile(GM_CONTENT_DIR "/sounds.json");
    benchmark::DoNotOptimize(library.size());
  }
}
BENCHMARK(BM_SynthesiseSoundsFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
