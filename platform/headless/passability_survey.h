// The passability survey: plays the game scene's track generator over many
// patches (the runner is carried from patch end to patch end, a ghost, so
// nothing stops it), reads every obstacle and the ground of every patch in
// the track frame, and walks the whole track with every state a runner can
// be in. A spot where no state survives cannot be passed by any lane and any
// action; the survey names it and what stands there.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gm {

struct ImpassableSpot {
  uint32_t seed = 0;
  int patch = 0;        // 0 is the start patch
  float fraction = 0;   // of that patch's path
  std::string patchName;
  std::string what;     // the obstacles and pits just before the spot
};

struct PassabilitySurvey {
  int patches = 0;      // patches walked over all seeds
  int obstacles = 0;    // obstacles read
  std::vector<ImpassableSpot> spots;
};

// Surveys `patches` patches of the track of each seed. Throws ContentError on bad content.
PassabilitySurvey surveyPassability(const std::filesystem::path& contentDir, const std::vector<uint32_t>& seeds,
                                    int patches);

}  // namespace gm
