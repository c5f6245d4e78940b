// Whether a simulated ad network's full-screen ad covers the game this frame.
// On a phone such an ad is an activity of its own, above every view of the
// game's activity, the host's native banner among them; the front ends ask
// this before the host queues its overlays.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/adnet/ad_network_screen.h"
#include "engine/core/world.h"

namespace gm {

class NetworkAdWatch {
 public:
  bool fullScreenUp(const World& world) {
    world.collectIfChanged(screens_, seen_);  // searched only when the components change
    for (const AdNetworkScreen* s : screens_)
      if (s->simulation().fullScreen()) return true;
    return false;
  }

 private:
  std::vector<AdNetworkScreen*> screens_;
  uint64_t seen_ = ~uint64_t(0);
};

}  // namespace gm
