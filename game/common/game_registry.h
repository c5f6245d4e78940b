// The game's component types and their execution order, installed once at
// start-up by every front end.
#pragma once
#include "engine/content/component_registry.h"

namespace gm {

void registerGameComponents(ComponentRegistry& registry);
// Lower runs first within a phase. Kept here, in one place, for the whole game.
void installExecutionOrder();

}  // namespace gm
