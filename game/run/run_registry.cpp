// Registers the run scripts with the component registry.
#include "engine/content/component_registry.h"
#include "game/run/camera_controller.h"
#include "game/run/controller_script.h"
#include "game/run/enemy_controller.h"
#include "game/run/frames_per_second.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/run/sound_manager.h"
#include "game/run/swipe_controls.h"

namespace gm {

// Each script is added by type alone, and no line here depends on the result of another. A new run
// component needs its header included above and its own add line here; nothing in this function
// finds component types by itself.
void registerRunComponents(ComponentRegistry& registry) {
  registry.add<InGameScriptCS>();
  registry.add<ControllerScriptCS>();
  registry.add<SwipeControlsCS>();
  registry.add<PlayerFrontColliderScriptCS>();
  registry.add<PlayerSidesColliderScriptCS>();
  registry.add<EnemyControllerCS>();
  registry.add<CameraControllerCS>();
  registry.add<SoundManagerCS>();
  registry.add<framespersecondCS>();
}

}  // namespace gm
