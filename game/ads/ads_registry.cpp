/*
 * Hands the component types of the ad scripts to the registry; registerGameComponents calls it
 * last, after the run, track, interface, host and widget types.
 */
#include "engine/content/component_registry.h"
#include "game/ads/ad_engine.h"
#include "game/ads/ad_loading.h"
#include "game/ads/banners_screen.h"
#include "game/ads/ad_prompt_button.h"
#include "game/ads/reward_prompt.h"

namespace gm {

void registerAdsComponents(ComponentRegistry& registry) {
  registry.add<AdEngine>();
  registry.add<AdLoading>();
  registry.add<LoadingAd>();
  registry.add<AdCoVideoAdCalling>();
  registry.add<Banners>();
  registry.add<AdPromptButton>();
}

}  // namespace gm
