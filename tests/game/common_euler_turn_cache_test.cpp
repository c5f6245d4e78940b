// The remembered rotation of a set of Euler angles is Quat::euler's, bit for
// bit, whether the angles repeat, change, or differ only in a zero's sign.
#include <gtest/gtest.h>

#include <cstring>

#include "game/common/euler_turn_cache.h"

namespace gm {
namespace {

TEST(EulerTurnCache, AnswersAsQuatEulerThroughRepeatsAndChanges) {
  const Vec3 sequence[] = {{0, 0, 0},     {0, 0, 0},      {0, -0.f, 0},   {0, 12.5f, 0}, {0, 12.5f, 0},
                           {20, 90, 0},   {20, 90.0001f, 0}, {0, 12.5f, 0}, {-5, 370, 3}, {-5, 370, 3}};
  EulerTurnCache turns;
  for (const Vec3& d : sequence) {
    SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << ", " << d.z);
    const Quat got = turns(d), expected = Quat::euler(d);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  }
}

}  // namespace
}  // namespace gm
