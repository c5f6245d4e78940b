/*
 * Puts the built-in component types into the registry passed in, one add call per type, the UI
 * widgets beside the camera, mesh, text and light. It keeps no state, so separate registries can
 * be filled.
 */
#include "engine/ui/drawable_components.h"

#include "engine/ui/camera.h"
#include "engine/ui/light.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"
#include "engine/ui/widget.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widget_root.h"

namespace gm {

void registerDrawableComponents(ComponentRegistry& registry) {
  registry.add<Camera>();
  registry.add<MeshRenderer>();
  registry.add<TextMesh>();
  registry.add<Light>();
  registry.add<UIRoot>();
  registry.add<UIAnchor>();
  registry.add<UICamera>();
  registry.add<UIPanel>();
  registry.add<UISprite>();
  registry.add<UILabel>();
  registry.add<UISlider>();
  registry.add<UIButton>();
}

}  // namespace gm
