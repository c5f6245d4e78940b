/*
 * Turns a click on a prompt button into a call on the prompt scripts. The scene's "action" text is
 * matched against kActions at load time, and onClick then looks up the needed script on the widget
 * root's object, so the button holds no pointer to it.
 */
#include "game/ads/ad_prompt_button.h"

#include <string>

#include "engine/ui/widget_root.h"
#include "game/ads/ad_loading.h"
#include "game/ads/reward_prompt.h"

namespace gm {

namespace {
// These names are the values scenes may use; the failure message in describe repeats them and has
// to be kept in step.
constexpr std::pair<const char*, AdPromptButton::Action> kActions[] = {
    {"WatchVideo", AdPromptButton::Action::WatchVideo},
    {"SorryOk", AdPromptButton::Action::SorryOk},
    {"ClaimReward", AdPromptButton::Action::ClaimReward},
};
}  // namespace

void AdPromptButton::describe(FieldSet<AdPromptButton>& f) {
  f.custom("action", [](AdPromptButton& b, const nlohmann::json& v, FieldContext& ctx) {
    std::string name;
    fieldio::read(v, name, ctx);
    for (auto& [n, a] : kActions)
      if (name == n) {
        b.action = a;
        return;
      }
    // Reached only when no name matched; action then keeps the value it had, WatchVideo by
    // default.
    ctx.fail("unknown prompt action \"" + name + "\" (known: WatchVideo, SorryOk, ClaimReward)");
  });
}

void AdPromptButton::onClick() {
  UIRoot* root = widgetRootOf(gameObject());
  // A button outside a widget root, or a root without the needed script, makes the click do
  // nothing.
  if (!root) return;
  GameObject& prompts = root->gameObject();
  switch (action) {
    case Action::WatchVideo:
      if (auto* r = prompts.getComponent<AdCoVideoAdCalling>()) r->videoButtonClicked();
      break;
    case Action::SorryOk:
      if (auto* l = prompts.getComponent<AdLoading>()) l->SorryOk();
      break;
    case Action::ClaimReward:
      if (auto* r = prompts.getComponent<AdCoVideoAdCalling>()) r->videoOkyBtn();
      break;
  }
}

}  // namespace gm
