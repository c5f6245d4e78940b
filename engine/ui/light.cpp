#include "engine/ui/light.h"

#include <array>

#include "engine/ui/scene_enum.h"

namespace gm {

namespace {
// Only the sun is drawn; other kinds are refused rather than shown wrongly.
constexpr std::array<SceneEnumName<LightType>, 1> kLightTypeNames{{{"Directional", LightType::Directional}}};
}  // namespace

void Light::describe(FieldSet<Light>& f) {
  f.custom("type", [](Light& l, const nlohmann::json& v, FieldContext& ctx) {
    l.type = readSceneEnum<LightType>(v, ctx, kLightTypeNames);
  });
  f.field("color", &Light::color);
  f.custom("intensity", [](Light& l, const nlohmann::json& v, FieldContext& ctx) {
    fieldio::read(v, l.intensity, ctx);
    if (l.intensity < 0) ctx.fail("expected an intensity of zero or more, got " + v.dump());
  });
}

}  // namespace gm
