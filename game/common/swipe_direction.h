// The direction of one swipe (or its key equivalent), shared by the swipe
// detector, the player controller and the autoplay driver.
#pragma once

namespace gm {

enum class SwipeDirection { Null = 0, Duck = 1, Jump = 2, Right = 3, Left = 4 };

}  // namespace gm
