// Holds the engine's target frame rate when the display's vsync does not (vsync
// off, or a display faster than the target): frames are due on a steady grid
// of 1/fps, so sleeps do not drift; a frame that overran by more than one
// period starts a new grid instead of racing to catch up.
#pragma once

namespace gm {

class FramePacer {
 public:
  // When the next frame is due, in the clock's seconds; `now` when fps <= 0
  // (as fast as the display allows).
  double nextDeadline(double now, int fps);
  // Sleeps until nextDeadline(now(), fps).
  void wait(int fps);

  static double now();  // steady seconds

 private:
  double deadline_ = -1;
  int fps_ = 0;
};

}  // namespace gm
