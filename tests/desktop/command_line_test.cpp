// The `glenmarrow` command line, run as a player would: every number read
// from a flag, a setting override or a file is range-checked with a message
// naming the place, bad content stops the game before its first frame, and
// a sound file that cannot be written is found out before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/desktop/child_process.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

using Result = testing::ChildResult;

// The caller's GLENMARROW_ settings, sanitizer options and display are dropped first, so a
// developer's shell cannot change the outcome. extraEnv goes in last, which lets a case set a
// GLENMARROW_ variable of its own.
Result run(const std::vector<std::string>& flags, const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> args{GM_GLENMARROW_BIN};
  args.insert(args.end(), flags.begin(), flags.end());
  std::vector<std::string> env = testing::environmentWithout({"GLENMARROW_", "ASAN_OPTIONS=", "DISPLAY="});
  // Under AddressSanitizer a leak report would replace the exit status that the tests compare
  // exactly.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return testing::runChild(args, env);
}

struct CommandLine : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "gm-cli-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so t holds the real folder name only after this
    // call, and dir is set from it afterwards.
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Puts the saved data in the test's own temporary folder, so runs share nothing with a player's
  // data or with other tests; the case's flags follow.
  std::vector<std::string> headless(std::vector<std::string> more) {
    std::vector<std::string> f{"--headless", "--quiet", "--data-dir", (dir / "data").string()};
    f.insert(f.end(), more.begin(), more.end());
    return f;
  }
};

TEST_F(CommandLine, OutOfRangeNumbersAreRefusedNamingTheFlag) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> env;
    std::string expected;
  };
  // The rows differ in how they are wrong: 4e7 is finite but above 86400, 1e3 would be in range
  // but is not written as plain digits, 4x has trailing text. /dev/zero never ends, so that run
  // finishes only if reading stops at the limit. Several expected texts stop short, leaving the
  // rest of the message free.
  const Case cases[] = {
      {{"--seconds", "nan"}, {}, "--seconds expects a number from 0 to 86400, got \"nan\""},
      {{"--seconds", "inf"}, {}, "--seconds expects a number from 0 to 86400"},
      {{"--seconds", "1e300"}, {}, "--seconds expects a number from 0 to 86400"},
      {{"--seconds", "4e7"}, {}, "--seconds expects a number from 0 to 86400"},
      {{"--at", "-1"}, {}, "--at expects a number from 0 to 86400"},
      {{"--seed", "18446744073709551615"}, {}, "--seed expects a whole number from 0 to 4294967295"},
      {{"--seed", "nan"}, {}, "--seed expects a whole number"},
      {{"--scene", "1e3"}, {}, "--scene expects a whole number from 0 to 9999"},
      {{"--size", "99999999999x5"}, {}, "--size width expects a whole number from 0 to 16384"},
      {{"--set", "frameRate=-1"}, {}, "--set frameRate: \"-1\": expected a number from 1 to 1000"},
      {{"--set", "frameRate=9999999999"}, {}, "expected a number from 1 to 1000"},
      {{"--set", "multisample=17"}, {}, "--set multisample: \"17\": expected \"auto\" or a whole number from 0 to 16"},
      {{"--set", "multisample=4x"}, {}, "expected \"auto\" or a whole number from 0 to 16"},
      {{}, {"GLENMARROW_FRAMERATE=0"}, "environment variable GLENMARROW_FRAMERATE: \"0\": expected a number from 1 to 1000"},
      {{"--input", "/dev/zero"}, {}, "--input /dev/zero: an input script is at most 4 MiB"},
      {{"--scene", "99"}, {}, "--scene 99: no such scene (the build list of "},
  };
  for (auto& c : cases) {
    Result r = run(headless(c.flags), c.env);
    // Status 2 marks a refused flag or setting, while the content failures below end with 1.
    EXPECT_EQ(r.exitCode, 2) << c.expected << "\n" << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

TEST_F(CommandLine, MissingOrBadContentStopsBeforeTheFirstFrame) {
  Result none = run(headless({"--content", "/nonexistent"}));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.output.find("/nonexistent: no content folder there"), std::string::npos) << none.output;

  // A template no scene builds at start: found anyway, before anything runs.
  fs::path content = dir / "content";
  // The edit goes into a copy, leaving the shared content folder as it was for other tests.
  fs::copy(GM_CONTENT_DIR, content, fs::copy_options::recursive);
  fs::path hurdle = content / "templates/Obstacle_Hurdle.json";
  std::ifstream in(hurdle);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Each frequency in the template becomes 1000000, well past the upper bound of 20. Only digits
  // are swapped, so the file still parses and the range check is what refuses it.
  text = std::regex_replace(text, std::regex("\"frequency\": *[0-9]+"), "\"frequency\": 1000000");
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // the child reads it.
  std::ofstream(hurdle) << text;
  Result bad = run(headless({"--content", content.string(), "--seconds", "1"}));
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  EXPECT_NE(bad.output.find("templates/Obstacle_Hurdle.json: /components/"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("frequency: expected a whole number from 1 to 20, got 1000000"), std::string::npos)
      << bad.output;
  EXPECT_EQ(bad.output.find("headless:"), std::string::npos) << "no frame ran";
}

TEST_F(CommandLine, TheSoundFileIsCheckedBeforeTheRunAndWrittenAfterAutoplay) {
  Result unwritable = run(headless({"--seconds", "1", "--wav", "/nonexistent/dir/run.wav"}));
  EXPECT_EQ(unwritable.exitCode, 2) << unwritable.output;
  EXPECT_NE(unwritable.output.find("--wav /nonexistent/dir/run.wav: cannot be written"), std::string::npos)
      << unwritable.output;

  fs::path wav = dir / "autoplay.wav";
  Result autoplay = run(headless({"--autoplay", "--seconds", "2", "--seed", "3", "--wav", wav.string()}));
  EXPECT_EQ(autoplay.exitCode, 0) << autoplay.output;
  // A fatal check, because file_size throws when the file is missing.
  ASSERT_TRUE(fs::exists(wav)) << autoplay.output;
  // The size must pass 44 + 176400 = 176444 bytes, so a file merely created by the check before
  // the run is not enough.
  EXPECT_GT(fs::file_size(wav), 44u + 2 * 44100 * 2) << "about two seconds of stereo sound";
}

}  // namespace
}  // namespace gm
