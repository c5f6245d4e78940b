// The button scripts of the widget menus, one per button object; the widget
// toolkit calls onClick when their button is clicked. "Hide parent" is
// deactivating the panel the button sits on directly.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/widget_input.h"
#include "game/ui/interface_rules.h"
#include "game/ui/widget/ngui_menu_script.h"

namespace gm {

class InGameScriptCS;
class ControllerScriptCS;
class SoundManagerCS;

class NGUIButtonScript : public Component, public WidgetClickHandler {
 public:
  NGUIMenuScript* hNGUIMenuScript = nullptr;
  InGameScriptCS* hInGameScriptCS = nullptr;

  void start() override;

 protected:
  // Where this button looks the menu controller up, or null for none.
  virtual const char* menuControllerObject() const { return "UI Root (2D)"; }
  void hideParent();
};

// Opens one panel and hides its own.
class NGUIOpenPanelButton : public NGUIButtonScript {
 public:
  void onClick() override;

 protected:
  virtual NGUIMenus panel() const = 0;
};

#define GM_NGUI_OPEN_PANEL_BUTTON(Name, Panel, Controller)                     \
  class Name : public NGUIOpenPanelButton {                                    \
    GM_COMPONENT(Name)                                                         \
   protected:                                                                  \
    NGUIMenus panel() const override { return NGUIMenus::Panel; }              \
    const char* menuControllerObject() const override { return Controller; }   \
  };

GM_NGUI_OPEN_PANEL_BUTTON(InstructionButtonHandler, InstructionsMenu, "UI Root")
GM_NGUI_OPEN_PANEL_BUTTON(SettingsButtonHandler, SettingsMenu, "UI Root")
GM_NGUI_OPEN_PANEL_BUTTON(MissionsButtonHandler, MissionsMenu, "UI Root")
GM_NGUI_OPEN_PANEL_BUTTON(AchievementsButtonHandler, AchievementsMenu, "UI Root")
GM_NGUI_OPEN_PANEL_BUTTON(ShopButtonHandler, ShopHome, "UI Root")
GM_NGUI_OPEN_PANEL_BUTTON(CostumesButtonHandler, ShopCostumes, "UI Root (2D)")
GM_NGUI_OPEN_PANEL_BUTTON(PowerupButtonHandler, ShopPowerups, "UI Root (2D)")
GM_NGUI_OPEN_PANEL_BUTTON(UtilitiiesButtonHandler, ShopUtilities, "UI Root (2D)")
GM_NGUI_OPEN_PANEL_BUTTON(IAPButtonHandler, ShopIAPs, "UI Root (2D)")
#undef GM_NGUI_OPEN_PANEL_BUTTON

class TapToPlayHandler : public NGUIButtonScript {
  GM_COMPONENT(TapToPlayHandler)
 public:
  void onClick() override;

 protected:
  const char* menuControllerObject() const override { return "UI Root"; }
};

class ResumeButtonHandler : public NGUIButtonScript {
  GM_COMPONENT(ResumeButtonHandler)
 public:
  void onClick() override;
};

class PauseButtonHandler : public NGUIButtonScript {
  GM_COMPONENT(PauseButtonHandler)
 public:
  void onClick() override;

 protected:
  const char* menuControllerObject() const override { return nullptr; }
};

class HomeButtonHandler : public NGUIButtonScript {
  GM_COMPONENT(HomeButtonHandler)
 public:
  void onClick() override;
};

// A radio option of the settings panel (the controls, music and sound), acting
// as the 3D-text settings do. Its child "Mark" shows while it is selected.
class NGUISettingsOptionButton : public Component, public WidgetClickHandler {
  GM_COMPONENT(NGUISettingsOptionButton)
 public:
  SettingsOption option = SettingsOption::SwipeControls;
  ControllerScriptCS* hControllerScriptCS = nullptr;
  SoundManagerCS* hSoundManagerCS = nullptr;

  void onEnable() override { refreshMark(); }
  void onClick() override;
  void refreshMark();
  static void describe(FieldSet<NGUISettingsOptionButton>& f);

 private:
  void findPartners();
};

}  // namespace gm
