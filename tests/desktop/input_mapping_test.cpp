// Desktop devices as phone input: key names, mouse positions on high-DPI
// windows, a quick click seen as a one-frame tap, tilt from keys and sticks,
// focus as the application pause, and the frame pacer's grid.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "platform/desktop/frame_pacer.h"
#include "platform/desktop/input_mapping.h"
#include "platform/desktop/window_focus.h"

namespace gm {
namespace {

TEST(DesktopInput, KeyNamesMatchTheInputNaming) {
  struct Case {
    SDL_Keycode key;
    const char* name;
  };
  const Case cases[] = {
      {SDLK_a, "a"},          {SDLK_z, "z"},         {SDLK_0, "0"},         {SDLK_9, "9"},
      {SDLK_LEFT, "left"},    {SDLK_RIGHT, "right"}, {SDLK_UP, "up"},       {SDLK_DOWN, "down"},
      {SDLK_SPACE, "space"},  {SDLK_ESCAPE, "escape"}, {SDLK_AC_BACK, "escape"}, {SDLK_RETURN, "return"},
      {SDLK_BACKSPACE, "backspace"}, {SDLK_F11, "f11"}, {SDLK_COMMA, "comma"}, {SDLK_PERIOD, "period"},
      {SDLK_LSHIFT, "left shift"},  {SDLK_CAPSLOCK, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(inputKeyName(c.key), c.name) << SDL_GetKeyName(c.key);
}

TEST(DesktopInput, MousePositionsBecomeDrawablePixelsFromTheBottomLeft) {
  // 1:1: the top-left point is the top row, the bottom-right the bottom row.
  Vec2 topLeft = windowToPixels(0, 0, 540, 960, 540, 960);
  EXPECT_FLOAT_EQ(topLeft.x, 0.5f);
  EXPECT_FLOAT_EQ(topLeft.y, 959.5f);
  Vec2 bottomRight = windowToPixels(539, 959, 540, 960, 540, 960);
  EXPECT_FLOAT_EQ(bottomRight.x, 539.5f);
  EXPECT_FLOAT_EQ(bottomRight.y, 0.5f);
  // A high-DPI window has twice the pixels of its points.
  Vec2 hi = windowToPixels(270, 240, 540, 960, 1080, 1920);
  EXPECT_FLOAT_EQ(hi.x, 541);
  EXPECT_FLOAT_EQ(hi.y, 1439);
}

TEST(DesktopInput, AQuickClickIsHeldForOneFrameLikeATap) {
  Input in;
  PendingInput pending;
  pending.pointerDown({10, 20});
  pending.pointerMove({12, 20});
  pending.pointerUp({14, 20});
  pending.keyDown("space");
  in.beginFrame();
  pending.feed(in);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerHeld());
  EXPECT_FALSE(in.pointerWentUp());
  EXPECT_EQ(in.pointerPosition(), (Vec2{12, 20}));
  EXPECT_FALSE(in.key("space"));  // behind the release, in order
  in.beginFrame();
  pending.feed(in);
  EXPECT_FALSE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerWentUp());
  EXPECT_EQ(in.pointerPosition(), (Vec2{14, 20}));
  EXPECT_TRUE(in.keyWentDown("space"));
  EXPECT_TRUE(pending.empty());
  // A drag over several frames goes through as it comes.
  pending.pointerDown({0, 0});
  in.beginFrame();
  pending.feed(in);
  pending.pointerMove({50, 0});
  pending.pointerMove({100, 0});  // only the last position between frames
  pending.pointerUp({100, 0});
  in.beginFrame();
  pending.feed(in);
  EXPECT_TRUE(in.pointerWentUp());
  EXPECT_EQ(in.pointerPosition(), (Vec2{100, 0}));
}

TEST(DesktopInput, TiltEasesTowardsKeysOrStickAndStaysOutOfTheWayUntilUsed) {
  TiltControl tilt;
  tilt.update(1);
  EXPECT_FALSE(tilt.active());
  tilt.setStick(0.1f);  // inside the dead zone: not a use
  EXPECT_FALSE(tilt.active());

  tilt.setKeys(false, true);
  tilt.update(TiltControl::kEaseSeconds);
  EXPECT_TRUE(tilt.active());
  EXPECT_GT(tilt.x(), 0.25f);  // about 63% of the way
  EXPECT_LT(tilt.x(), 0.40f);
  for (int i = 0; i < 60; ++i) tilt.update(1.0 / 60);
  EXPECT_NEAR(tilt.x(), TiltControl::kKeyTilt, 1e-3);
  Vec3 g = tilt.acceleration();
  EXPECT_NEAR(g.x * g.x + g.y * g.y + g.z * g.z, 1, 1e-5);  // still one g
  EXPECT_LT(g.z, 0);

  tilt.setKeys(true, true);  // both: level
  for (int i = 0; i < 120; ++i) tilt.update(1.0 / 60);
  EXPECT_NEAR(tilt.x(), 0, 1e-3);
  tilt.setKeys(false, false);
  tilt.setStick(-1);
  for (int i = 0; i < 120; ++i) tilt.update(1.0 / 60);
  EXPECT_NEAR(tilt.x(), -1, 1e-3);
  EXPECT_NEAR(tilt.acceleration().z, 0, 2e-2);
}

TEST(DesktopInput, LosingFocusOrMinimisingPausesOnceAndComingBackResumes) {
  WindowFocus f;
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), std::nullopt);  // already in front
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), std::optional<bool>(true));
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_MINIMIZED), std::nullopt);  // still away: no second pause
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), std::nullopt);  // focused but still minimised
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_RESTORED), std::optional<bool>(false));
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_MOVED), std::nullopt);
  EXPECT_EQ(f.onWindowEvent(SDL_WINDOWEVENT_MINIMIZED), std::optional<bool>(true));
  EXPECT_TRUE(f.background());
}

TEST(FramePacer, DeadlinesFollowASteadyGridAndRestartAfterAStall) {
  FramePacer p;
  const double period = 1.0 / 50;
  EXPECT_NEAR(p.nextDeadline(10.0, 50), 10.0 + period, 1e-12);
  // A quick frame waits for the grid, not for a full period from now.
  EXPECT_NEAR(p.nextDeadline(10.0 + period + 0.005, 50), 10.0 + 2 * period, 1e-12);
  // Slightly late: go at once, stay on the grid.
  EXPECT_NEAR(p.nextDeadline(10.0 + 3.2 * period, 50), 10.0 + 3.2 * period, 1e-12);
  // A stall of more than a period starts a new grid instead of a burst of frames.
  EXPECT_NEAR(p.nextDeadline(11.0, 50), 11.0 + period, 1e-12);
  EXPECT_DOUBLE_EQ(p.nextDeadline(12.0, -1), 12.0);  // no target: no wait
  EXPECT_NEAR(p.nextDeadline(12.0, 30), 12.0 + 1.0 / 30, 1e-12);
}

}  // namespace
}  // namespace gm
