// libFuzzer target for input scripts: parsing is bounded (the limits of
// InputScript), and whatever parses can be fed frame by frame.
#include <stdexcept>

#include "engine/input/input_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::fuzz::quietLog();
  gm::InputScript s;
  try {
    s = gm::InputScript::parse(std::string(gm::fuzz::text(data, size)), "fuzz.input");
  } catch (const std::invalid_argument&) {
    return 0;
  }
  gm::Input in;
  for (int frame = 0; frame < 8; ++frame) {
    in.beginFrame();
    s.apply(frame, in);
  }
  return 0;
}
