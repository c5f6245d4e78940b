// Registers the drawable components (Camera, MeshRenderer, TextMesh, Light)
// with a component registry.
#pragma once
#include "engine/content/component_registry.h"

namespace gm {

void registerDrawableComponents(ComponentRegistry& registry);

}  // namespace gm
