// Spins the enemy's siren light about its vertical axis, speeding up from
// 0 towards 8 degrees per physics step.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class SirenRotateCS : public Component {
  GM_COMPONENT(SirenRotateCS)
 public:
  // The light's transform; the own transform when the scene leaves it empty.
  Transform* tBackgroundRotation = nullptr;
  float fBackgroundRotateValue = 0;

  static void describe(FieldSet<SirenRotateCS>& f) {
    f.field("tBackgroundRotation", &SirenRotateCS::tBackgroundRotation);
  }

  void start() override;
  void fixedUpdate() override;
};

}  // namespace gm
