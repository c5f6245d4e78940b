// libFuzzer target for animation files: clip files and animator controller
// files, the first byte choosing which. Refusals are ContentError only, and a
// file is taken whole or not at all.
#include "engine/anim/animation_library.h"
#include "engine/content/content_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::quietLog();
  if (size < 1) return 0;
  std::string_view text = gm::fuzz::text(data + 1, size - 1);
  gm::AnimationLibrary lib;
  // One clip for controllers to name.
  lib.loadClipsText(R"({"clips": {"run": {"length": 1, "wrap": "loop", "curves": []}}})", "base.json");
  try {
    if (data[0] & 1) lib.loadControllersText(text, "animators/fuzz.json");
    else lib.loadClipsText(text, "animations/fuzz.json");
  } catch (const gm::ContentError&) {
    return 0;
  }
  return 0;
}
