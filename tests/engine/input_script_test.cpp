// Scripted input: what a script line does to the input state, frame by frame,
// and the errors a bad input file gets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/input/input_script.h"

namespace gm {
namespace {

// Script times become frames at 60 per second: 0.5 s is frame 30, and a swipe of 3 frames lets go
// at frame 33, already at its end point x = 400.
TEST(InputScript, SwipePressesMovesAndReleasesOverItsFrames) {
  InputScript s = InputScript::parse("# a swipe to the right\n0.5 swipe 100 500 400 500 3\n", "test.input");
  Input in;
  std::vector<std::string> seen;
  // Runs past frame 33 so that a second press or release would show up in the list.
  for (int f = 0; f < 40; ++f) {
    // Starts a new frame before the script is applied, so each press or release is seen in its own
    // frame only.
    in.beginFrame();
    s.apply(f, in);
    if (in.pointerWentDown()) seen.push_back("down@" + std::to_string(f) + ":" + std::to_string(int(in.pointerPosition().x)));
    if (in.pointerWentUp()) seen.push_back("up@" + std::to_string(f) + ":" + std::to_string(int(in.pointerPosition().x)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"down@30:100", "up@33:400"}));
  EXPECT_FALSE(in.pointerHeld());
}

// A plain key is down for one frame and released on the next, while keydown lasts until its keyup.
// Here 0.1 s is frame 6 and 0.2 s is frame 12, so frame 7 lies between them.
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
  // Frames 2 to 5 have no script lines, so the test jumps straight to frame 6.
  s.apply(6, in);
  EXPECT_TRUE(in.key("space"));
  in.beginFrame();
  s.apply(7, in);
  EXPECT_TRUE(in.key("space")) << "held between down and up";
}

// Blank lines count, so the third line is reported as 3. At 60 frames a second, 35791394.2 s would
// be frame 2147483652, just past the largest int, 2147483647. The last case needs the s suffix, or
// its text would end at the zero byte.
TEST(InputScript, BadLinesNameTheFileAndLine) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    // Only a part of the message, so a case can leave out the wording it does not care about.
    const char* expected;
  } cases[] = {
      {"1.0 jump\n", "bad.input:1: unknown action \"jump\""},
      {"\n\nsoon tap 1 2\n", "bad.input:3: expected a time in seconds first"},
      {"1 tap 5\n", "bad.input:1: tap needs x and y in pixels"},
      {"1 key\n", "bad.input:1: key needs a key name"},
      {"1 tap 1 2 3\n", "bad.input:1: unexpected \"3\" after tap"},
      {"-1 tap 1 2\n", "bad.input:1: expected a time in seconds first"},
      // Numbers the game cannot use: each would overflow a frame number or
      // a pixel, or cost unbounded memory.
      {"nan tap 1 2\n", "bad.input:1: expected a time in seconds first"},
      {"inf tap 1 2\n", "bad.input:1: expected a time in seconds first"},
      {"1e300 tap 1 2\n", "bad.input:1: expected a time in seconds first from 0 to 86400"},
      {"35791394.2 tap 1 2\n", "from 0 to 86400"},  // frame INT_MAX
      {"0.1 swipe 1 1 2 2 50000000\n", "bad.input:1: swipe needs a number of frames from 1 to 600"},
      {"0.1 swipe 1 1 2 2 1e30\n", "swipe needs a number of frames from 1 to 600"},
      {"0.1 swipe 1 1 2 2 2.5\n", "swipe needs a whole number of frames"},
      {"0.1 swipe 1e30 1 2 2 5\n", "swipe needs x and y in pixels from"},
      {"1 screen 1e10 1e10\n", "screen needs a width and a height in pixels from 1 to 16384"},
      {"1 screen 0 5\n", "from 1 to 16384"},
      {"1 tilt 0 nan 1\n", "tilt needs x, y and z in g"},
      {"1 tap 1\0 2\n"s, "not a text file"},
  };
  for (auto& c : cases) {
    try {
      InputScript::parse(c.text, "bad.input");
      // Records the failure without throwing, so the catch below cannot swallow it.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(InputScript, LoadReadsABoundedAmountOfTheFile) {
  // A device never ends: the read stops at the limit instead of filling memory.
  for (const char* endless : {"/dev/zero", "/dev/urandom"}) {
    try {
      InputScript::load(endless);
      ADD_FAILURE() << "accepted " << endless;
    } catch (const std::invalid_argument& e) {
      // The size error must come first: the bytes of these devices are no text either, yet the
      // message has to name the limit.
      EXPECT_NE(std::string(e.what()).find(std::string(endless) + ": an input script is at most 4 MiB"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_THROW(InputScript::load("/nonexistent/run.input"), std::invalid_argument);
  // A name of this process's own: test runs of other checkouts share the temp folder.
  std::string path = testing::TempDir() + "load-" + std::to_string(::getpid()) + ".input";
  { std::ofstream(path) << "0.5 tap 10 20\n"; }
  InputScript s = InputScript::load(path);
  // Can go at once, because the script was read completely by load().
  std::remove(path.c_str());
  Input in;
  in.beginFrame();
  // 0.5 s at 60 frames a second is frame 30.
  s.apply(30, in);
  EXPECT_TRUE(in.pointerWentDown());
}

}  // namespace
}  // namespace gm
