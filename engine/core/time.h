// Game time as the scripts see it. The front end owns the clock and hands the
// world each frame's real delta; nothing here reads the OS clock.
#pragma once

namespace gm {

class Time {
 public:
  // Game time since program start (scaled). Inside a fixed step: that step's time.
  float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : frameTime_); }
  double timeAsDouble() const { return inFixedStep_ ? fixedTime_ : frameTime_; }
  // Scaled frame delta; inside a fixed step, the fixed step length.
  float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void setFixedDeltaTime(float s) { fixedDeltaTime_ = s > 0.0001f ? s : 0.0001f; }
  float fixedTime() const { return static_cast<float>(fixedTime_); }
  // How many fixed steps a frame that moves the clock on by `frameDelta`
  // (already scaled) runs; 0 for the steps the current frame still owes.
  int fixedStepsWithin(double frameDelta) const {
    const double step = fixedDeltaTime_, end = frameTime_ + frameDelta;
    int n = 0;
    for (double t = fixedTime_; t + step <= end + 1e-9; t += step) ++n;
    return n;
  }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  float maximumDeltaTime() const { return maximumDeltaTime_; }
  // Real (unscaled) seconds since program start.
  float realtimeSinceStartup() const { return static_cast<float>(realTime_); }
  int frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }
  // A request to the front end; -1 means "as fast as the display allows".
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

 private:
  friend class World;
  double frameTime_ = 0, fixedTime_ = 0, realTime_ = 0;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0;
  float fixedDeltaTime_ = 0.02f, timeScale_ = 1.f, maximumDeltaTime_ = 1.f / 3.f;
  int frameCount_ = 0, targetFrameRate_ = -1;
  bool inFixedStep_ = false;
};

}  // namespace gm
