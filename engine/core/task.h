// Coroutine tasks owned by a component. A task runs at once up to its first
// wait; the scheduler resumes it in the phase it waits for:
//   co_await nextFrame();      after Update of the next frame
//   co_await nextFixedStep();  after the next fixed step (and its contacts)
//   co_await seconds(s);       after Update, once s seconds of game time passed
//   co_await endOfFrame();     after rendering and the GUI passes of this frame
//   co_await otherTask();      runs a sub-task to its end
// A task stops when its owner's object is deactivated or destroyed.
#pragma once
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/core/coro.h"
#include "engine/core/frame_pool.h"

namespace gm {

class Component;
struct TaskRecord;

enum class TaskWait : uint8_t { None, NextFrame, FixedStep, Seconds, EndOfFrame };

class Task {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    coro::coroutine_handle<> await_suspend(Handle h) noexcept {
      auto next = h.promise().continuation;
      if (next) return next;
      return coro::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  struct promise_type {
    coro::coroutine_handle<> continuation;
    TaskRecord* record = nullptr;
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    // Rethrown to whoever resumed the task: the scheduler catches and logs it.
    void unhandled_exception() { throw; }
    static void* operator new(std::size_t size) { return framepool::allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { framepool::release(frame, size); }
  };

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a task from another task runs it as a sub-task of the same owner.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  coro::coroutine_handle<> await_suspend(Handle parent) noexcept {
    handle_.promise().continuation = parent;
    handle_.promise().record = parent.promise().record;
    return handle_;
  }
  void await_resume() const noexcept {}

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Bookkeeping of one running task; lives in the scheduler.
struct TaskRecord {
  Component* owner = nullptr;
  Task::Handle root;
  coro::coroutine_handle<> current;  // innermost suspended coroutine
  TaskWait wait = TaskWait::None;
  int64_t waitSerial = 0;  // frame or step counter when the wait began
  double wakeTime = 0;
  bool dead = false;
  bool running = false;
};

struct WaitAwaiter {
  TaskWait kind;
  float delay = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}
};

inline WaitAwaiter nextFrame() { return {TaskWait::NextFrame}; }
inline WaitAwaiter nextFixedStep() { return {TaskWait::FixedStep}; }
inline WaitAwaiter seconds(float s) { return {TaskWait::Seconds, s}; }
inline WaitAwaiter endOfFrame() { return {TaskWait::EndOfFrame}; }

}  // namespace gm
