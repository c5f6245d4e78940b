// Scripted input: what a script line does to the input state, frame by frame,
// and the errors a bad input file gets.
#include <gtest/gtest.h>

#include "engine/input/input_script.h"

namespace gm {
namespace {

TEST(InputScript, SwipePressesMovesAndReleasesOverItsFrames) {
  InputScript s = InputScript::parse("# a swipe to the right\n0.5 swipe 100 500 400 500 3\n", "test.input");
  Input in;
  std::vector<std::string> seen;
  for (int f = 0; f < 40; ++f) {
    in.beginFrame();
    s.apply(f, in);
    if (in.pointerWentDown()) seen.push_back("down@" + std::to_string(f) + ":" + std::to_string(int(in.pointerPosition().x)));
    if (in.pointerWentUp()) seen.push_back("up@" + std::to_string(f) + ":" + std::to_string(int(in.pointerPosition().x)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"down@30:100", "up@33:400"}));
  EXPECT_FALSE(in.pointerHeld());
}

TEST(InputScript, KeysAndTilt) {
  InputScript s = InputScript::parse("0 key left\n0 tilt 0.5 0 -1\n0.1 keydown space\n0.2 keyup space\n", "k.input");
  Input in;
  in.beginFrame();
  s.apply(0, in);
  EXPECT_TRUE(in.keyWentDown("left"));
  EXPECT_EQ(in.acceleration(), Vec3(0.5f, 0, -1));
  in.beginFrame();
  s.apply(1, in);
  EXPECT_TRUE(in.keyWentUp("left"));
  EXPECT_FALSE(in.key("left"));
  in.beginFrame();
  s.apply(6, in);
  EXPECT_TRUE(in.key("space"));
  in.beginFrame();
  s.apply(7, in);
  EXPECT_TRUE(in.key("space")) << "held between down and up";
}

TEST(InputScript, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1.0 jump\n", "bad.input:1: unknown action \"jump\""},
      {"\n\nsoon tap 1 2\n", "bad.input:3: expected a time in seconds first"},
      {"1 tap 5\n", "bad.input:1: tap needs 2 numbers"},
      {"1 key\n", "bad.input:1: key needs a key name"},
      {"1 tap 1 2 3\n", "bad.input:1: unexpected \"3\" after tap"},
      {"-1 tap 1 2\n", "bad.input:1: expected a time in seconds first"},
  };
  for (auto& c : cases) {
    try {
      InputScript::parse(c.text, "bad.input");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace gm
