// The data of an obstacle template: its kind and its frequency (selection
// weight and pool size factor of the elements generator). No behaviour.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "game/track/element_type.h"

namespace gm {

class ObstacleScriptCS : public Component {
  GM_COMPONENT(ObstacleScriptCS)
 public:
  ElementType obstacleAreaType = ElementType::SingleLaneObstacle;
  int frequency = 1;

  static void describe(FieldSet<ObstacleScriptCS>& f) {
    f.field("frequency", &ObstacleScriptCS::frequency, 1, kMaxElementFrequency);
    f.custom("obstacleAreaType", [](ObstacleScriptCS& c, const nlohmann::json& v, FieldContext& ctx) {
      readElementType(v, c.obstacleAreaType, ctx);
    });
  }
};

}  // namespace gm
