// The components of the other subsystems that the track scripts call.
#pragma once
#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/run/player_sensors.h"
#include "game/run/sound_manager.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
