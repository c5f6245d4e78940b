#include "engine/ui/drawable_components.h"

#include "engine/ui/camera.h"
#include "engine/ui/light.h"
#include "engine/ui/mesh_renderer.h"
#include "engine/ui/text_mesh.h"

namespace gm {

void registerDrawableComponents(ComponentRegistry& registry) {
  registry.add<Camera>();
  registry.add<MeshRenderer>();
  registry.add<TextMesh>();
  registry.add<Light>();
}

}  // namespace gm
