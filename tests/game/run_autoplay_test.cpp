// The autoplay bot: a seeded run replays exactly, and the summary says how
// the run went.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "game/track/elements_generator.h"
#include "platform/headless/autoplay.h"
#include "platform/headless/runtime.h"

namespace gm {
namespace {

std::string playOnce(uint32_t seed, double seconds, AutoplayTape* record = nullptr, const AutoplayTape* replay = nullptr) {
  Runtime rt(RuntimeOptions{});
  AutoplayOptions o;
  o.seed = seed;
  o.seconds = seconds;
  o.record = record;
  o.replay = replay;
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

// The bot's keys replayed on the same seed play the same run without it; a
// tape that is not followed (keys dropped) plays another.
TEST(RunAutoplay, ATapeReplaysTheRunItRecorded) {
  AutoplayTape played, replayed;
  const std::string original = playOnce(3, 20, &played);
  ASSERT_EQ(played.summaries, std::vector<std::string>{original.substr(0, original.size() - 1)});
  // One key a frame of play, and the bot did press some.
  const double seconds = nlohmann::json::parse(original)["seconds"].get<double>();
  EXPECT_NEAR(double(played.keys.size()), seconds * 60, 2);
  EXPECT_TRUE(std::any_of(played.keys.begin(), played.keys.end(), [](uint8_t k) { return k != 0; }));

  EXPECT_EQ(playOnce(3, 20, &replayed, &played), original);
  EXPECT_EQ(replayed.keys, played.keys);

  AutoplayTape idle = played;
  std::fill(idle.keys.begin(), idle.keys.end(), uint8_t(0));
  EXPECT_NE(playOnce(3, 20, nullptr, &idle), original);
}

// Play begins once, in the game scene after it is built and before its first
// frame: the start-up is all before it, the first fill (on that frame) after.
TEST(RunAutoplay, PlayBeginsBetweenBuildingTheGameSceneAndItsFirstFrame) {
  Runtime rt(RuntimeOptions{});
  World& w = rt.world();
  int calls = 0;
  bool inGameScene = false, generatorStarted = true;
  double playStart = -1;
  AutoplayOptions o;
  o.seed = 2;
  o.seconds = 8;
  o.playBegins = [&] {
    ++calls;
    inGameScene = w.activeSceneIndex() == w.sceneIndex("Scene_1") && w.find("Player");
    auto* gen = w.findComponent<ElementsGeneratorCS>("Player");
    generatorStarted = !gen || gen->iTotalCount > 0;  // counted on its start
    playStart = w.time().timeAsDouble();
  };
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(runAutoplay(rt, o), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(inGameScene) << "the game scene is built before play begins";
  EXPECT_FALSE(generatorStarted) << "the first fill belongs to play";
  EXPECT_GT(w.findComponent<ElementsGeneratorCS>("Player")->iTotalCount, 0);
  // The start scene's frames came before; most of the time limit is play.
  EXPECT_GT(playStart, 0);
  EXPECT_GT(w.time().timeAsDouble() - playStart, 0.5 * o.seconds);
}

}  // namespace
}  // namespace gm
