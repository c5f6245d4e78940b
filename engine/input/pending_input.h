#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"

namespace gm {

// Events gathered between frames and fed into Input once the frame has begun.
// A release arriving in the frame of its press waits for the next frame, so a
// quick click is held for one frame, as a tap is on a phone; later events keep
// their order behind it.
class PendingInput {
 public:
  void pointerDown(Vec2 p) { events_.push_back({Event::Down, p, {}}); }
  void pointerMove(Vec2 p);
  void pointerUp(Vec2 p) { events_.push_back({Event::Up, p, {}}); }
  void keyDown(std::string_view key) { events_.push_back({Event::KeyDown, {}, std::string(key)}); }
  void keyUp(std::string_view key) { events_.push_back({Event::KeyUp, {}, std::string(key)}); }
  void feed(Input& input);
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    enum Kind { Down, Move, Up, KeyDown, KeyUp } kind;
    Vec2 p;
    std::string key;
  };
  std::vector<Event> events_, later_;
};

}  // namespace gm
