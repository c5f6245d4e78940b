// The ad manager's class-level events: multicast, removal by the same
// object and method, and subscriptions from other threads during raises.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "game/ads/ad_event.h"

namespace gm {
namespace {

struct Counter {
  std::atomic<int> calls{0};
  void hit() { ++calls; }
  void other() { calls += 100; }
};

TEST(AdEvents, RaiseCallsEachHandlerAndRemovalTakesTheSameObjectAndMethod) {
  AdEvent event;
  event.raise();  // nobody listens: nothing happens
  Counter a, b;
  event.add(AdEvent::bind<&Counter::hit>(&a));
  event.add(AdEvent::bind<&Counter::hit>(&a));
  event.add(AdEvent::bind<&Counter::hit>(&b));
  event.raise();
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 1);
  event.remove(AdEvent::bind<&Counter::other>(&a));  // not added: nothing removed
  event.remove(AdEvent::bind<&Counter::hit>(&a));    // one of the two
  event.raise();
  EXPECT_EQ(a.calls, 3);
  EXPECT_EQ(event.count(), 2u);
}

TEST(AdEvents, HandlersAddedAndRemovedFromOtherThreadsAreNeverLost) {
  AdEvent event;
  Counter steady;
  event.add(AdEvent::bind<&Counter::hit>(&steady));
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<Counter> churn(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go) {}
      for (int i = 0; i < kRounds; ++i) {
        event.add(AdEvent::bind<&Counter::hit>(&churn[size_t(t)]));
        event.remove(AdEvent::bind<&Counter::hit>(&churn[size_t(t)]));
      }
    });
  go = true;
  int raises = 0;
  for (int i = 0; i < 20000; ++i, ++raises) event.raise();
  for (auto& th : threads) th.join();
  EXPECT_EQ(steady.calls, raises);  // present throughout, called at every raise
  EXPECT_EQ(event.count(), 1u);     // every add met its remove
}

}  // namespace
}  // namespace gm
