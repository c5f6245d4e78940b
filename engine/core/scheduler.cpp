/*
 * Runs coroutine tasks and delayed calls on behalf of components. A task runs inside start until
 * its first wait; await_suspend then hands its record to beginWait, which notes when the wait
 * began, and a later fixed-step, frame or end-of-frame pass resumes it once due. Ended or stopped
 * tasks are only marked dead, and compact destroys them when no pass is walking the records.
 * Delayed calls sit in their own list, which resumeFrame serves before the waiting tasks.
 */
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace gm {

void WaitAwaiter::await_suspend(Task::Handle h) noexcept {
  TaskRecord* r = h.promise().record;
  if (!r) return;  // a task never started by a component stays suspended
  // The handle that waits becomes current, so the next resume continues there rather than at root.
  r->current = h;
  r->owner->world().scheduler().beginWait(*r, kind, delay);
}

Scheduler::~Scheduler() {
  for (auto& r : records_)
    if (r->root) r->root.destroy();
}

void Scheduler::beginWait(TaskRecord& r, TaskWait kind, float delay) {
  if (r.wait != TaskWait::None) --waiting_[size_t(r.wait)];
  r.wait = kind;
  ++waiting_[size_t(kind)];
  const Time& t = world_.time();
  switch (kind) {
    case TaskWait::FixedStep:
      r.waitSerial = steps_;
      break;
    case TaskWait::EndOfFrame:
      // A wait begun during the end-of-frame pass belongs to the next frame.
      r.waitSerial = int64_t(t.frameCount()) * 2 + (inEndOfFrame_ ? 1 : 0);
      break;
    default:
      r.waitSerial = t.frameCount();
      break;
  }
  r.wakeTime = t.timeAsDouble() + delay;
}

void Scheduler::start(Component& owner, Task task) {
  if (!task.valid()) return;
  // Only the object's active state counts: a disabled component on an active object can still
  // start tasks.
  if (!owner.gameObject().activeInHierarchy()) {
    Log::warning("task not started: " + owner.gameObject().path() + " (" + std::string(owner.typeName()) +
                 ") is inactive");
    return;
  }
  std::unique_ptr<TaskRecord> rec;
  if (spareRecords_.empty()) {
    rec = std::make_unique<TaskRecord>();
  } else {
    rec = std::move(spareRecords_.back());
    spareRecords_.pop_back();
    *rec = TaskRecord{};
  }
  rec->owner = &owner;
  rec->root = task.release();
  // Must be set before the first resume, since await_suspend reaches the scheduler through it.
  rec->root.promise().record = rec.get();
  rec->current = rec->root;
  TaskRecord& r = *rec;
  records_.push_back(std::move(rec));
  resumeRecord(r);
  if (passDepth_ == 0) compact();  // one that ended at once: no pass may come to clear it
}

void Scheduler::resumeRecord(TaskRecord& r) {
  // The wait is cleared before resuming because the task may begin its next one inside resume();
  // clearing afterwards would erase that.
  if (r.wait != TaskWait::None) --waiting_[size_t(r.wait)];
  r.wait = TaskWait::None;
  r.running = true;
  bool ok = world_.guarded(*r.owner, "task", [&] { r.current.resume(); });
  r.running = false;
  if (!ok || r.root.done()) {
    r.dead = true;
    anyDead_ = true;
  }
}

void Scheduler::stopTasksOf(const Component* owner) {
  for (auto& r : records_)
    if (r->owner == owner) {
      r->dead = true;
      anyDead_ = true;
    }
  if (passDepth_ == 0) compact();
}

void Scheduler::invoke(Component& owner, std::function<void()> fn, double delay, double every) {
  invokes_.push_back({&owner, std::make_shared<const std::function<void()>>(std::move(fn)), world_.time().timeAsDouble() + (delay > 0 ? delay : 0), every, false});
}

void Scheduler::cancelInvokesOf(const Component* owner) {
  // Marked, not erased: a callback may cancel while resumeFrame is walking this list by index.
  for (auto& i : invokes_)
    if (i.owner == owner) i.dead = true;
}

bool Scheduler::isInvoking(const Component* owner) const {
  return std::any_of(invokes_.begin(), invokes_.end(), [&](auto& i) { return !i.dead && i.owner == owner; });
}

size_t Scheduler::runningTasks() const {
  return size_t(std::count_if(records_.begin(), records_.end(), [](auto& r) { return !r->dead; }));
}

void Scheduler::resumeWhere(TaskWait kind) {
  if (waiting_[size_t(kind)] == 0) return;
  // While this is above zero, start and stopTasksOf leave compacting alone, so index i keeps
  // pointing at the same record.
  ++passDepth_;
  const Time& t = world_.time();
  const size_t n = records_.size();  // tasks started in this pass wait for the next
  for (size_t i = 0; i < n; ++i) {
    TaskRecord& r = *records_[i];
    if (r.dead || r.running || r.wait != kind) continue;
    bool due = false;
    switch (kind) {
      case TaskWait::FixedStep: due = r.waitSerial < steps_; break;
      case TaskWait::NextFrame: due = r.waitSerial < t.frameCount(); break;
      // A wait of 0 seconds still lasts until the next frame. The small margin absorbs rounding: a
      // wake time of 2.5 is met at 2.4999995.
      case TaskWait::Seconds: due = r.waitSerial < t.frameCount() && t.timeAsDouble() >= r.wakeTime - 1e-6; break;
      // In frame 10 the pass accepts serials below 21: a wait begun before it has 20 and resumes,
      // one begun during it has 21 and resumes in frame 11, where the limit is 23.
      case TaskWait::EndOfFrame: due = r.waitSerial < int64_t(t.frameCount()) * 2 + 1; break;
      case TaskWait::None: break;
    }
    if (due) resumeRecord(r);
  }
  --passDepth_;
  if (passDepth_ == 0) compact();
}

void Scheduler::compact() {
  // Most passes end no task: nothing to look for.
  if (!anyDead_) return;
  anyDead_ = false;
  // Finished records are kept for the next tasks, in place of allocating.
  size_t kept = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    std::unique_ptr<TaskRecord>& r = records_[i];
    if (!r->dead || r->running) {
      if (r->dead) anyDead_ = true;  // still running: removed by a later pass
      if (kept != i) records_[kept] = std::move(r);
      ++kept;
      continue;
    }
    if (r->root) r->root.destroy();
    r->root = {};
    // A task stopped while waiting is still counted; without this its kind would never read zero
    // and passes would scan for nothing.
    if (r->wait != TaskWait::None) --waiting_[size_t(r->wait)];
    r->wait = TaskWait::None;
    spareRecords_.push_back(std::move(r));
  }
  records_.resize(kept);
}

void Scheduler::resumeFixedStep() { resumeWhere(TaskWait::FixedStep); }

void Scheduler::resumeFrame() {
  const double now = world_.time().timeAsDouble();
  const size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].dead || now + 1e-6 < invokes_[i].due) continue;
    Component* owner = invokes_[i].owner;
    // A negative interval means a single call. A repeating one runs at most once per frame and
    // catches up later: due at 1.0 every 0.1, at time 1.35 it runs once and is next due at 1.1.
    if (invokes_[i].every < 0) invokes_[i].dead = true;
    else invokes_[i].due += invokes_[i].every;
    // Hold the closure: the call may add invocations and move the vector.
    auto fn = invokes_[i].fn;
    world_.guarded(*owner, "invoke", *fn);
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& i) { return i.dead; }), invokes_.end());
  resumeWhere(TaskWait::NextFrame);
  resumeWhere(TaskWait::Seconds);
}

void Scheduler::resumeEndOfFrame() {
  inEndOfFrame_ = true;
  resumeWhere(TaskWait::EndOfFrame);
  inEndOfFrame_ = false;
}

}  // namespace gm
