// Animation: clip sampling and wrap modes, the clip player (play, cross-fades,
// queues, speed, rewind, freezing), pose blending, the animator state machine
// and the errors of both content formats. Everything runs on a two-bone rig,
// Hero/Body/Arm, in steps of 1/64 s so that times add up exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <limits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_library.h"
#include "engine/anim/animator.h"
#include "engine/anim/pose_blender.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace gm {
namespace {

// A power of two fraction has an exact binary form, so sums of it carry no rounding: 16 steps are
// exactly 0.25 s. Tests rely on this to check one frame before an event and again on it, so
// durations given to run() should be multiples of 0.015625.
constexpr double kStep = 1.0 / 64;

// walk: loop, Body x 0 -> 10 over 1 s.  bounce: the same, ping-pong.
// jump: once 0.5 s, Body y 0 -> 5 and Arm roll 0 -> 90.  hold: clamp-forever 0.5 s, Body z 0 -> 4.
constexpr const char* kClips = R"({"clips": {
  "walk":   {"length": 1, "wrap": "loop", "curves": [{"path": "Body", "position": [[0, [0, 0, 0]], [1, [10, 0, 0]]]}]},
  "bounce": {"length": 1, "wrap": "pingpong", "curves": [{"path": "Body", "position": [[0, [0, 0, 0]], [1, [10, 0, 0]]]}]},
  "jump":   {"length": 0.5, "curves": [
               {"path": "Body", "position": [[0, [0, 0, 0]], [0.5, [0, 5, 0]]]},
               {"path": "Body/Arm", "rotation": [[0, [0, 0, 0]], [0.5, [0, 0, 90]]]}]},
  "hold":   {"length": 0.5, "wrap": "clampForever", "curves": [{"path": "Body", "position": [[0, [0, 0, 0]], [0.5, [0, 0, 4]]]}]}
}})";

// The expected values of the animator tests follow from these numbers: a duration of 0.25 is 16
// frames, and Jump's exit time 0.75 is a fraction of its 0.5 s clip, so it falls at 0.375 s. "Any
// State" is a source for transitions only and is not listed among the states.
constexpr const char* kController = R"({"controllers": {"runner": {
  "entry": "Run",
  "parameters": {"slide": false, "jump": false, "tired": false, "dead": false},
  "states": {"Run": {"clip": "walk"}, "Slide": {"clip": "hold", "loop": false}, "Jump": {"clip": "jump"},
             "Idle": {"clip": "hold"}, "Dead": {"clip": "hold", "loop": false}},
  "transitions": [
    {"from": "Run", "to": "Slide", "conditions": {"slide": true}, "duration": 0.25},
    {"from": "Slide", "to": "Run", "conditions": {"slide": false}, "duration": 0.125},
    {"from": "Run", "to": "Jump", "conditions": {"jump": true}, "duration": 0.125},
    {"from": "Jump", "to": "Run", "exitTime": 0.75, "duration": 0.125},
    {"from": "Run", "to": "Idle", "conditions": {"tired": true}, "exitTime": 0.5, "duration": 0.125},
    {"from": "Any State", "to": "Dead", "conditions": {"dead": true}, "duration": 0}]
}}})";

void expectVec(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Angle between two rotations, degrees.
float angleBetween(Quat a, Quat b) {
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped. Without this, two equal rotations could come out 360 degrees apart.
  float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  // Rounding can push the dot product of two equal rotations just above 1, where acos gives NaN,
  // hence the clamp. A quaternion holds half the angle, hence the factor 2: a dot of 0.7071 is 45
  // degrees, doubled to 90.
  return 2.f * std::acos(std::fmin(d, 1.f)) * 180.f / 3.14159265f;
}

// Runs the function and returns the message of the ContentError it throws. Other exceptions pass
// through and fail the test, and a run without an error yields a text that matches none of the
// expected messages and reads well in the failure output.
std::string contentErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "(no error)";
}

// Counts lines, not occurrences: a line that holds the fragment twice counts once. AnimRig clears
// the log at the end of its setup, so in its tests the count covers only what the test itself
// caused.
int logLinesContaining(std::string_view fragment) {
  int n = 0;
  for (const std::string& line : Log::lines())
    if (line.find(fragment) != std::string::npos) ++n;
  return n;
}

// Each test gets a fresh world, library and rig. Clips and controllers are loaded from the texts
// above, the library is made the current one, and the test then adds its own player or animator to
// the hero and steps the world with run().
class AnimRig : public ::testing::Test {
 protected:
  void SetUp() override {
    library.loadClipsText(kClips, "animations/test.json");
    // Must follow the clips: loading a controller looks up the clip each state names and throws on
    // an unknown one.
    library.loadControllersText(kController, "animators/test.json");
    AnimationLibrary::setCurrent(&library);
    hero = world.createObject("Hero");
    body = world.createObject("Body", &hero->transform());
    arm = world.createObject("Arm", &body->transform());
    Log::clear();
  }
  // The current library is a shared pointer to a member of this fixture, so it is cleared before
  // the fixture dies and leaves nothing dangling for the next test.
  void TearDown() override { AnimationLibrary::setCurrent(nullptr); }

  void run(double seconds) {
    // Turns the time into whole frames, so 0.25 gives 16. A duration that is no multiple of the
    // step is rounded to the nearest frame, which would shift the times a test expects.
    for (long i = std::lround(seconds / kStep); i > 0; --i) world.frame(kStep);
  }
  // Adds a player to the hero with all four clips but starts none. The clips stay in the library,
  // and the player is given pointers to them.
  Animation* addPlayer() {
    auto* a = hero->addComponent<Animation>();
    for (const char* name : {"walk", "bounce", "jump", "hold"}) a->addClip(library.clip(name));
    return a;
  }
  Vec3 bodyPos() const { return body->transform().localPosition(); }

  // Declared before the world so that it is destroyed after it: components in the world hold
  // pointers to this library's clips.
  AnimationLibrary library;
  World world;
  GameObject* hero = nullptr;
  GameObject* body = nullptr;
  GameObject* arm = nullptr;
};

// ------------------------------------------------------------------ clips

// Looping and ping-pong times wrap as std::fmod does, bit for bit: exact
// multiples, quotients a hair either side of a whole number, long runs, the
// limit of the quick way, and what it leaves to the library.
TEST(AnimClip, WrappedTimesAreExactlyTheRemainder) {
  // Comparing the bits tells -0 from +0 and lets a NaN equal a NaN of the same pattern. A plain
  // float comparison would miss the first and fail on the second.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  const float periods[] = {0.6f, 0.75f, 1.f, 1.2f, 0.1f, 3.7e-3f, 250.f};
  std::vector<std::pair<float, float>> cases;
  for (float p : periods) {
    // The small factors are everyday loop counts. The powers of two carry the quotient far up, and
    // the last two, 2^33 and 2^36, no longer fit a 32-bit integer.
    for (float n : {1.f, 2.f, 3.f, 10.f, 1000.f, 123457.f, float(1 << 27), float(1 << 28), float(1 << 29), 0x1p31f, 0x1p33f, 0x1p36f}) {
      const float at = p * n;
      cases.push_back({at, p});
      // The neighbours of a multiple are the hard cases: one float below it the remainder is
      // almost a whole period, while on it or just above it is near zero. A quotient rounded the
      // wrong way shows here.
      cases.push_back({std::nextafter(at, 0.f), p});
      cases.push_back({std::nextafter(at, 1e30f), p});
    }
    // fmod keeps the sign of its first operand, so -1.5 by 0.6 gives about -0.3 and -0 stays -0.
    // Infinity and NaN both give NaN.
    for (float x : {0.f, -0.f, -1.5f, 1e-30f, 5e-4f, 1e30f, std::numeric_limits<float>::infinity(), std::nanf("")})
      cases.push_back({x, p});
  }
  // The fixed seed repeats the same times on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> seconds(0.f, 4000.f);
  // The 7 is the number of entries in periods and has to change with that list, or some periods
  // are skipped or the index runs past the end.
  for (int i = 0; i < 20000; ++i) cases.push_back({seconds(random), periods[i % 7]});
  for (auto [x, p] : cases)
    EXPECT_EQ(bits(wrapTime(x, p)), bits(std::fmod(x, p))) << x << " mod " << p;
}

TEST(AnimClip, SamplesKeysLinearlyAndHoldsTheEnds) {
  std::vector<Vec3Key> keys{{0.25f, {0, 0, 0}}, {0.5f, {10, 0, 0}}, {1.f, {10, 20, 0}}};
  struct Case { float time; Vec3 expected; };
  // Time 0 lies before the first key and takes its value, and 2 lies after the last and takes that
  // one. 0.375 is half-way from 0.25 to 0.5, so x is 5, and 0.75 is half-way from 0.5 to 1, so y
  // is 10.
  for (Case c : {Case{0, {0, 0, 0}}, Case{0.375f, {5, 0, 0}}, Case{0.5f, {10, 0, 0}}, Case{0.75f, {10, 10, 0}},
                 Case{2, {10, 20, 0}}}) {
    SCOPED_TRACE(c.time);
    expectVec(sampleKeys(keys, c.time), c.expected);
  }
  // Each comparison with NaN is false, so a key search has to be written to stop somewhere valid.
  // The expected result is the first key's value.
  expectVec(sampleKeys(keys, std::nanf("")), {0, 0, 0});  // searched past the last key before
}

TEST(AnimClip, WrapModesMapPlayTimeIntoTheClip) {
  AnimationClip clip;
  clip.length = 1;
  struct Case { WrapMode mode; float play; float local; };
  // On a clip of length 1, a loop takes -0.25 to 0.75, counting back from the end. Ping-pong runs
  // backwards in its second pass, so 1.25 becomes 2 - 1.25 = 0.75, and 2.25 is forward again at
  // 0.25. The two other modes clamp to the ends.
  for (Case c : {Case{WrapMode::Loop, 2.25f, 0.25f}, Case{WrapMode::Loop, -0.25f, 0.75f},
                 Case{WrapMode::PingPong, 1.25f, 0.75f}, Case{WrapMode::PingPong, 2.25f, 0.25f},
                 Case{WrapMode::Once, 1.5f, 1.f}, Case{WrapMode::ClampForever, -1.f, 0.f}}) {
    SCOPED_TRACE(std::string(wrapModeName(c.mode)) + " at " + std::to_string(c.play));
    EXPECT_NEAR(clip.localTime(c.play, c.mode), c.local, 1e-5f);
  }
}

TEST(AnimClip, ParsesClipsAndDefaultsTheLengthToTheLastKey) {
  auto clips = parseAnimationClips(R"({"clips": {"wave": {"wrap": "pingpong", "curves": [
      {"rotation": [[0, [0, 0, 0]], [0.4, [0, 0, 30]]]}]}}})",
                                   "animations/a.json");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].name, "wave");
  EXPECT_EQ(clips[0].wrapMode, WrapMode::PingPong);
  // The text gives no length, so the last key's time, 0.4, stands in for it.
  EXPECT_FLOAT_EQ(clips[0].length, 0.4f);
  // A curve without a path belongs to the animated object itself and is found under the empty
  // path. The assertion ends the test before the lines below would follow a null pointer.
  ASSERT_NE(clips[0].curve(""), nullptr);
  EXPECT_TRUE(clips[0].curve("")->position.empty());
  EXPECT_EQ(clips[0].curve("")->rotation.size(), 2u);
}

TEST(AnimClip, ParseErrorsNameTheFileAndPath) {
  struct Case { const char* json; const char* message; };
  const Case cases[] = {
      {R"({"clips": {"run": {"length": 0.6, "curves": [{"path": "Body/LegL", "rotation":
          [[0, [30, 0, 0]], [0.3, [-30, 0, 0]], [0.6, [30, 0]]]}]}}})",
       "animations/prisoner.json: /clips/run/curves/0/rotation/2: expected [time, [x, y, z]]"},
      {R"({"clips": {"run": {"length": 1, "wrap": "forever"}}})",
       "animations/prisoner.json: /clips/run/wrap: unknown wrap mode \"forever\""},
      {R"({"clips": {"run": {"curves": [{"position": [[0.5, [0, 0, 0]], [0.2, [1, 0, 0]]]}]}}})",
       "animations/prisoner.json: /clips/run/curves/0/position/1/0: key times must increase"},
      {R"({"clips": {"run": {"length": 0.5, "curves": [{"position": [[0, [0, 0, 0]], [0.8, [1, 0, 0]]]}]}}})",
       "animations/prisoner.json: /clips/run/length: a key at 0.8"},
      {R"({"clips": {"run": {"length": 1, "curves": [{"path": "Body", "rotaton": [[0, [0, 0, 0]]]}]}}})",
       "animations/prisoner.json: /clips/run/curves/0/rotaton: unknown key"},
      {R"({"clips": {"run": {"length": 1, "curves": [{"path": "Body"}]}}})",
       "animations/prisoner.json: /clips/run/curves/0: a curve needs \"position\" or \"rotation\" keys"},
      {R"({"clips": {"run": {"length": 1, "curves": [{"path": "A", "position": [[0, [0, 0, 0]]]},
                                                        {"path": "A", "rotation": [[0, [0, 0, 0]]]}]}}})",
       "animations/prisoner.json: /clips/run/curves/1: the path \"A\" already has a curve"},
      {R"({"clips": {"run": {"length": -1}}})", "animations/prisoner.json: /clips/run/length: the length must be"},
      {R"({"clips": [1]})", "animations/prisoner.json: /clips: expected an object of clips by name"},
      {R"({"clips": )", "animations/prisoner.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The expected text is searched for as a part of the message, so a case may stop early, as the
    // one ending in "the length must be" does. The parse runs a second time only when the check
    // fails, to print the full message.
    EXPECT_NE(contentErrorOf([&] { parseAnimationClips(c.json, "animations/prisoner.json"); }).find(c.message),
              std::string::npos)
        << contentErrorOf([&] { parseAnimationClips(c.json, "animations/prisoner.json"); });
  }
}

TEST(AnimLibrary, LoadsAFolderWithContentLabelsAndRejectsDuplicateNames) {
  namespace fs = std::filesystem;
  // The folder's last name matters: the error is expected to say "animations/b.json", a label made
  // of that name and the file's, not the full path on disk.
  fs::path dir = fs::path(::testing::TempDir()) / "gm_anim_library" / "animations";
  // Leftovers of an earlier run that was cut short would otherwise be loaded too and change both
  // the error and the list of names.
  fs::remove_all(dir.parent_path());
  fs::create_directories(dir);
  std::ofstream(dir / "a.json") << R"({"clips": {"walk": {"length": 1}}})";
  std::ofstream(dir / "b.json") << R"({"clips": {"jog": {"length": 1}, "walk": {"length": 2}}})";

  AnimationLibrary lib;
  // The expected error names b.json, so a.json has to be loaded first. Were the order the other
  // way round, the duplicate would be reported in a.json.
  std::string error = contentErrorOf([&] { lib.loadClipsFolder(dir); });
  EXPECT_NE(error.find("animations/b.json: /clips/walk: the clip \"walk\" is already loaded"), std::string::npos)
      << error;
  // The failing file is taken whole or not at all.
  EXPECT_EQ(lib.clipNames(), std::vector<std::string>{"walk"});
  // The length 1 comes from a.json; the 2 from the rejected file must not have replaced it.
  EXPECT_FLOAT_EQ(lib.clip("walk")->length, 1.f);
  fs::remove_all(dir.parent_path());
}

// ------------------------------------------------------------ clip player

TEST_F(AnimRig, WrapModesPoseTheBone) {
  struct Case { const char* clip; double seconds; Vec3 body; };
  // At 1.25 s, walk is 0.25 s into its second pass, x 2.5, while bounce is on its way back at
  // 0.75, x 7.5. hold ended at 0.5 s and keeps its last pose, and it still counts as playing.
  for (Case c : {Case{"walk", 1.25, {2.5f, 0, 0}}, Case{"bounce", 1.25, {7.5f, 0, 0}}, Case{"hold", 2.0, {0, 0, 4}}}) {
    SCOPED_TRACE(c.clip);
    GameObject* root = world.createObject(c.clip);
    // Curves find their bones by path from the player's object, so each root needs a child named
    // Body of its own.
    Transform& bone = world.createObject("Body", &root->transform())->transform();
    auto* a = root->addComponent<Animation>();
    a->addClip(library.clip(c.clip));
    ASSERT_TRUE(a->play(c.clip));
    run(c.seconds);
    expectVec(bone.localPosition(), c.body);
    EXPECT_TRUE(a->isPlaying(c.clip));
    // A playing clip keeps posing the bone every frame.
    bone.setLocalPosition({9, 9, 9});
    // A frame of zero length writes the pose again without moving the clip's time, so the expected
    // position is the same as before.
    world.frame(0);
    expectVec(bone.localPosition(), c.body);
  }
}

TEST_F(AnimRig, OnceClipEndsOnItsLastPoseAndStops) {
  Animation* a = addPlayer();
  a->play("jump");
  run(0.25);
  EXPECT_TRUE(a->isPlaying("jump"));
  expectVec(bodyPos(), {0, 2.5f, 0});
  EXPECT_NEAR(arm->transform().localEulerAngles().z, 45.f, 1e-3f);
  // Runs on to 0.75 s, well past the end at 0.5 s. The bones must have been given the last pose, y
  // 5 and 90 degrees, before the clip stopped, not the pose of the frame before.
  run(0.5);
  EXPECT_FALSE(a->isPlaying("jump"));
  EXPECT_FALSE(a->isPlaying());
  expectVec(bodyPos(), {0, 5, 0});
  EXPECT_NEAR(arm->transform().localEulerAngles().z, 90.f, 1e-3f);
  // Stopped: the bones are no longer driven.
  body->transform().setLocalPosition({1, 1, 1});
  run(0.125);
  expectVec(bodyPos(), {1, 1, 1});
}

TEST_F(AnimRig, PlayStopsOthersAndKeepsAPlayingClipGoing) {
  Animation* a = addPlayer();
  EXPECT_FALSE(a->play("nope"));
  a->play("walk");
  run(0.25);
  a->play("jump");
  EXPECT_FALSE(a->isPlaying("walk"));
  // Stopping a clip also takes its time back to 0, so walk would start from the beginning when
  // next played.
  EXPECT_FLOAT_EQ(a->state("walk").time, 0.f);
  run(0.125);
  // Playing a clip that is already playing does not restart it: the time stays at 0.125 s, and
  // after another 0.125 s the clip is half-way, at y 2.5.
  a->play("jump");
  EXPECT_FLOAT_EQ(a->state("jump").time, 0.125f);
  run(0.125);
  expectVec(bodyPos(), {0, 2.5f, 0});  // walk no longer contributes
}

TEST_F(AnimRig, CrossFadeBlendsHalfWayAndStopsTheFadedClip) {
  Animation* a = addPlayer();
  a->play("walk");
  run(0.5);
  a->crossFade("hold", 0.5f);
  run(0.25);
  EXPECT_NEAR(a->state("walk").weight, 0.5f, 1e-5f);
  EXPECT_NEAR(a->state("hold").weight, 0.5f, 1e-5f);
  // Half of walk at 0.75 s (x 7.5) and half of hold at 0.25 s (z 2).
  expectVec(bodyPos(), {3.75f, 0, 1});
  EXPECT_TRUE(a->isPlaying("walk"));
  // Completes the 0.5 s fade. The clip that reached weight 0 is stopped, the other has the full
  // weight, and hold has by now run its own 0.5 s to z 4.
  run(0.25);
  EXPECT_FALSE(a->isPlaying("walk"));
  EXPECT_TRUE(a->isPlaying("hold"));
  EXPECT_FLOAT_EQ(a->state("hold").weight, 1.f);
  expectVec(bodyPos(), {0, 0, 4});
}

TEST_F(AnimRig, PlayQueuedWaitsForTheEndOfTheOnceClip) {
  Animation* a = addPlayer();
  a->play("jump");
  a->playQueued("walk");
  EXPECT_FALSE(a->isPlaying("walk"));
  run(0.25);
  EXPECT_FALSE(a->isPlaying("walk"));
  EXPECT_EQ(a->queuedCount(), 1u);
  run(0.25);  // jump reaches its end on this frame
  EXPECT_FALSE(a->isPlaying("jump"));
  EXPECT_TRUE(a->isPlaying("walk"));
  // The queued clip starts on the frame the other ends, but none of that frame's time counts for
  // it. So 0.25 s later walk stands at exactly x 2.5.
  EXPECT_FLOAT_EQ(a->state("walk").time, 0.f);
  run(0.25);
  expectVec(bodyPos(), {2.5f, 0, 0});
}

// A Once clip that a queued play starts already at its end (a clip of no
// length, made in code) stops on that same frame, as one that runs to its end.
TEST_F(AnimRig, QueuedOnceClipStartingAtItsEndStopsOnThatFrame) {
  AnimationClip blink;
  blink.name = "blink";
  Animation* a = addPlayer();
  a->addClip(&blink);
  a->play("walk");
  a->playQueued("blink");
  run(1);  // walk's first pass ends on this frame and blink starts
  EXPECT_EQ(a->queuedCount(), 0u);
  EXPECT_FALSE(a->state("blink").enabled);
  EXPECT_FALSE(a->isPlaying());
}

TEST_F(AnimRig, PlayQueuedAfterALoopStartsWhenItsPassEnds) {
  Animation* a = addPlayer();
  a->play("walk");
  run(1.25);
  a->playQueued("jump");
  // 1.25 + 0.71875 is 1.96875 s, two frames short of the end of walk's second pass. A loop has no
  // end of its own, so the queue waits for the end of the pass that was running when the clip was
  // queued.
  run(0.71875);
  EXPECT_FALSE(a->isPlaying("jump"));
  run(0.03125);  // walk passes 2 s
  EXPECT_TRUE(a->isPlaying("jump"));
  EXPECT_FALSE(a->isPlaying("walk"));
}

TEST_F(AnimRig, PlayQueuedCanRepeatTheSameClipAndStartsAtOnceWhenIdle) {
  Animation* a = addPlayer();
  EXPECT_FALSE(a->playQueued("nope"));
  // With nothing playing there is no end to wait for, so the clip starts within the call, before
  // any frame.
  a->playQueued("jump");
  EXPECT_TRUE(a->isPlaying("jump"));
  a->playQueued("jump");
  // The first jump ends here and the queued one takes over in the same frame, so the clip is still
  // playing but its time is back at 0.
  run(0.5);
  EXPECT_TRUE(a->isPlaying("jump"));
  EXPECT_FLOAT_EQ(a->state("jump").time, 0.f);
  run(0.25);
  expectVec(bodyPos(), {0, 2.5f, 0});
  run(0.25);
  EXPECT_FALSE(a->isPlaying());
}

TEST_F(AnimRig, CrossFadeQueuedStartsFadeLengthBeforeTheEnd) {
  Animation* a = addPlayer();
  a->play("jump");
  a->crossFadeQueued("walk", 0.2f);
  // A fade of 0.2 s is no whole number of frames, so it starts on the first frame with 0.2 s or
  // less left: at 0.28125 s there is 0.21875 left, which is too early, and two frames later
  // 0.1875.
  run(0.28125);  // 0.21875 s left
  EXPECT_FALSE(a->isPlaying("walk"));
  run(0.03125);  // 0.1875 s left: the fade has begun
  EXPECT_TRUE(a->isPlaying("walk"));
  EXPECT_TRUE(a->isPlaying("jump"));
  run(0.09375);  // walk has faded in for 0.09375 s
  // 0.09375 / 0.2 is 0.46875, and jump has the rest. The fade counts from the frame it began on
  // and keeps its full 0.2 s, although jump had less than that left.
  EXPECT_NEAR(a->state("walk").weight, 0.46875f, 1e-4f);
  EXPECT_NEAR(a->state("jump").weight, 0.53125f, 1e-4f);
  run(0.125);
  EXPECT_FALSE(a->isPlaying("jump"));
  EXPECT_FLOAT_EQ(a->state("walk").weight, 1.f);
}

TEST_F(AnimRig, CrossFadeQueuedAfterItselfOverlapsTwoInstances) {
  Animation* a = addPlayer();
  a->play("jump");
  a->crossFadeQueued("jump", 0.25f);
  run(0.375);  // the second instance has faded half-way in, the first half-way out
  EXPECT_TRUE(a->isPlaying("jump"));
  // The second instance started at 0.25 s. At 0.375 s the first is at y 3.75 and the second, 0.125
  // s in, at y 1.25, each with half the weight, which makes 2.5.
  expectVec(bodyPos(), {0, 0.5f * 3.75f + 0.5f * 1.25f, 0});
  // At 0.625 s the first instance is over, since it ended at 0.5 s, and the second is 0.375 s in.
  // It ends at 0.75 s, within the run below.
  run(0.25);
  EXPECT_TRUE(a->isPlaying("jump"));
  // Asked by its state, the clip counts its second instance too.
  EXPECT_TRUE(a->isPlaying(a->state("jump")));
  run(0.25);
  EXPECT_FALSE(a->isPlaying("jump"));
  EXPECT_FALSE(a->isPlaying(a->state("jump")));
}

TEST_F(AnimRig, SpeedScalesAndReversesPlayback) {
  Animation* a = addPlayer();
  a->state("jump").speed = 2;
  a->play("jump");
  // At double speed 0.125 s covers 0.25 s of the clip, so y is 2.5, and the whole clip lasts only
  // 0.25 s.
  run(0.125);
  expectVec(bodyPos(), {0, 2.5f, 0});
  run(0.125);
  EXPECT_FALSE(a->isPlaying("jump"));

  // The speed belongs to the clip's state and outlasts the end of the clip. From 0.5 s backwards,
  // 0.125 s leads to 0.375 s, y 3.75, and the clip then ends at its start with y 0.
  a->state("jump").speed = -1;
  a->play("jump");  // backwards play starts at the end
  run(0.125);
  expectVec(bodyPos(), {0, 3.75f, 0});
  run(0.375);
  EXPECT_FALSE(a->isPlaying("jump"));
  expectVec(bodyPos(), {0, 0, 0});
}

TEST_F(AnimRig, RewindAndStop) {
  Animation* a = addPlayer();
  a->play("walk");
  run(0.25);
  a->rewind("walk");
  EXPECT_FLOAT_EQ(a->state("walk").time, 0.f);
  world.frame(kStep);
  expectVec(bodyPos(), {10.f / 64, 0, 0});
  a->playQueued("jump");
  // Stopping everything also empties the queue; otherwise jump would start later on a player that
  // had been stopped.
  a->stop();
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(a->queuedCount(), 0u);
}

TEST_F(AnimRig, DisabledPlayerOrZeroTimeScaleFreezesThePose) {
  Animation* a = addPlayer();
  a->play("walk");
  run(0.25);
  a->setEnabled(false);
  body->transform().setLocalPosition({1, 1, 1});
  run(0.5);
  // While the player is disabled its clock stands still and its bones are left to others. Once
  // enabled it goes on from 0.25 s, so 0.25 s later walk is at x 5.
  EXPECT_FLOAT_EQ(a->state("walk").time, 0.25f);
  expectVec(bodyPos(), {1, 1, 1});
  a->setEnabled(true);
  run(0.25);
  expectVec(bodyPos(), {5, 0, 0});
  // The world's frames go on, but the time they pass to the clips is scaled to nothing, so walk
  // stays at 0.5 s and x 5.
  world.time().setTimeScale(0);
  run(0.5);
  expectVec(bodyPos(), {5, 0, 0});
}

TEST_F(AnimRig, AnUndrawnWorldKeepsClipClocksAndEventsButPosesNoBones) {
  Animation* a = addPlayer();
  a->play("jump");
  world.renderSettings().drawn = false;
  body->transform().setLocalPosition({1, 1, 1});
  run(0.25);
  EXPECT_FLOAT_EQ(a->state("jump").time, 0.25f);
  EXPECT_TRUE(a->isPlaying("jump"));
  expectVec(bodyPos(), {1, 1, 1});
  // A once clip still ends on time: what the game reads stays the same.
  run(0.5);
  EXPECT_FALSE(a->isPlaying("jump"));
  a->play("walk");
  run(0.25);
  world.renderSettings().drawn = true;
  // Drawing is on again, and a frame of zero length is enough to write the pose walk has reached
  // unseen: 0.25 s, x 2.5.
  world.frame(0);
  expectVec(bodyPos(), {2.5f, 0, 0});
}

TEST_F(AnimRig, UnanimatedBonesKeepTheirPoseAndMissingPathsAreLoggedOnce) {
  AnimationClip clip = *library.clip("walk");
  clip.name = "lost";
  // The rig has no bone at this path. The clip is a copy, so the library's walk stays as it was,
  // and the curve for Body must still work.
  clip.curves.push_back({"Body/Tail", {{0, {1, 1, 1}}}, {}});
  Animation* a = addPlayer();
  a->addClip(&clip);
  // No curve of this clip names the arm, so the 30 degrees set here must survive the 32 frames
  // below.
  arm->transform().setLocalEulerAngles({0, 30, 0});
  a->play("lost");
  run(0.5);
  expectVec(bodyPos(), {5, 0, 0});
  EXPECT_NEAR(arm->transform().localEulerAngles().y, 30.f, 1e-4f);
  EXPECT_EQ(logLinesContaining("\"Body/Tail\""), 1);
}

TEST_F(AnimRig, SceneValuesLookClipsUpInTheCurrentLibrary) {
  // A minimal context for reading one field: where() gives the prefix of the error messages, and
  // the rest returns nothing, since clip names refer to no objects, templates or meshes.
  struct Context : FieldContext {
    explicit Context(World& w) : w_(w) {}
    std::string where() const override { return "scenes/Test.json: /objects/0/components/0/clips"; }
    void resolveObject(std::string, std::function<void(GameObject*)>) override {}
    const ObjectTemplate* findTemplate(std::string_view) override { return nullptr; }
    MeshPtr mesh(const nlohmann::json&) override { return nullptr; }
    World& world() override { return w_; }
    World& w_;
  } ctx(world);
  ComponentRegistry registry;
  registry.add<Animation>();
  const ComponentType* type = registry.find("Animation");
  ASSERT_NE(type, nullptr);
  auto a = type->create();
  type->fields.at("clips")(*a, nlohmann::json::parse(R"(["walk", "jump"])"), ctx);
  type->fields.at("clip")(*a, "hold", ctx);
  auto& player = static_cast<Animation&>(*a);
  // Two clips come from the list and the third is the default clip, which joins the player's clips
  // when it is set.
  EXPECT_EQ(player.clipCount(), 3u);
  EXPECT_EQ(player.clip(), library.clip("hold"));
  std::string error =
      contentErrorOf([&] { type->fields.at("clips")(*a, nlohmann::json::parse(R"(["walk", "wlak"])"), ctx); });
  EXPECT_EQ(error, "scenes/Test.json: /objects/0/components/0/clips: unknown animation clip \"wlak\"");
}

TEST_F(AnimRig, DefaultClipPlaysAutomatically) {
  auto* a = hero->addComponent<Animation>();
  a->setClip(library.clip("walk"));
  world.frame(kStep);
  EXPECT_TRUE(a->isPlaying("walk"));
  GameObject* other = world.createObject("Other");
  world.createObject("Body", &other->transform());
  auto* quiet = other->addComponent<Animation>();
  quiet->setClip(library.clip("hold"));
  // Set before the first frame with this player; otherwise its default clip would start by itself,
  // as walk does above.
  quiet->playAutomatically = false;
  world.frame(kStep);
  EXPECT_FALSE(quiet->isPlaying());
}

// --------------------------------------------------------------- blending

TEST(AnimBlend, NormalizesHeavyWeightsAndTopsLightOnesUpWithTheRestPose) {
  World world;
  GameObject* root = world.createObject("Root");
  Transform& bone = world.createObject("Bone", &root->transform())->transform();
  // The rest pose that light weights are filled up with. It must be in place before the first pose
  // is written.
  bone.setLocalPosition({0, 2, 0});
  AnimationClip right{"right", 1, WrapMode::Once, {{"Bone", {{0, {4, 2, 0}}}, {{0, {0, 0, 90}}}}}};
  AnimationClip left{"left", 1, WrapMode::Once, {{"Bone", {{0, {-4, 2, 0}}}, {{0, {0, 0, 0}}}}}};
  PoseBlender blender;
  ClipBinding r = blender.bind(right, root->transform(), "test");
  ClipBinding l = blender.bind(left, root->transform(), "test");

  // The weights add up to 2 and are scaled to 0.75 and 0.25, so x is 0.75 * 4 - 0.25 * 4 = 2 and
  // the angle is 0.75 * 90 = 67.5 degrees.
  blender.begin();
  blender.add(r, 0, 1.5f);
  blender.add(l, 0, 0.5f);
  blender.apply();
  expectVec(bone.localPosition(), {2, 2, 0});
  // Quaternion mixing is close to, not exactly, the angle mix.
  EXPECT_NEAR(angleBetween(bone.localRotation(), Quat::euler({0, 0, 67.5f})), 0.f, 1.5f);

  // A weight of 0.25 leaves 0.75 for the rest pose, giving x 1 and 22.5 degrees. The rest pose is
  // the one from before the first blend: with the bone's present x of 2 in its place, the result
  // would be 2.5.
  blender.begin();
  blender.add(r, 0, 0.25f);
  blender.apply();
  expectVec(bone.localPosition(), {1, 2, 0});
  EXPECT_NEAR(angleBetween(bone.localRotation(), Quat::euler({0, 0, 22.5f})), 0.f, 1.5f);
}

// A lone clip poses each bone exactly as sampling its keys says, bit for
// bit, whatever the blender reuses: curves held at one value, flat stretches,
// a key pair that returns to its start, a held negative zero (which sampling
// between two keys turns into +0), and times going back. Posing it alone
// gives what the sums give, at full weight and above.
TEST(AnimBlend, ALoneClipPosesEveryBoneExactlyAsItsKeysSample) {
  const char* names[] = {"Held", "Flat", "Returns", "NegZero"};
  const std::vector<Vec3Key> keys[4] = {
      {{0, {10, 20, 30}}, {1, {10, 20, 30}}},
      {{0, {10, 0, 0}}, {0.5f, {10, 0, 0}}, {1, {40, 0, 0}}},
      {{0, {0, 0, 0}}, {0.5f, {0, 90, 0}}, {1, {0, 0, 0}}},
      {{0, {-0.f, 45, 0}}, {1, {-0.f, 45, 0}}}};
  AnimationClip clip{"c", 1, WrapMode::Once, {}};
  // The same keys serve as positions and as rotations, so each kind of curve is tried in both.
  for (int i = 0; i < 4; ++i) clip.curves.push_back({names[i], keys[i], keys[i]});
  auto same = [](const auto& a, const auto& e) { return std::memcmp(&a, &e, sizeof(a)) == 0; };
  enum Mode { kSummed, kAlone, kDeferred };
  for (Mode mode : {kSummed, kAlone, kDeferred})
    for (float weight : {1.f, 3.f}) {
      World world;
      GameObject* root = world.createObject("Root");
      Transform* bones[4];
      for (int i = 0; i < 4; ++i) bones[i] = &world.createObject(names[i], &root->transform())->transform();
      PoseBlender blender;
      ClipBinding b = blender.bind(clip, root->transform(), "test");
      // The repeated 0.75 and the steps back from 1 to 0.3 catch a blender that reuses a key pair
      // or a result from the previous call when it no longer fits.
      for (float t : {0.f, 0.25f, 0.5f, 0.75f, 0.75f, 1.f, 0.3f, 0.5f}) {
        if (mode == kAlone) {
          blender.applyAlone(b, t, weight);
        } else if (mode == kDeferred) {
          blender.deferAlone(b, t, weight);
        } else {
          blender.begin();
          blender.add(b, t, weight);
          blender.apply();
        }
        for (int i = 0; i < 4; ++i) {
          const Vec3 sampled = sampleKeys(keys[i], t);
          // Repeats the sum's arithmetic in the same order, as its rounding shows in the last
          // bits: times 3 and then divided by 3 need not give the same float, and adding to +0
          // turns a -0 into +0.
          const Vec3 position = (Vec3{} + sampled * weight) / weight;  // the blender's weighted sum of one
          const std::string at = std::string(names[i]) + " at " + std::to_string(t) +  " mode " + std::to_string(mode);
          EXPECT_TRUE(same(bones[i]->localPosition(), position)) << at;
          EXPECT_TRUE(same(bones[i]->localEulerAngles(), sampled)) << at;
          EXPECT_TRUE(same(bones[i]->localRotation(), Quat::euler(sampled))) << at;
        }
      }
    }
}

// A clip playing alone poses a bone only when something reads or sets it.
// Two rigs play the same script of plays, fades, sets and pauses; one is read
// every frame, the other now and then and in part (a bone below the animated
// ones, one local value). At every check both read the same, bit for bit.
TEST_F(AnimRig, BonesReadNowAndThenReadAsIfPosedEveryFrame) {
  struct Rig {
    GameObject* hero;
    Transform* bones[3];  // Body, Body/Arm, and Hand below Arm, which no clip animates
    Animation* player;
  };
  auto makeRig = [&](const char* name) {
    Rig r;
    r.hero = world.createObject(name);
    r.bones[0] = &world.createObject("Body", &r.hero->transform())->transform();
    r.bones[1] = &world.createObject("Arm", r.bones[0])->transform();
    r.bones[2] = &world.createObject("Hand", r.bones[1])->transform();
    // The offset makes the hand's world position depend on the arm's rotation. At the arm's own
    // origin, a missed turn of the arm would go unnoticed there.
    r.bones[2]->setLocalPosition({0, -1, 0});
    r.player = r.hero->addComponent<Animation>();
    for (const char* clip : {"walk", "jump"}) r.player->addClip(library.clip(clip));
    r.player->playAutomatically = false;
    return r;
  };
  Rig everyFrame = makeRig("Every"), nowAndThen = makeRig("Sometimes");
  auto same = [](const auto& a, const auto& e) { return std::memcmp(&a, &e, sizeof(a)) == 0; };
  auto expectSame = [&](int frame) {
    for (int i = 0; i < 3; ++i) {
      const Transform &a = *everyFrame.bones[i], &b = *nowAndThen.bones[i];
      SCOPED_TRACE("frame " + std::to_string(frame) + ", bone " + std::to_string(i));
      EXPECT_TRUE(same(b.localPosition(), a.localPosition()));
      EXPECT_TRUE(same(b.localEulerAngles(), a.localEulerAngles()));
      EXPECT_TRUE(same(b.localRotation(), a.localRotation()));
      EXPECT_TRUE(same(b.position(), a.position()));
      EXPECT_TRUE(same(b.rotation(), a.rotation()));
    }
  };
  // Added to both hands while the second rig's bones are unread: from then
  // on it hears of every frame's move in both.
  struct CountingWatcher final : TransformWatcher {
    int told = 0;
    void transformChanged() override { ++told; }
  } watchers[2];
  enum Read { kNothing, kHandOnly, kArmRotationOnly, kAll, kSetBodyThenAll };
  struct Frame {
    int at;
    std::function<void(Rig&)> act;
    Read read;
  };
  // Must stay sorted by frame: the loop looks only at the next entry, so one out of order would
  // hold up those after it. The fade from frame 20 lasts 8 frames, so the read at 24 falls in its
  // middle and the one at 30 after it.
  const std::vector<Frame> script = {
      {0, [](Rig& r) { r.player->play("walk"); }, kNothing},
      {5, nullptr, kHandOnly},
      {9, nullptr, kAll},
      {10, [](Rig& r) { r.player->play("jump"); }, kNothing},  // the arm turns only in this one
      {14, [](Rig& r) { r.player->play("walk"); }, kNothing},  // walk leaves the arm as jump left it
      {18, nullptr, kAll},
      {20, [](Rig& r) { r.player->crossFade("jump", 0.125f); }, kNothing},
      {24, nullptr, kArmRotationOnly},
      {30, nullptr, kAll},
      {31, [](Rig& r) { r.player->play("walk"); }, kNothing},
      {33, [&](Rig& r) { r.bones[2]->addWatcher(watchers[&r == &everyFrame ? 0 : 1]); }, kNothing},
      {35, nullptr, kSetBodyThenAll},
      {38, [](Rig& r) { r.player->setEnabled(false); }, kNothing},
      {42, [this](Rig& r) { r.player->addClip(library.clip("hold")); }, kAll},
      {43, [](Rig& r) {
         r.player->setEnabled(true);
         r.player->play("hold");
       }, kNothing},
      {47, [](Rig& r) { r.hero->setActive(false); }, kAll},
  };
  size_t next = 0;
  for (int frame = 0; frame < 50; ++frame) {
    Read read = kNothing;
    if (next < script.size() && script[next].at == frame) {
      if (script[next].act) {
        script[next].act(everyFrame);
        script[next].act(nowAndThen);
      }
      read = script[next].read;
      ++next;
    }
    for (CountingWatcher& w : watchers) w.told = 0;
    world.frame(kStep);
    // Compares only whether each watcher was told, not how often. It comes before this frame's
    // reads, so the bones of the second rig are still unread when they must already have announced
    // their move.
    EXPECT_EQ(watchers[1].told > 0, watchers[0].told > 0) << frame;
    // These reads make the first rig the reference: its local and world values are settled in each
    // frame, so no pose is left pending.
    for (Transform* bone : everyFrame.bones) {
      (void)bone->localPosition();
      (void)bone->position();
    }
    // A part read settles some bones and leaves the rest for later frames.
    if (read == kHandOnly) {
      EXPECT_TRUE(same(nowAndThen.bones[2]->position(), everyFrame.bones[2]->position())) << frame;
    }
    if (read == kArmRotationOnly) {
      EXPECT_TRUE(same(nowAndThen.bones[1]->localRotation(), everyFrame.bones[1]->localRotation())) << frame;
    }
    // Sets the same value on both rigs. On the second, a pose that is still pending must not be
    // written over it when the bone is next read.
    if (read == kSetBodyThenAll)  // while unread: the set must outlast the pose still to be written
      for (Rig* r : {&everyFrame, &nowAndThen}) r->bones[0]->setLocalPosition({0, 7, 0});
    if (read == kAll || read == kSetBodyThenAll) expectSame(frame);
  }
  expectSame(50);
  // The watchers are locals of this test, while the bones live in the fixture's world and outlast
  // them, so they are taken off before they go out of scope.
  everyFrame.bones[2]->removeWatcher(watchers[0]);
  nowAndThen.bones[2]->removeWatcher(watchers[1]);
}

// --------------------------------------------------------------- animator

class AnimAnimator : public AnimRig {
 protected:
  // The base setup comes first, since it makes the hero and loads the controller used here.
  void SetUp() override {
    AnimRig::SetUp();
    animator = hero->addComponent<Animator>();
    animator->setController(library.controller("runner"));
  }
  Animator* animator = nullptr;
};

TEST_F(AnimAnimator, TransitionIsNamedAndLastsItsDuration) {
  animator->setBool("slide", true);
  // This one frame moves walk to 1/64 s and starts the transition, whose 16 frames count from
  // here. That is why walk stands at 9/64 s after 8 more.
  world.frame(kStep);
  EXPECT_TRUE(animator->isInTransition());
  EXPECT_EQ(animator->currentTransitionName(), "Base.Run -> Base.Slide");
  EXPECT_TRUE(animator->isTransition("Base.Run -> Base.Slide"));
  EXPECT_EQ(animator->currentStateName(), "Run");
  EXPECT_EQ(animator->nextStateName(), "Slide");
  run(0.125);
  // Half-way: half of walk at 9/64 s and half of hold at 0.125 s.
  expectVec(bodyPos(), {0.5f * 10 * 9 / 64, 0, 0.5f});
  // Frame 15 of the transition's 16, so it is still under way; the single frame after it completes
  // it.
  run(0.109375);
  EXPECT_TRUE(animator->isInTransition());
  world.frame(kStep);
  EXPECT_FALSE(animator->isInTransition());
  EXPECT_EQ(animator->currentTransitionName(), "");
  EXPECT_EQ(animator->currentStateFullName(), "Base.Slide");
  EXPECT_TRUE(animator->isInState("Base.Slide"));
  EXPECT_TRUE(animator->isInState("Slide"));
  run(0.5);
  expectVec(bodyPos(), {0, 0, 4});

  animator->setBool("slide", false);
  world.frame(kStep);
  EXPECT_TRUE(animator->isTransition("Base.Slide -> Base.Run"));
}

TEST_F(AnimAnimator, ConditionsGateTransitions) {
  animator->setBool("jump", false);
  run(1.0);
  EXPECT_FALSE(animator->isInTransition());
  EXPECT_EQ(animator->currentStateName(), "Run");
  EXPECT_TRUE(animator->getBool("tired") == false);
  animator->setBool("jump", true);
  EXPECT_TRUE(animator->getBool("jump"));
  world.frame(kStep);
  EXPECT_EQ(animator->currentTransitionName(), "Base.Run -> Base.Jump");
}

TEST_F(AnimAnimator, ExitTimeWaitsForTheNormalizedTime) {
  animator->setBool("jump", true);
  world.frame(kStep);
  run(0.125);
  ASSERT_EQ(animator->currentStateName(), "Jump");
  animator->setBool("jump", false);
  // 0.125 s of the 0.5 s jump ran during the transition; the exit is at 0.375 s.
  run(0.234375);
  EXPECT_FALSE(animator->isInTransition());
  run(0.03125);
  EXPECT_TRUE(animator->isTransition("Base.Jump -> Base.Run"));
}

TEST_F(AnimAnimator, ExitTimeOnALoopWaitsForTheNextPass) {
  run(0.75);  // past the half of the first loop
  animator->setBool("tired", true);
  // The exit time 0.5 comes round once in each pass of a loop. It was already behind when the
  // condition became true, so a mere test for 0.5 or more would have fired at once; the next
  // chance is at 1.5.
  run(0.6875);  // normalized 1.4375
  EXPECT_FALSE(animator->isInTransition());
  run(0.0625);
  EXPECT_TRUE(animator->isTransition("Base.Run -> Base.Idle"));
}

TEST_F(AnimAnimator, AnyStateTransitionFiresOnceAndNotIntoItself) {
  run(0.25);
  animator->setBool("dead", true);
  world.frame(kStep);
  // A duration of 0 switches state within the frame, so no transition is ever seen running.
  EXPECT_EQ(animator->currentStateName(), "Dead");
  EXPECT_FALSE(animator->isInTransition());
  run(0.25);
  // The condition stays true throughout, so a transition from Dead into itself would restart the
  // state each frame and keep this near 0. Instead 0.25 s of the 0.5 s clip have run.
  EXPECT_NEAR(animator->normalizedTime(), 0.5f, 1e-5f);
}

TEST_F(AnimAnimator, UnknownParametersAreLoggedOnceAndIgnored) {
  animator->setBool("jmup", true);
  animator->setBool("jmup", true);
  EXPECT_FALSE(animator->getBool("jmup"));
  // Neither the second set nor the read of the unknown name adds another line.
  EXPECT_EQ(logLinesContaining("\"jmup\""), 1);
  world.frame(kStep);
  EXPECT_FALSE(animator->isInTransition());
}

TEST(AnimController, ParseErrorsNameThePath) {
  AnimationLibrary lib;
  // The clips have to be known first, or the valid states in the shared start of the cases would
  // already fail on their clip names.
  lib.loadClipsText(kClips, "animations/test.json");
  // Left open on purpose: each case adds its own transitions and the closing braces, so the
  // transition is the only thing wrong in it.
  const std::string head = R"({"controllers": {"p": {"entry": "Run", "parameters": {"slide": false},
      "states": {"Run": {"clip": "walk"}, "Slide": {"clip": "hold"}}, )";
  struct Case { std::string json; const char* message; };
  const Case cases[] = {
      {head + R"("transitions": [{"from": "Run", "to": "Slid", "conditions": {"slide": true}}]}}})",
       "animators/p.json: /controllers/p/transitions/0/to: unknown state \"Slid\" (known: Run, Slide)"},
      {head + R"("transitions": [{"from": "Run", "to": "Slide", "conditions": {"sldie": true}}]}}})",
       "animators/p.json: /controllers/p/transitions/0/conditions/sldie: unknown parameter \"sldie\""},
      {head + R"("transitions": [{"from": "Run", "to": "Slide", "conditions": {"slide": 1}}]}}})",
       "animators/p.json: /controllers/p/transitions/0/conditions/slide: expected true or false"},
      {head + R"("transitions": [{"from": "Run", "to": "Slide"}]}}})",
       "animators/p.json: /controllers/p/transitions/0: a transition needs \"conditions\", an \"exitTime\" or both"},
      {head + R"("transitions": [{"from": "Run", "to": "Any State", "exitTime": 1}]}}})",
       "animators/p.json: /controllers/p/transitions/0/to: unknown state \"Any State\""},
      {head + R"("transitions": [{"from": "Run", "to": "Slide", "exitTime": 1, "duration": -1}]}}})",
       "animators/p.json: /controllers/p/transitions/0/duration: the duration must be 0 or more"},
      {R"({"controllers": {"p": {"entry": "Run", "states": {"Run": {"clip": "wlak"}}}}})",
       "animators/p.json: /controllers/p/states/Run/clip: unknown clip \"wlak\""},
      {R"({"controllers": {"p": {"entry": "Jog", "states": {"Run": {"clip": "walk"}}}}})",
       "animators/p.json: /controllers/p/entry: unknown state \"Jog\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error = contentErrorOf([&] { lib.loadControllersText(c.json, "animators/p.json"); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A text that fails leaves no controller behind, even when its error lies in the last part that
  // is read.
  EXPECT_TRUE(lib.controllerNames().empty());
}

}  // namespace
}  // namespace gm
