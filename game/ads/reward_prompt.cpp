/*
 * Pays a watched video out in two steps. update polls the flag AdEngine::startappReward and calls
 * RewardRecieved, which opens the panel and keeps the sum in amountForVideo. Nothing is credited
 * until videoOkyBtn (coins) or videoOkyBtn1 (gems) adds that sum to the store, zeroes it and
 * closes the panel. The panel's texts are read once in start and chosen anew at each opening.
 */
#include "game/ads/reward_prompt.h"

#include <string_view>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widget.h"
#include "game/ads/ad_engine.h"
#include "game/ads/reward_texts.h"
#include "game/run/in_game_script.h"

namespace gm {

bool AdCoVideoAdCalling::configure = false;
// Static, so one value drives the video buttons of every instance and outlives a scene change;
// update applies it each time it runs.
bool AdCoVideoAdCalling::is_reward_btn = false;

namespace {
constexpr const char* kTextsAsset = "RewardPanelTexts";

// Gives null for a missing object as well as for one without a label, so callers need a single
// test.
UILabel* labelOf(GameObject* o) { return o ? o->getComponentInChildren<UILabel>() : nullptr; }
}  // namespace

void AdCoVideoAdCalling::describe(FieldSet<AdCoVideoAdCalling>& f) {
  f.field("AdCoButton", &AdCoVideoAdCalling::AdCoButton);
  f.field("AdCoButton_exit", &AdCoVideoAdCalling::AdCoButton_exit);
  f.field("VideoAddCongoPrompt", &AdCoVideoAdCalling::VideoAddCongoPrompt);
  f.field("homeCoinsLbl", &AdCoVideoAdCalling::homeCoinsLbl);
  f.field("homeSceneName", &AdCoVideoAdCalling::homeSceneName);
}

void AdCoVideoAdCalling::start() {
  // Without content or asset texts_ stays empty, and applyLanguage then finds nothing to set.
  const std::string* asset = world().content() ? world().content()->textAsset(kTextsAsset) : nullptr;
  if (asset) texts_ = readRewardPanelTexts(*asset, kTextsAsset);
  else Log::error(std::string(kTextsAsset) + ": no such text asset; the reward panel keeps its designed texts");
  if (VideoAddCongoPrompt) VideoAddCongoPrompt->setActive(false);
  // The coin total shows from the start, not only after the first reward.
  if (world().store()) showCoinTotal(world().store()->getInt("Total_money", 0));
}

void AdCoVideoAdCalling::showCoinTotal(int total) {
  if (UILabel* t = labelOf(homeCoinsLbl)) t->setText(std::to_string(total));
}

void AdCoVideoAdCalling::videoButtonClicked() {
  // While the panel is open the video buttons wait: one reward at a time.
  if (gameObject().isDestroyed() || (VideoAddCongoPrompt && VideoAddCongoPrompt->activeInHierarchy())) return;
  onVideoAddCalling();
}

void AdCoVideoAdCalling::update() {
  if (gameObject().isDestroyed()) return;  // a duplicate start scene's copy
  if (AdCoButton) AdCoButton->setActive(is_reward_btn);
  if (AdCoButton_exit) AdCoButton_exit->setActive(is_reward_btn);
  if (AdEngine::startappReward) {
    // Cleared before the panel opens, so one report is handled once; the flag is static, and the
    // first instance to update takes it.
    AdEngine::startappReward = false;
    RewardRecieved();
  }
}

void AdCoVideoAdCalling::onVideoAddCalling() {
  if (AdEngine::_instance) AdEngine::_instance->videoAd();
}

void AdCoVideoAdCalling::RewardRecieved() {
  if (!VideoAddCongoPrompt) return;
  VideoAddCongoPrompt->setActive(true);
  applyLanguage();
  // Assigned, not added: the field holds just the reward now on the panel, which the confirm
  // handlers read later.
  amountForVideo = world().activeSceneName() == homeSceneName ? 50 : 1;
  setLabel("videoBg/videoAmount", std::to_string(amountForVideo));
}

void AdCoVideoAdCalling::applyLanguage() {
  KeyValueStore* store = world().store();
  const std::string chosen = store && store->hasKey("language_select") ? store->getString("language_select") : "";
  // The first entry with the chosen key wins. When none matches, the labels keep the texts they
  // already have.
  for (const RewardPanelTexts& t : texts_) {
    if (chosen != t.key) continue;
    setLabel("videoBg/lbl_2", t.received);
    setLabel("videoBg/lbl", t.rewards);
    setLabel("videoBg/okBtn/Label", t.claim);
    return;
  }
}

void AdCoVideoAdCalling::setLabel(const char* childPath, const std::string& text) {
  if (!VideoAddCongoPrompt) return;
  // The path is relative to the panel. A missing child or label is passed over silently, so a
  // renamed object in the scene shows up only as an unchanged text.
  Transform* t = VideoAddCongoPrompt->transform().find(childPath);
  if (UILabel* label = t ? t->gameObject().getComponent<UILabel>() : nullptr) label->setText(text);
}

void AdCoVideoAdCalling::videoOkyBtn() {
  KeyValueStore* store = world().store();
  if (store) {
    // With 120 coins stored and 50 pending, 170 is written, saved and shown.
    const int total = store->getInt("Total_money", 0) + amountForVideo;
    store->setInt("Total_money", total);
    store->save();
    showCoinTotal(total);
  }
  // The coins can be spent at once too: the shop's wallet of this game gets them.
  if (auto* run = world().findComponent<InGameScriptCS>("Player")) run->alterCurrencyCount(amountForVideo);
  // Zeroed after both credits, so another confirm without a new reward adds 0.
  amountForVideo = 0;
  if (VideoAddCongoPrompt) VideoAddCongoPrompt->setActive(false);
}

// Credits the same pending amount as gems; the coin total, its label and the run's wallet stay
// untouched.
void AdCoVideoAdCalling::videoOkyBtn1() {
  if (KeyValueStore* store = world().store()) {
    store->setInt("Total_gem", store->getInt("Total_gem", 0) + amountForVideo);
    store->save();
  }
  amountForVideo = 0;
  if (VideoAddCongoPrompt) VideoAddCongoPrompt->setActive(false);
}

}  // namespace gm
