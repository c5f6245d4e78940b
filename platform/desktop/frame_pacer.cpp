/*
 * Turns a frame rate into a grid of deadlines and sleeps until the next one; the deadline kept
 * between calls is what holds the grid steady.
 */
#include "platform/desktop/frame_pacer.h"

#include <chrono>
#include <thread>

namespace gm {

double FramePacer::now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double FramePacer::nextDeadline(double now, int fps) {
  if (fps <= 0) {
    deadline_ = -1;
    return now;
  }
  const double period = 1.0 / fps;
  if (deadline_ < 0 || fps != fps_) {
    fps_ = fps;
    deadline_ = now + period;
    return deadline_;
  }
  double next = deadline_ + period;
  // At 50 fps after a deadline of 1.00, next is 1.02: a call at 1.03 returns at once and keeps the
  // grid, one at 1.05 restarts it at 1.07.
  if (now > next + period) {
    deadline_ = now + period;
    return deadline_;
  }
  deadline_ = next;
  return next > now ? next : now;  // a little late: go at once, the grid stays
}

void FramePacer::wait(int fps) {
  double t = now();
  double due = nextDeadline(t, fps);
  if (due > t) std::this_thread::sleep_for(std::chrono::duration<double>(due - t));
}

}  // namespace gm
