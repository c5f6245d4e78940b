// The goal-list parser shared by missions and achievements: the three-line
// record format, and malformed lists that keep the records before the fault.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/track/missions_controller.h"
#include "game/track/missions_list.h"

namespace gm {
namespace {

// A record's type is a position in this table, which is why the tests below expect Jump as 3 and
// StartGame as 6.
constexpr auto& kTypes = MissionsControllerCS::kMissionTypeNames;

TEST(MissionsList, ReadsRecordsWithLooseCountAndTypeLines) {
  // The three records cover spaces around a count, Windows line ends, a type given by number, a
  // plus sign and a tab before a type name.
  GoalList l = parseGoalList("Jump 5 times\n 5 \nJump\nScore\r\n20\r\n0\r\nPlay\n+1\n\tStartGame ", kTypes);
  // The message is evaluated only on failure, when problems has a first entry to print.
  ASSERT_TRUE(l.problems.empty()) << l.problems[0].what;
  ASSERT_EQ(l.records.size(), 3u);
  EXPECT_EQ(l.records[0].description, "Jump 5 times");
  EXPECT_EQ(l.records[0].count, 5);
  EXPECT_EQ(l.records[0].type, 3);
  // A carriage return stays in the description; count and type lines trim it.
  EXPECT_EQ(l.records[1].description, "Score\r");
  EXPECT_EQ(l.records[1].count, 20);
  EXPECT_EQ(l.records[1].type, 0);  // by number
  EXPECT_EQ(l.records[2].count, 1);
  EXPECT_EQ(l.records[2].type, 6);
}

// Empty text is no fault to the parser, so a caller has to check for an empty record list itself.
TEST(MissionsList, EmptyTextHoldsNoRecordAndNoFault) {
  GoalList l = parseGoalList("", kTypes);
  EXPECT_TRUE(l.records.empty());
  EXPECT_TRUE(l.problems.empty());
}

struct MalformedCase {
  const char* name;
  const char* text;
  size_t recordsKept;
  // Counted from 1 over the lines of the whole text, not within the record.
  int faultLine;
  const char* mentions;
};

class MissionsListMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MissionsListMalformed, KeepsTheRecordsBeforeTheFaultAndNamesItsLine) {
  const MalformedCase& c = GetParam();
  GoalList l = parseGoalList(c.text, kTypes);
  EXPECT_EQ(l.records.size(), c.recordsKept);
  // Reading stops at the first fault, so one problem is reported even when a good record follows,
  // as in CountNotANumber.
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0].line, c.faultLine);
  EXPECT_NE(l.problems[0].what.find(c.mentions), std::string::npos) << l.problems[0].what;
}

INSTANTIATE_TEST_SUITE_P(
    MissionsList, MissionsListMalformed,
    ::testing::Values(
        MalformedCase{"TrailingLineBreak", "A\n1\nJump\nB\n2\nDuck\n", 2, 7, "ends with a line break"},
        MalformedCase{"IncompleteRecord", "A\n1\nJump\nB\n2", 1, 4, "not a multiple of three"},
        MalformedCase{"CountNotANumber", "A\n1\nJump\nB\ntwo\nDuck\nC\n3\nJump", 1, 5, "not a whole number"},
        MalformedCase{"CountWithTrailingText", "A\n5 jumps\nJump", 0, 2, "not a whole number"},
        MalformedCase{"CountTooLarge", "A\n99999999999\nJump", 0, 2, "not a whole number"},
        MalformedCase{"CountZero", "A\n1\nJump\nB\n0\nDuck", 1, 5, "\"0\" is not above 0"},
        MalformedCase{"CountNegative", "A\n-3\nJump", 0, 2, "\"-3\" is not above 0"},
        MalformedCase{"TypeWrongCase", "A\n1\nJump\nB\n2\njump", 1, 6, "names no type"},
        MalformedCase{"TypeNumberOutOfRange", "A\n1\n7", 0, 3, "names no type"},
        MalformedCase{"TypeUnknown", "A\n1\nSprint", 0, 3, "Score, Distance"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MissionsList, LoadingLogsTheListAndLine) {
  Log::clear();
  std::string text = "A\n1\nJump\nB\nx\nDuck";
  GoalList l = loadGoalList(&text, "MissionsList", kTypes);
  EXPECT_EQ(l.records.size(), 1u);
  EXPECT_TRUE(Log::contains("MissionsList: line 5: the target count \"x\" is not a whole number"));
  EXPECT_TRUE(Log::contains("using the 1 records before it"));

  Log::clear();
  // A null text means the asset is absent. It gives an empty list with its own log message, unlike
  // empty text, which the parser accepts.
  EXPECT_TRUE(loadGoalList(nullptr, "GlobalAchievementsList", kTypes).records.empty());
  EXPECT_TRUE(Log::contains("GlobalAchievementsList: no text asset"));
}

}  // namespace
}  // namespace gm
