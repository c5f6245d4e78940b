// Registers the track scripts with the component registry.
#include "engine/content/component_registry.h"
#include "game/track/check_points_main.h"
#include "game/track/elements_generator.h"
#include "game/track/obstacle_script.h"
#include "game/track/path_line_drawer.h"
#include "game/track/patches_randomizer.h"
#include "game/track/pits_main_controller.h"
#include "game/track/powerup_script.h"
#include "game/track/powerups_main_controller.h"
#include "game/track/siren_rotate.h"

namespace gm {

// The registry belongs to the caller and is only added to here. A new track script needs its own
// add line as well as its header above, since nothing in this function finds component types by
// itself.
void registerTrackComponents(ComponentRegistry& registry) {
  registry.add<PathLineDrawerCS>();
  registry.add<CheckPointsMainCS>();
  registry.add<PatchesRandomizerCS>();
  registry.add<PitsMainControllerCS>();
  registry.add<ElementsGeneratorCS>();
  registry.add<ObstacleScriptCS>();
  registry.add<PowerupsMainControllerCS>();
  registry.add<PowerupScriptCS>();
  registry.add<SirenRotateCS>();
}

}  // namespace gm
