// Coroutine tasks and delayed calls: the phase each wait resumes in, and
// tasks dying with their owner.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/world.h"

namespace gm {
namespace {

// Records what happens during a frame as a list of words and compares their order. Probe writes
// one from each of its callbacks and the tasks write their own through trace(), so a frame reads
// like fixed, update, task-frame, late. The fixture points gTrace at its own list for the length
// of a test. Time moves only by the lengths passed to world.frame(), so results do not depend on a
// real clock.
std::vector<std::string>* gTrace = nullptr;
// Does nothing without a list: the world is a member of the fixture and is destroyed after
// TearDown() has cleared the pointer.
void trace(const std::string& s) {
  if (gTrace) gTrace->push_back(s);
}

class Probe : public Component {
  GM_COMPONENT(Probe)
 public:
  void fixedUpdate() override { trace("fixed"); }
  void update() override { trace("update"); }
  void lateUpdate() override { trace("late"); }
};

struct TaskTest : ::testing::Test {
  std::vector<std::string> t;
  World world;
  Probe* probe = nullptr;
  void SetUp() override {
    gTrace = &t;
    Log::clear();
    Log::setEcho(false);
    probe = world.createObject("P")->addComponent<Probe>();
    // Also leaves 1/60 s not yet used up by a fixed step. Another frame of that length brings it
    // to 0.033 s, which is why the first frame of a test contains a step.
    world.frame(1.0 / 60);  // started
    t.clear();
  }
  void TearDown() override {
    gTrace = nullptr;
    Log::setEcho(true);
  }
};

Task waitsFrames(int n) {
  for (int i = 0; i < n; ++i) {
    co_await nextFrame();
    trace("task-frame");
  }
}

TEST_F(TaskTest, RunsAtOnceUntilTheFirstWaitThenAfterUpdate) {
  probe->startTask([]() -> Task {
    trace("task-begin");
    co_await nextFrame();
    trace("task-frame");
  }());
  EXPECT_EQ(t, std::vector<std::string>{"task-begin"});
  t.clear();
  world.frame(1.0 / 60);
  // First step of this frame pattern: a step, then Update, then the task, then LateUpdate.
  EXPECT_EQ(t, (std::vector<std::string>{"fixed", "update", "task-frame", "late"}));
}

// A resume pass is skipped while no task waits for it; tasks stopped while
// waiting, ended at once, or started again in their places must leave the
// kinds still waited for counted, or their tasks would never wake.
TEST_F(TaskTest, EveryKindOfWaitWakesAfterOthersWereStoppedEndedOrReplaced) {
  // The lambda has no captures; what the task needs comes as parameters, which are copied into the
  // coroutine and outlive the call.
  auto waitOnce = [](WaitAwaiter w, const char* name) -> Task {
    co_await w;
    trace(name);
  };
  GameObject* other = world.createObject("Other");
  Probe* otherProbe = other->addComponent<Probe>();
  world.frame(1.0 / 60);
  for (int round = 0; round < 2; ++round) {
    // Waits that will never be woken: their owner goes first.
    otherProbe->startTask(waitOnce(endOfFrame(), "never"));
    otherProbe->startTask(waitOnce(nextFixedStep(), "never"));
    otherProbe->startTask([]() -> Task { co_return; }());  // ends at once
    // Stops the two waiting tasks at once, before the probe's tasks of the same kinds are started.
    other->setActive(false);
    probe->startTask(waitOnce(endOfFrame(), "end-of-frame"));
    probe->startTask(waitOnce(nextFixedStep(), "step"));
    probe->startTask(waitOnce(nextFrame(), "frame"));
    probe->startTask(waitOnce(seconds(0.01f), "seconds"));
    t.clear();
    world.frame(0.02);
    world.frame(0.02);
    std::vector<std::string> woke;
    for (const std::string& s : t)
      if (s != "fixed" && s != "update" && s != "late") woke.push_back(s);
    // The order is that of the frame, not of starting: the end-of-frame task was started first and
    // wakes last.
    EXPECT_EQ(woke, (std::vector<std::string>{"step", "frame", "seconds", "end-of-frame"})) << "round " << round;
    other->setActive(true);
  }
  EXPECT_EQ(world.scheduler().runningTasks(), 0u);
}

TEST_F(TaskTest, FixedStepWaitResumesAfterEachStep) {
  probe->startTask([]() -> Task {
    for (int i = 0; i < 3; ++i) {
      co_await nextFixedStep();
      trace("task-step");
    }
  }());
  world.frame(0.035);  // two steps in one frame (0.0167 was carried)
  // The task asks for three steps and the frame has two, so it is still waiting at the end.
  EXPECT_EQ(t, (std::vector<std::string>{"fixed", "task-step", "fixed", "task-step", "update", "late"}));
}

TEST_F(TaskTest, SecondsCountGameTime) {
  float resumedAt = -1;
  // The world and the result are parameters, not captures: the lambda is a temporary and is gone
  // by the time the task resumes, and captures would go with it.
  probe->startTask([](World& w, float& at) -> Task {
    co_await seconds(0.5f);
    at = w.time().time();
  }(world, resumedAt));
  float begun = world.time().time();
  // 29 frames are 0.483 s, just short of the wait; the next one reaches 0.5 s.
  for (int i = 0; i < 29; ++i) world.frame(1.0 / 60);
  EXPECT_LT(resumedAt, 0);
  world.frame(1.0 / 60);
  EXPECT_NEAR(resumedAt - begun, 0.5f, 1e-4);
  // Paused game time holds a timed wait.
  resumedAt = -1;
  probe->startTask([](World& w, float& at) -> Task {
    co_await seconds(0.1f);
    at = w.time().time();
  }(world, resumedAt));
  world.time().setTimeScale(0);
  for (int i = 0; i < 60; ++i) world.frame(1.0 / 60);
  EXPECT_LT(resumedAt, 0);
}

TEST_F(TaskTest, EndOfFrameResumesAfterTheRenderHookInTheSameFrame) {
  world.setRenderHook([] { trace("render"); });
  probe->startTask([]() -> Task {
    co_await endOfFrame();
    trace("eof-1");
    co_await endOfFrame();
    trace("eof-2");
  }());
  world.frame(1.0 / 60);
  EXPECT_EQ(t, (std::vector<std::string>{"fixed", "update", "late", "render", "eof-1"}));
  t.clear();
  // The second wait begins during the end-of-frame pass and must hold until the next frame's pass,
  // not be met by the one still running.
  world.frame(1.0 / 60);
  EXPECT_EQ(t.back(), "eof-2");
}

TEST_F(TaskTest, SubTasksRunToTheirEnd) {
  probe->startTask([]() -> Task {
    co_await waitsFrames(2);
    trace("after-sub");
  }());
  for (int i = 0; i < 3; ++i) world.frame(1.0 / 60);
  std::vector<std::string> tasks;
  for (auto& s : t)
    if (s.rfind("task", 0) == 0 || s == "after-sub") tasks.push_back(s);
  EXPECT_EQ(tasks, (std::vector<std::string>{"task-frame", "task-frame", "after-sub"}));
}

TEST_F(TaskTest, TasksDieWithTheirOwnerObject) {
  probe->startTask(waitsFrames(100));
  world.frame(1.0 / 60);
  EXPECT_EQ(world.scheduler().runningTasks(), 1u);
  probe->gameObject().setActive(false);
  // No frame is needed: deactivating ends the task immediately, and activating the object again
  // does not bring it back.
  EXPECT_EQ(world.scheduler().runningTasks(), 0u);
  t.clear();
  probe->gameObject().setActive(true);
  world.frame(1.0 / 60);
  EXPECT_EQ(std::count(t.begin(), t.end(), "task-frame"), 0);

  probe->startTask(waitsFrames(100));
  world.destroy(&probe->gameObject());
  // Destruction is queued, so here it takes a frame before the task is gone.
  world.frame(1.0 / 60);
  EXPECT_EQ(world.scheduler().runningTasks(), 0u);
}

TEST_F(TaskTest, ATaskMayDeactivateItsOwnObject) {
  probe->startTask([](GameObject& self) -> Task {
    co_await nextFrame();
    // The task is running while its owner is switched off. A coroutine must not be destroyed while
    // it executes, so it goes on to its next wait and ends there.
    self.setActive(false);
    trace("still-running-to-the-wait");
    co_await nextFrame();
    trace("never");
  }(probe->gameObject()));
  for (int i = 0; i < 3; ++i) world.frame(1.0 / 60);
  EXPECT_EQ(std::count(t.begin(), t.end(), "never"), 0);
  EXPECT_EQ(world.scheduler().runningTasks(), 0u);
}

TEST_F(TaskTest, ExceptionInATaskIsLoggedAndEndsOnlyThatTask) {
  probe->startTask([]() -> Task {
    co_await nextFrame();
    throw std::runtime_error("task failed");
  }());
  // Started after the failing task, and must still get its three wake-ups.
  probe->startTask(waitsFrames(3));
  for (int i = 0; i < 4; ++i) world.frame(1.0 / 60);
  EXPECT_TRUE(Log::contains("exception in P (Probe) during task: task failed"));
  EXPECT_EQ(std::count(t.begin(), t.end(), "task-frame"), 3);
}

TEST_F(TaskTest, InvokeAndInvokeRepeatingUseGameTime) {
  int once = 0, repeated = 0;
  probe->invoke([&] { ++once; }, 0.25f);
  // First after 0.1 s, then at intervals of 0.2 s.
  probe->invokeRepeating([&] { ++repeated; }, 0.1f, 0.2f);
  for (int i = 0; i < 60; ++i) world.frame(1.0 / 60);  // one second
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeated, 5);  // at 0.1, 0.3, 0.5, 0.7, 0.9
  EXPECT_TRUE(probe->isInvoking());
  probe->cancelInvokes();
  EXPECT_FALSE(probe->isInvoking());
  // Half a second more would have brought calls at 1.1 and 1.3 s had they not been cancelled.
  for (int i = 0; i < 30; ++i) world.frame(1.0 / 60);
  EXPECT_EQ(repeated, 5);
}

}  // namespace
}  // namespace gm
