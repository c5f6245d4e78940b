// Registers the ui scripts with the component registry.
#include "engine/content/component_registry.h"

namespace gm {

void registerUiComponents(ComponentRegistry& /*registry*/) {}

}  // namespace gm
