// check-passability: generates the game scene's track over many seeds and
// patches and reports every spot where no lane and no action gets a runner
// through (see platform/headless/passability_survey.h).
//
//   check-passability [--seeds N | --seed N] [--patches N] [content-dir]
//
// --seeds N surveys seeds 1 .. N (20 by default), --seed N only seed N.
//
// Exits with 1 when it finds such a spot, 2 on bad arguments or content.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/headless/passability_survey.h"

namespace {

bool readCount(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 1 || v > 100000) return false;
  out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 20, patches = 100, only = 0;
  std::string content = GM_CONTENT_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    int* target = a == "--seeds" ? &seeds : (a == "--patches" ? &patches : (a == "--seed" ? &only : nullptr));
    if (target) {
      if (i + 1 >= argc || !readCount(argv[++i], *target)) {
        std::fprintf(stderr, "check-passability: %s needs a whole number from 1 to 100000\n", a.c_str());
        return 2;
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "check-passability: unknown option %s\nusage: check-passability [--seeds N | --seed N] [--patches N] [content-dir]\n",
                   a.c_str());
      return 2;
    } else {
      content = a;
    }
  }
  std::vector<uint32_t> seedList;
  if (only) seedList.push_back(uint32_t(only));
  else
    for (int s = 1; s <= seeds; ++s) seedList.push_back(uint32_t(s));
  try {
    const gm::PassabilitySurvey survey = gm::surveyPassability(content, seedList, patches);
    for (const gm::ImpassableSpot& s : survey.spots)
      std::printf("seed %u patch %d (%s) at %.3f: %s\n", s.seed, s.patch, s.patchName.c_str(), double(s.fraction),
                  s.what.c_str());
    std::printf("%zu impassable spots in %d patches (%d obstacles) over %zu seeds\n", survey.spots.size(), survey.patches,
                survey.obstacles, seedList.size());
    return survey.spots.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "check-passability: %s\n", e.what());
    return 2;
  }
}
