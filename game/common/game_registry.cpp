#include "game/common/game_registry.h"

#include "engine/core/world.h"

namespace gm {

void registerRunComponents(ComponentRegistry& registry);    // game/run
void registerTrackComponents(ComponentRegistry& registry);  // game/track
void registerUiComponents(ComponentRegistry& registry);     // game/ui
void registerHostComponents(ComponentRegistry& registry);   // game/host
void registerWidgetUiComponents(ComponentRegistry& registry);  // game/ui/widget
void registerAdsComponents(ComponentRegistry& registry);    // game/ads

void registerGameComponents(ComponentRegistry& registry) {
  registerRunComponents(registry);
  registerTrackComponents(registry);
  registerUiComponents(registry);
  registerHostComponents(registry);
  registerWidgetUiComponents(registry);
  registerAdsComponents(registry);
}

void installExecutionOrder() {
  // The run controller decides the interface variant on its first frame;
  // everything that asks it must start after it.
  ExecutionOrder::set("InGameScriptCS", -100);
  // The randomizer's start needs the path component's sibling references,
  // and the elements generator's start needs the randomizer's patches.
  ExecutionOrder::set("CheckPointsMainCS", -90);
  ExecutionOrder::set("PatchesRandomizerCS", -80);
  ExecutionOrder::set("ElementsGeneratorCS", -70);
  // The swipe detector classifies the drag before the player controller
  // reads it, so a swipe acts in the frame it is recognised.
  ExecutionOrder::set("SwipeControlsCS", -60);
  // The 3D-text menu controller finds its text meshes before the missions and
  // achievements controllers hand it their texts on their first frame.
  ExecutionOrder::set("MenuScriptCS", -60);
  // The services script sees a repeated start scene first and removes its
  // duplicate before anything else on "Engine" wakes.
  ExecutionOrder::set("kestrova_engine", -200);
  // A network's full-screen ad takes the frame's touches before any game
  // script reads them.
  ExecutionOrder::set("AdNetworkScreen", -150);
  // Engine players that move bones run after the scripts that choose clips.
  ExecutionOrder::set("Animation", 1000);
  ExecutionOrder::set("Animator", 1000);
}

}  // namespace gm
