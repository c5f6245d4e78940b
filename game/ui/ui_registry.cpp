// Registers the ui scripts with the component registry, and the missions and
// achievements controllers, which the interface drives.
#include "engine/content/component_registry.h"
#include "game/track/global_achievement_controller.h"
#include "game/track/missions_controller.h"
#include "game/ui/hud_controller.h"
#include "game/ui/menu_script.h"
#include "game/ui/shop_items.h"
#include "game/ui/shop_script.h"

namespace gm {

void registerUiComponents(ComponentRegistry& registry) {
  registry.add<MenuScriptCS>();
  registry.add<HUDControllerCS>();
  registry.add<ShopScriptCS>();
  registry.add<ShopCostumeScriptCS>();
  registry.add<ShopPowerupScriptCS>();
  registry.add<ShopUtilityScriptCS>();
  registry.add<ShopIAPScriptCS>();
  registry.add<MissionsControllerCS>();
  registry.add<GlobalAchievementControllerCS>();
}

}  // namespace gm
