// `main`: opens the services script's exit prompt on the back key while its
// menu background is shown, and restores its menu objects when the prompt
// closes. On the main menu the prompt is the confirmation of leaving: the
// menu controller leaves the back key there to this script.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class kestrova_engine;

class main : public Component {
  GM_COMPONENT(main)
 public:
  GameObject* main_ = nullptr;
  GameObject* main_bg = nullptr;
  kestrova_engine* engine = nullptr;

  void start() override;
  void update() override;
  static void describe(FieldSet<main>& f);

  // Shown means active and in view: 3D-text menus hide by moving to the
  // hidden height, widget panels by being deactivated.
  static bool shownOnScreen(const GameObject* object);

 private:
  void setShown(GameObject* object, bool shown);
  void hideAds();
};

}  // namespace gm
