/*
 * Cuts the asset into lines and each line into tab-separated fields, and keeps the well-formed
 * ones in file order. A bad line costs only itself.
 */
#include "game/ads/reward_texts.h"

#include "engine/core/log.h"

namespace gm {

std::vector<RewardPanelTexts> readRewardPanelTexts(std::string_view text, std::string_view assetName) {
  std::vector<RewardPanelTexts> out;
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline consumes the whole rest, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank lines are skipped, so the logged number matches the file.
    ++lineNumber;
    // With Windows line ends the '\r' would otherwise stay on the claim text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::vector<std::string> fields;
    // Three tabs make four fields, so a line ending in its third tab passes with an empty claim.
    while (true) {
      size_t tab = line.find('\t');
      fields.emplace_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    if (fields.size() != 4 || fields[0].empty()) {
      Log::error(std::string(assetName) + ": line " + std::to_string(lineNumber) +
                 ": expected 4 tab-separated fields (language key, received, rewards, claim), got " +
                 std::to_string(fields.size()) + (fields.size() == 4 ? " with an empty key" : "") + "; line skipped");
      continue;
    }
    out.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3])});
  }
  return out;
}

}  // namespace gm
