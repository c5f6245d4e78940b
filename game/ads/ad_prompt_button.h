// A button of the ad prompts (a widget button): its click runs the prompt
// action it is set up for on the prompt scripts of its widget root's object.
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"
#include "engine/ui/widget_input.h"

namespace gm {

class AdPromptButton : public Component, public WidgetClickHandler {
  GM_COMPONENT(AdPromptButton)

 public:
  enum class Action { WatchVideo, SorryOk, ClaimReward };
  Action action = Action::WatchVideo;

  void onClick() override;
  static void describe(FieldSet<AdPromptButton>& f);
};

}  // namespace gm
