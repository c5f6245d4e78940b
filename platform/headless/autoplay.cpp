#include "platform/headless/autoplay.h"

#include <cstdio>

namespace gm {

int runAutoplay(Runtime&, const AutoplayOptions&) {
  std::fprintf(stderr, "glenmarrow: --autoplay needs the run scripts, which this build does not have yet\n");
  return 1;
}

}  // namespace gm
