// The goal lists that ship with the game ("MissionsList", "GlobalAchievementsList"):
// three lines per record (description, target count, type), lines split at
// line feeds only. The parser keeps every well-formed record up to the first
// malformed one and says what is wrong and on which line, so a broken list
// still starts the game with what came before the fault.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gm {

struct GoalListRecord {
  std::string description;  // verbatim, a carriage return included
  int count = 0;
  int type = 0;  // index into the type names given to the parser
};

struct GoalListProblem {
  int line = 0;  // 1-based line of the list where the fault is
  std::string what;
};

struct GoalList {
  std::vector<GoalListRecord> records;
  // Empty when the whole list is well formed; otherwise the one fault that
  // stopped the reading (records after it are not read).
  std::vector<GoalListProblem> problems;
};

// typeNames are the enumeration's names in value order; a type line is one of
// them (case-sensitive) or its number, with surrounding white space allowed.
GoalList parseGoalList(std::string_view text, std::span<const std::string_view> typeNames);

// "<listName>: line <n>: <what>"
std::string describeGoalListProblem(std::string_view listName, const GoalListProblem& p);

// Parses the text asset `listName` and logs every problem as an error line.
// A missing asset reads as an empty list (and is logged).
GoalList loadGoalList(const std::string* text, std::string_view listName, std::span<const std::string_view> typeNames);

}  // namespace gm
