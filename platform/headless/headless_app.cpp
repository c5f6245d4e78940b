#include "platform/headless/headless_app.h"

#include <cstdio>

namespace gm {
int runApp(int, char**) {
  std::puts("glenmarrow: front end not built yet");
  return 0;
}
}  // namespace gm
