// Registers the track scripts with the component registry.
#include "engine/content/component_registry.h"

namespace gm {

void registerTrackComponents(ComponentRegistry& /*registry*/) {}

}  // namespace gm
