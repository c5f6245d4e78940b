// libFuzzer target for the goal-list parser ("MissionsList",
// "GlobalAchievementsList"). Besides not crashing, a parse must keep its
// promises: at most one fault, records only from whole three-line groups
// before it, and well-formed records that read back the same when written out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "game/track/missions_list.h"

namespace {

constexpr std::string_view kTypeNames[] = {"Score", "Distance", "Powerups", "Jump", "Duck", "Currency", "StartGame"};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (gm::Log::setEcho(false), true);
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  gm::GoalList list = gm::parseGoalList(text, kTypeNames);

  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  check(list.problems.size() <= 1);
  check(list.records.size() * 3 <= lines);
  if (!text.empty() && list.problems.empty()) check(list.records.size() * 3 == lines);
  for (auto& p : list.problems) {
    check(p.line >= 1 && size_t(p.line) <= lines);
    check(size_t(p.line) > list.records.size() * 3);
    check(!gm::describeGoalListProblem("MissionsList", p).empty());
  }

  std::string written;
  for (auto& r : list.records) {
    check(r.type >= 0 && r.type < int(std::size(kTypeNames)));
    check(r.description.find('\n') == std::string::npos);
    if (!written.empty()) written += '\n';
    written += r.description + '\n' + std::to_string(r.count) + '\n' + std::string(kTypeNames[r.type]);
  }
  gm::GoalList again = gm::parseGoalList(written, kTypeNames);
  check(again.problems.empty());
  check(again.records.size() == list.records.size());
  for (size_t i = 0; i < again.records.size(); ++i) {
    check(again.records[i].description == list.records[i].description);
    check(again.records[i].count == list.records[i].count);
    check(again.records[i].type == list.records[i].type);
  }
  return 0;
}
