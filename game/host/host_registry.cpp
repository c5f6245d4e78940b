// Registers the host services scripts with the component registry.
#include "engine/content/component_registry.h"
#include "game/host/kestrova_engine.h"
#include "game/host/main_script.h"
#include "game/host/privacy_policy_prompt.h"

namespace gm {

void registerHostComponents(ComponentRegistry& registry) {
  registry.add<kestrova_engine>();
  registry.add<main>();
  registry.add<PrivacyPolicyPromptCS>();
}

}  // namespace gm
