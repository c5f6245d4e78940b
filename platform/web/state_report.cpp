/*
 * Builds short JSON texts that describe the running world: its overall state, the screen position
 * of an object and the centre of a GUI button. The functions look things up afresh on each call
 * and keep nothing between calls. A lookup that fails leaves fields out of the state report, while
 * the two position reports answer with the JSON text null.
 */
#include "platform/web/state_report.h"

#include <nlohmann/json.hpp>

#include "game/run/controller_script.h"
#include "game/run/in_game_script.h"
#include "engine/ui/camera.h"
#include "engine/ui/immediate_gui.h"
#include "game/track/global_achievement_controller.h"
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
  Vec3 g = world.input().acceleration();
  r["tilt"] = {g.x, g.y, g.z};
  // Each component is looked up separately, so a player without one of them loses only that
  // component's fields.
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
    // The progress list is indexed only when it has its full length; indexing a list that is not
    // filled yet would read out of range, so runsStarted is left out then.
    if (auto* goals = player->getComponent<GlobalAchievementControllerCS>();
        goals && goals->achievementsProgress.size() == size_t(GlobalAchievementControllerCS::kAchievementTypeCount))
      r["runsStarted"] =
          goals->achievementsProgress[size_t(GlobalAchievementControllerCS::GlobalAchievementTypes::StartGame)];
  }
  return r.dump();
}

std::string screenPointReport(World& world, const std::string& objectPath, const std::string& cameraPath) {
  GameObject* object = world.find(objectPath);
  Camera* camera = world.findComponent<Camera>(cameraPath);
  if (!object || !camera) return "null";
  Vec3 p = camera->worldToScreenPoint(object->transform().position());
  const Input& in = world.input();
  // The far edges are excluded: on a screen 800 wide, x = 799.5 is reported and x = 800 gives
  // null.
  if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x >= float(in.screenWidth()) || p.y >= float(in.screenHeight())) return "null";
  return nlohmann::json{{"x", p.x}, {"y", p.y}}.dump();
}

}  // namespace gm

namespace gm {

std::string guiButtonReport(World& world, const std::string& label) {
  const GuiButtonRecord* button = world.gui().findButton(label);
  if (!button) return "null";
  Vec2 c = button->rect.center();
  return nlohmann::json{{"x", c.x}, {"y", c.y}}.dump();
}

}  // namespace gm
