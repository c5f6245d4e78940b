/*
 * Queues events in arrival order, merging runs of moves, and replays them into an Input; an Up
 * that follows a Down within one feed() splits the queue there.
 */
#include "engine/input/pending_input.h"

namespace gm {

void PendingInput::pointerMove(Vec2 p) {
  // Only the last position between two frames matters.
  if (!events_.empty() && events_.back().kind == Event::Move) events_.back().p = p;
  else events_.push_back({Event::Move, p, {}});
}

void PendingInput::feed(Input& input) {
  later_.clear();
  bool pressed = false, deferring = false;
  for (Event& e : events_) {
    if (!deferring && e.kind == Event::Up && pressed) deferring = true;
    if (deferring) {
      later_.push_back(std::move(e));
      continue;
    }
    switch (e.kind) {
      case Event::Down: input.pointerDown(e.p); pressed = true; break;
      case Event::Move: input.pointerMove(e.p); break;
      case Event::Up: input.pointerUp(e.p); break;
      case Event::KeyDown: input.keyDown(e.key); break;
      case Event::KeyUp: input.keyUp(e.key); break;
    }
  }
  // What was held back opens the next feed(), ahead of newer events.
  events_.swap(later_);
}

}  // namespace gm
