// Registers the run scripts with the component registry.
#include "engine/content/component_registry.h"

namespace gm {

void registerRunComponents(ComponentRegistry& /*registry*/) {}

}  // namespace gm
