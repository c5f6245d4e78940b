// Registers the widget-toolkit interface's scripts with the component registry.
#include "engine/content/component_registry.h"
#include "game/ui/widget/ngui_buttons.h"
#include "game/ui/widget/ngui_hud_script.h"
#include "game/ui/widget/ngui_menu_script.h"
#include "game/ui/widget/ngui_shop_items.h"

namespace gm {

// Lists each class that carries GM_COMPONENT in the four widget headers; a new one needs its own
// line here. The shared bases NGUIButtonScript, NGUIOpenPanelButton and NGUIShopItemScript carry
// no GM_COMPONENT and are left out, as scenes use the classes derived from them.
void registerWidgetUiComponents(ComponentRegistry& r) {
  r.add<NGUIMenuScript>();
  r.add<NGUIMenuScriptLink>();
  r.add<NGUIHUDScript>();
  r.add<TapToPlayHandler>();
  r.add<InstructionButtonHandler>();
  r.add<SettingsButtonHandler>();
  r.add<MissionsButtonHandler>();
  r.add<AchievementsButtonHandler>();
  r.add<ShopButtonHandler>();
  r.add<CostumesButtonHandler>();
  r.add<PowerupButtonHandler>();
  r.add<UtilitiiesButtonHandler>();
  r.add<IAPButtonHandler>();
  r.add<ResumeButtonHandler>();
  r.add<PauseButtonHandler>();
  r.add<HomeButtonHandler>();
  r.add<NGUISettingsOptionButton>();
  r.add<NGUICostumeItemScript>();
  r.add<NGUIPowerupItemScript>();
  r.add<NGUIUtilityItemScript>();
  r.add<NGUIShopIAPItemScript>();
}

}  // namespace gm
