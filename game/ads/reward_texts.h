// The reward panel's texts per chosen language, a text asset of the content
// (so the font baker sees every glyph): one line per language,
//   key <TAB> "you have received" <TAB> "rewards" <TAB> "claim"
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace gm {

struct RewardPanelTexts {
  std::string key, received, rewards, claim;
};

// Blank lines are skipped; a line without exactly four fields is logged with
// the asset's name and its line number and left out.
std::vector<RewardPanelTexts> readRewardPanelTexts(std::string_view text, std::string_view assetName);

}  // namespace gm
