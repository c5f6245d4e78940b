#include "platform/web/state_report.h"

#include <nlohmann/json.hpp>

#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "game/track/powerups_main_controller.h"

namespace gm {

std::string stateReport(World& world, const FrontEndFacts& facts) {
  nlohmann::json r;
  r["scene"] = world.activeSceneName();
  r["frame"] = world.time().frameCount();
  r["framesDrawn"] = facts.framesDrawn;
  r["width"] = facts.width;
  r["height"] = facts.height;
  r["background"] = facts.background;
  r["audio"] = facts.audio;
  if (GameObject* player = world.find("Player")) {
    if (auto* game = player->getComponent<InGameScriptCS>()) {
      r["menuStatus"] = game->iMenuStatus;
      r["paused"] = game->isGamePaused();
      r["energyZero"] = game->isEnergyZero();
      r["running"] = game->iMenuStatus == 0 && !game->isGamePaused() && !game->isEnergyZero();
    }
    if (auto* ctrl = player->getComponent<ControllerScriptCS>()) {
      r["lane"] = ctrl->getCurrentLane();
      r["distance"] = ctrl->fCurrentDistance;
    }
    if (auto* pickups = player->getComponent<PowerupsMainControllerCS>()) r["currency"] = pickups->iCurrencyUnits;
  }
  return r.dump();
}

}  // namespace gm
