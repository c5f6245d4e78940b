#include "game/common/game_registry.h"

#include "engine/core/world.h"

namespace gm {

void registerGameComponents(ComponentRegistry& /*registry*/) {
  // The game scripts register here as they are written.
}

void installExecutionOrder() {
  // Engine players that move bones run after the scripts that choose clips.
  ExecutionOrder::set("Animation", 1000);
  ExecutionOrder::set("Animator", 1000);
}

}  // namespace gm
