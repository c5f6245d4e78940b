// Every component type the engine itself provides, by its scene type name.
#include "engine/adnet/ad_network_screen.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/content/component_registry.h"
#include "engine/physics/collider.h"
#include "engine/ui/drawable_components.h"

namespace gm {

void registerEngineComponents(ComponentRegistry& r) {
  r.add<BoxCollider>();
  r.add<MeshCollider>();
  r.add<AudioSource>();
  r.add<Animation>();
  r.add<Animator>();
  registerDrawableComponents(r);
  registerAdNetworkComponents(r);
}

}  // namespace gm
