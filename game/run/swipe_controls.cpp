/*
 * A two-state machine follows the pointer: a press stores the start point, and later frames
 * classify the drag from there until it becomes a swipe or the pointer is released. The result
 * stays in sSwipeDirection until getSwipeDirection takes it or a new press clears it.
 */
#include "game/run/swipe_controls.h"

#include <cmath>
#include <limits>

#include "engine/core/world.h"

namespace gm {

void SwipeControlsCS::describe(FieldSet<SwipeControlsCS>& f) { f.field("fSensitivity", &SwipeControlsCS::fSensitivity); }

void SwipeControlsCS::start() {
  sSwipeDirection = SwipeDirection::Null;
  fInitialX = fInitialY = fFinalX = fFinalY = 0;
  iTouchStateFlag = 0;
  bPressMadeSwipe = false;
  inputX = inputY = 0;
}

void SwipeControlsCS::update() {
  const Input& in = world().input();
  if (iTouchStateFlag == 0) {
    // On the frame of a press the code falls through to the classification, where start and end
    // coincide and give Null. A press and release within one frame thus returns to state 0.
    if (!in.pointerWentDown()) return;
    fInitialX = in.pointerPosition().x;
    fInitialY = in.pointerPosition().y;
    sSwipeDirection = SwipeDirection::Null;
    bPressMadeSwipe = false;
    iTouchStateFlag = 1;
  }
  // State 1: classify the drag so far; one press yields at most one swipe.
  fFinalX = in.pointerPosition().x;
  fFinalY = in.pointerPosition().y;
  sSwipeDirection = swipeDirection();
  if (sSwipeDirection != SwipeDirection::Null) bPressMadeSwipe = true;
  // The release frame is classified first, so a fast drag that ends here still counts.
  if (sSwipeDirection != SwipeDirection::Null || in.pointerWentUp()) iTouchStateFlag = 0;
}

SwipeDirection SwipeControlsCS::getSwipeDirection() {
  SwipeDirection d = sSwipeDirection;
  sSwipeDirection = SwipeDirection::Null;
  return d;
}

SwipeDirection SwipeControlsCS::swipeDirection() {
  inputX = fFinalX - fInitialX;
  inputY = fFinalY - fInitialY;
  if (inputX != 0) slope = inputY / inputX;
  else slope = inputY >= 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  fDistance = std::sqrt(inputX * inputX + inputY * inputY);

  // The threshold scales with the screen: width 1080 and sensitivity 15 give 72, and a drag of
  // exactly 72 is still too short.
  const float minimum = float(world().input().screenWidth()) / fSensitivity;
  if (!(fDistance > minimum)) return SwipeDirection::Null;

  // A vertical drag: inputX is 0 and the slope infinite with the drag's sign.
  if ((inputX >= 0 && inputY > 0 && slope > 1) || (inputX <= 0 && inputY > 0 && slope < -1)) return SwipeDirection::Jump;
  // Slopes between -1 and 1 are sideways: (100, 40) has slope 0.4 and goes right, while (40, 100)
  // has 2.5 and was a jump above.
  if (inputX > 0 && ((inputY >= 0 && slope >= 0 && slope < 1) || (inputY <= 0 && slope > -1 && slope <= 0)))
    return SwipeDirection::Right;
  if (inputX < 0 && ((inputY >= 0 && slope > -1 && slope <= 0) || (inputY <= 0 && slope >= 0 && slope < 1)))
    return SwipeDirection::Left;
  if ((inputX >= 0 && inputY < 0 && slope < -1) || (inputX <= 0 && inputY < 0 && slope > 1)) return SwipeDirection::Duck;
  // An exact diagonal matches no direction; the press stays open and may still become a swipe as
  // the drag goes on.
  return SwipeDirection::Null;
}

}  // namespace gm
