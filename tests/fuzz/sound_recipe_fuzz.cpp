// libFuzzer target for sound recipes (content/sounds.json): the reader may
// only refuse with ContentError, and every recipe it accepts synthesises
// (at a low rate, so long recipes stay cheap).
#include "engine/audio/sound_recipe.h"
#include "engine/content/content_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::quietLog();
  std::vector<gm::SoundRecipe> recipes;
  try {
    recipes = gm::parseSoundRecipes(gm::fuzz::text(data, size), "sounds.json");
  } catch (const gm::ContentError&) {
    return 0;
  }
  for (auto& r : recipes) (void)gm::synthesize(r, 2000);
  return 0;
}
