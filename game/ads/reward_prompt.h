// The reward prompt: the video button, and the congratulation panel that
// opens on the frame after a network reports a rewarded video watched, in
// the chosen language, crediting the reward to the coin total on confirm.
#pragma once
#include <string>
#include <vector>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

#include "game/ads/reward_texts.h"

namespace gm {

class AdCoVideoAdCalling : public Component {
  GM_COMPONENT(AdCoVideoAdCalling)

 public:
  GameObject* AdCoButton = nullptr;
  GameObject* AdCoButton_exit = nullptr;
  static bool configure;
  int amountForVideo = 0;
  GameObject* VideoAddCongoPrompt = nullptr;
  GameObject* homeCoinsLbl = nullptr;
  static bool is_reward_btn;
  // The scene whose rewards are worth 50; every other scene pays 1.
  std::string homeSceneName = "home";

  void onVideoAddCalling();
  // The video button's click: the request, unless the panel is open.
  void videoButtonClicked();
  void RewardRecieved();
  void videoOkyBtn();
  void videoOkyBtn1();

  void start() override;
  void update() override;
  static void describe(FieldSet<AdCoVideoAdCalling>& f);

 private:
  void applyLanguage();
  void setLabel(const char* childPath, const std::string& text);
  void showCoinTotal(int total);
  std::vector<RewardPanelTexts> texts_;
};

}  // namespace gm
