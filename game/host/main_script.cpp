/*
 * Switches between the menu objects and the exit prompt by polling static flags of the services
 * script. Each update handles a closed prompt first, then the back key, then the requests to show
 * or hide the background; a flag is cleared as it is handled, so one request acts once.
 */
#include "game/host/main_script.h"

#include "engine/core/world.h"
#include "game/host/kestrova_engine.h"
#include "game/ui/menu_script.h"
#include "game/ui/ui_taps.h"

namespace gm {

void main::describe(FieldSet<main>& f) {
  f.field("main_", &main::main_);
  f.field("main_bg", &main::main_bg);
}

void main::start() {
  if (GameObject* e = world().find("Engine")) engine = e->getComponent<kestrova_engine>();
}

bool main::shownOnScreen(const GameObject* object) {
  if (!object || !object->activeInHierarchy()) return false;
  // Half the hidden height separates the two positions, so a menu moved up to kHiddenHeight counts
  // as hidden even though it is still active.
  return object->transform().position().y < MenuScriptCS::kHiddenHeight / 2;
}

void main::setShown(GameObject* object, bool shown) {
  if (object) object->setActive(shown);
}

// A scene started without the start scene has no services script: nothing to hide then.
void main::hideAds() {
  if (engine) engine->HideAds();
}

void main::update() {
  if (kestrova_engine::is_active_menu) {
    kestrova_engine::is_active_menu = false;
    setShown(main_, true);
    setShown(main_bg, true);
    hideAds();
  }
  // Without a services script there is no prompt to open.
  if (engine && world().input().keyWentDown(kBackKeyName) && shownOnScreen(main_bg)) {
    setShown(main_, false);
    setShown(main_bg, false);
    kestrova_engine::is_show_prompt = true;
    hideAds();
  }
  if (kestrova_engine::is_menu) {
    kestrova_engine::is_menu = false;
    setShown(main_bg, true);
    hideAds();
  }
  if (kestrova_engine::is_menu_close) {
    kestrova_engine::is_menu_close = false;
    setShown(main_bg, false);
    hideAds();
  }
}

}  // namespace gm
