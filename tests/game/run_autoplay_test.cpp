// The autoplay bot: a seeded run replays exactly, and the summary says how
// the run went.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/headless/autoplay.h"
#include "platform/headless/runtime.h"

namespace gm {
namespace {

std::string playOnce(uint32_t seed, double seconds) {
  Runtime rt(RuntimeOptions{});
  AutoplayOptions o;
  o.seed = seed;
  o.seconds = seconds;
  ::testing::internal::CaptureStdout();
  int code = runAutoplay(rt, o);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  return out;
}

TEST(RunAutoplay, SameSeedSameSummary) {
  const std::string a = playOnce(7, 20), b = playOnce(7, 20);
  EXPECT_EQ(a, b);
  auto j = nlohmann::json::parse(a);
  for (auto key : {"seconds", "distance", "mileage", "levelScore", "currencyUnits", "jumps", "ducks", "stumbles", "powerups", "ended"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_GT(j["distance"].get<double>(), 1000) << "the bot runs";
  const std::string ended = j["ended"];
  EXPECT_TRUE(ended == "time" || ended == "obstacle" || ended == "second stumble" || ended == "pit") << ended;
  if (ended == "time") {
    // The limit also covers the way there: the start scene and the main menu.
    EXPECT_LE(j["seconds"].get<double>(), 20);
    EXPECT_GT(j["seconds"].get<double>(), 19);
  }
}

}  // namespace
}  // namespace gm
