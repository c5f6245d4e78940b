// What the autoplay bot reads of the path: samples kept from one look to the
// next answer as samples taken afresh.
#include <gtest/gtest.h>

#include <vector>

#include "game/track/check_points_main.h"
#include "platform/headless/bot_track_view.h"
#include "tests/game/track_fixture.h"

namespace gm {
namespace {

std::vector<Vec3> pointsAlongX(int count, float bendAt, float bend) {
  std::vector<Vec3> points;
  for (int k = 0; k < count; ++k) points.push_back({600.f * float(k), 0, float(k) >= bendAt ? bend * float(k) : 0.f});
  return points;
}

// Where the centre line is and which way it heads, every few units of
// distance over both patches, forward and back; `a` is also asked with the
// hint its last lookup left, as the ground lookups ask.
int framesApart(const bot::PathSamples& a, const bot::PathSamples& b, float from) {
  int apart = 0;
  size_t hint = 0;
  auto compare = [&](float d) {
    Vec2 midA, dirA, midB, dirB, midH, dirH;
    const bool gotA = a.frameAt(d, midA, dirA), gotB = b.frameAt(d, midB, dirB), gotH = a.frameAt(d, midH, dirH, hint);
    apart += gotA != gotB || midA.x != midB.x || midA.y != midB.y || dirA.x != dirB.x || dirA.y != dirB.y;
    apart += gotH != gotB || midH.x != midB.x || midH.y != midB.y || dirH.x != dirB.x || dirH.y != dirB.y;
  };
  for (float d = from; d < from + 6000; d += 7.3f) compare(d);
  for (float d = from + 6000; d > from; d -= 61.f) compare(d);
  return apart;
}

// The distance covered before the patch moves with rounding from look to
// look; the patch's points can change under the same patch number, count
// and first point (a bend further on).
TEST(BotTrackView, PathSamplesKeptFromTheLastLookAnswerAsNewOnes) {
  test::TrackWorld tw;
  auto* points = tw.add<CheckPointsMainCS>();
  points->PatchNumber = 3;
  points->CPPositions = pointsAlongX(6, 99, 0);
  points->NextCPPositions = pointsAlongX(6, 99, 0);
  bot::PathSamples kept;
  ASSERT_TRUE(kept.follow(*points, 100));
  EXPECT_FALSE(kept.follow(*points, 100)) << "nothing changed";
  struct Case {
    const char* name;
    float covered;
    std::vector<Vec3> current, next;
  } cases[] = {
      {"the covered distance moves", 100.0001f, pointsAlongX(6, 99, 0), pointsAlongX(6, 99, 0)},
      {"the current patch bends further on", 100.0002f, pointsAlongX(6, 3, 40), pointsAlongX(6, 99, 0)},
      {"the next patch bends", 100.0003f, pointsAlongX(6, 3, 40), pointsAlongX(6, 2, -25)},
  };
  for (const Case& c : cases) {
    points->CPPositions = c.current;
    points->NextCPPositions = c.next;
    ASSERT_TRUE(kept.follow(*points, c.covered)) << c.name;
    bot::PathSamples fresh;
    ASSERT_TRUE(fresh.follow(*points, c.covered)) << c.name;
    EXPECT_EQ(kept.currentEnd(), fresh.currentEnd()) << c.name;
    EXPECT_EQ(framesApart(kept, fresh, c.covered - 50), 0) << c.name;
  }
}

}  // namespace
}  // namespace gm
