// The game scene's generated track, walked with every state a runner can be
// in: no spot may be left that no lane and no action gets through.
#include <gtest/gtest.h>

#include "platform/headless/passability_survey.h"

#ifndef GM_CONTENT_DIR
#define GM_CONTENT_DIR "content"
#endif

namespace gm {
namespace {

TEST(TrackSurvey, EveryGeneratedStretchLeavesAWayThrough) {
  const PassabilitySurvey survey = surveyPassability(GM_CONTENT_DIR, {6, 8, 9}, 40);  // without the check, each has one
  EXPECT_EQ(survey.patches, 120);
  EXPECT_GT(survey.obstacles, 120 * 10);  // a real track, not an empty one
  for (const ImpassableSpot& s : survey.spots)
    ADD_FAILURE() << "seed " << s.seed << " patch " << s.patch << " (" << s.patchName << ") at " << s.fraction << ": " << s.what;
}

}  // namespace
}  // namespace gm
