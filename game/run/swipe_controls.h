// Turns one press-drag-release of the primary pointer into at most one
// SwipeDirection. Runs every rendered frame, also while the run is paused; a
// detected swipe waits until the player controller reads it.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/common/swipe_direction.h"

namespace gm {

class SwipeControlsCS : public Component {
  GM_COMPONENT(SwipeControlsCS)
 public:
  float fSensitivity = 15;
  SwipeDirection sSwipeDirection = SwipeDirection::Null;
  float fInitialX = 0, fInitialY = 0;
  float fFinalX = 0, fFinalY = 0;
  int iTouchStateFlag = 0;  // 0 waiting for a press, 1 pressed and not yet classified
  float inputX = 0, inputY = 0;
  float slope = 0;
  float fDistance = 0;
  // The current (or last) press made a swipe: its release is no tap.
  bool bPressMadeSwipe = false;

  static void describe(FieldSet<SwipeControlsCS>& f);

  void start() override;
  void update() override;

  // Returns the waiting swipe once and resets it to Null.
  SwipeDirection getSwipeDirection();
  bool pressMadeSwipe() const { return bPressMadeSwipe; }
  // Classifies the drag from (fInitialX, fInitialY) to (fFinalX, fFinalY).
  SwipeDirection swipeDirection();
};

}  // namespace gm
