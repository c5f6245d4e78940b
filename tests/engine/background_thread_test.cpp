// A start-up worker marks itself as batch work: that thread alone, never the
// main thread it is meant to yield to.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "platform/native/background_thread.h"

namespace gm {
namespace {

TEST(BackgroundThread, OnlyTheCallingThreadBecomesBatchWork) {
  const int mainBefore = sched_getscheduler(0);
  int worker = -1;
  std::thread t([&] {
    markAsBackgroundWork();
    worker = sched_getscheduler(0);
  });
  t.join();
  EXPECT_EQ(worker, SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), mainBefore) << "the main thread must keep its own policy";
}

}  // namespace
}  // namespace gm
