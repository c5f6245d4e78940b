// A directional light (the sun): it shines along its object's forward axis.
// Scene values: "type" ("Directional"), "color", "intensity".
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

enum class LightType { Directional };

class Light : public Component {
  GM_COMPONENT(Light)

 public:
  LightType type = LightType::Directional;
  Color color{};
  float intensity = 1;

  // The way the light travels, unit length.
  Vec3 direction() const { return transform().forward().normalized(); }

  static void describe(FieldSet<Light>& f);
};

}  // namespace gm
