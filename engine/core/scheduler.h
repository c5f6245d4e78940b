// Delayed calls and coroutine tasks, each owned by a component. Records live
// until their owner stops them or they finish; a resume pass visits each
// record at most once, so a task that waits again inside a pass waits for the
// next one. Steady state allocates nothing: records are reused in place.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/task.h"

namespace gm {

class World;

class Scheduler {
 public:
  explicit Scheduler(World& world) : world_(world) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void start(Component& owner, Task task);
  void stopTasksOf(const Component* owner);
  void invoke(Component& owner, std::function<void()> fn, double delay, double repeatEvery);
  void cancelInvokesOf(const Component* owner);
  bool isInvoking(const Component* owner) const;
  size_t runningTasks() const;

  // Resume passes, called by the world's frame loop.
  void resumeFixedStep();
  void resumeFrame();  // delayed calls, then NextFrame and Seconds waits
  void resumeEndOfFrame();

  // Counters the waits are measured against.
  int64_t stepCounter() const { return steps_; }
  void countStep() { ++steps_; }
  void beginWait(TaskRecord& r, TaskWait kind, float delay);

 private:
  struct Invocation {
    Component* owner;
    std::shared_ptr<const std::function<void()>> fn;  // shared: running one copies no closure
    double due;
    double every;  // < 0: once
    bool dead;
  };
  void resumeWhere(TaskWait kind);
  void resumeRecord(TaskRecord& r);
  void compact();

  World& world_;
  std::vector<std::unique_ptr<TaskRecord>> records_;
  std::vector<std::unique_ptr<TaskRecord>> spareRecords_;
  std::vector<Invocation> invokes_;
  int64_t steps_ = 0;
  bool inEndOfFrame_ = false;
  bool anyDead_ = false;  // a record was ended since the last compact()
  int passDepth_ = 0;
  // Records waiting, by kind (TaskWait): a pass with none to wake is skipped.
  int waiting_[5] = {};
};

}  // namespace gm
