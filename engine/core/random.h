// The game's random source and the time of day it is seeded from. Both are
// injectable: a front end gives the real local time, a test or `--seed`
// fixes the seed, so a run replays exactly.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace gm {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

class Random {
 public:
  void seed(uint32_t s) { engine_.seed(s); }
  // Seeds with hour x minute x second of the injected clock, unless a fixed
  // seed was given, which then wins (so replays do not depend on the clock).
  void seedFromTimeOfDay() {
    if (fixedSeed_) {
      seed(*fixedSeed_);
      return;
    }
    TimeOfDay t = clock_ ? clock_() : TimeOfDay{};
    seed(uint32_t(t.hour * t.minute * t.second));
  }
  void setFixedSeed(std::optional<uint32_t> s) { fixedSeed_ = s; }
  std::optional<uint32_t> fixedSeed() const { return fixedSeed_; }
  void setClock(std::function<TimeOfDay()> clock) { clock_ = std::move(clock); }
  TimeOfDay timeOfDay() const { return clock_ ? clock_() : TimeOfDay{}; }

  // Whole number in [min, max) (max excluded; min when max <= min).
  int range(int min, int max) {
    if (max <= min) return min;
    return min + int(engine_() % uint32_t(max - min));
  }
  // Number in [min, max] (both included).
  float range(float min, float max) {
    if (max <= min) return min;
    return min + (max - min) * float(double(engine_()) / double(std::mt19937::max()));
  }
  float value() { return range(0.f, 1.f); }

 private:
  std::mt19937 engine_{5489u};
  std::optional<uint32_t> fixedSeed_;
  std::function<TimeOfDay()> clock_;
};

}  // namespace gm
