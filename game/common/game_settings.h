// What each setting of content/settings.json accepts. Every setting the game
// has is declared here, so `--set` and GLENMARROW_* overrides are checked
// against the same ranges as the file; a new setting adds its line.
#pragma once
#include "engine/content/settings.h"

namespace gm {

// Throws ContentError when a value in the file is out of its range.
void declareGameSettings(Settings& settings);

}  // namespace gm
