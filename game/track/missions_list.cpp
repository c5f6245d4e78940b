/*
 * Turns the text of a goal list into records and reports the first fault with its line number.
 * loadGoalList passes an asset's text to parseGoalList, logs any fault through
 * describeGoalListProblem and returns the records read before it. The parsing helpers work on
 * views into the caller's text, but descriptions are copied, so the records outlive that text.
 */
#include "game/track/missions_list.h"

#include <charconv>

#include "engine/core/log.h"

namespace gm {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal integer that fits an int, optionally signed.
bool parseInt(std::string_view s, int& out) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // from_chars takes a minus but no plus, hence the strip above, and stops at the first character
  // that is not a digit. The end test therefore refuses "12a", and the error code a number too
  // large for int. out may already be written when this returns false.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool parseType(std::string_view s, std::span<const std::string_view> names, int& out) {
  std::string_view t = trim(s);
  // Names are tried before numbers, and out is written only on success. With the mission names,
  // "Jump" and "3" both give 3.
  for (size_t i = 0; i < names.size(); ++i)
    if (t == names[i]) {
      out = int(i);
      return true;
    }
  int n = 0;
  if (parseInt(t, n) && n >= 0 && n < int(names.size())) {
    out = n;
    return true;
  }
  return false;
}

std::string quoted(std::string_view s) {
  constexpr size_t kMax = 40;
  std::string out = "\"";
  // A carriage return is spelled out since lines are cut at line feeds only and it would not show
  // in a log. The unsigned cast keeps UTF-8 bytes from passing as control characters where char is
  // signed.
  for (char c : s.substr(0, kMax)) {
    if (c == '\r') out += "\\r";
    else if (static_cast<unsigned char>(c) < 0x20) out += '?';
    else out += c;
  }
  if (s.size() > kMax) out += "...";
  return out + "\"";
}

std::string typeList(std::span<const std::string_view> names) {
  std::string out;
  for (auto n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

}  // namespace

GoalList parseGoalList(std::string_view text, std::span<const std::string_view> typeNames) {
  std::vector<std::string_view> lines;
  for (size_t begin = 0;;) {
    size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, lf - begin));
    begin = lf + 1;
  }

  GoalList out;
  // Without this, an empty text would count as one empty line and be reported as an incomplete
  // list.
  if (text.empty()) return out;  // an empty file holds no record and no fault
  // Rounds down to full records: 7 lines give 6, so two records are read and the leftover line is
  // reported after the loop.
  const size_t whole = lines.size() / 3 * 3;
  for (size_t i = 0; i < whole; i += 3) {
    GoalListRecord r;
    r.description = std::string(lines[i]);
    if (!parseInt(lines[i + 1], r.count)) {
      out.problems.push_back({int(i + 2), "the target count " + quoted(lines[i + 1]) + " is not a whole number"});
      return out;
    }
    // A target already met would complete at every count, again and again.
    if (r.count <= 0) {
      out.problems.push_back({int(i + 2), "the target count " + quoted(lines[i + 1]) + " is not above 0"});
      return out;
    }
    if (!parseType(lines[i + 2], typeNames, r.type)) {
      out.problems.push_back({int(i + 3), "the type " + quoted(lines[i + 2]) + " names no type (expected one of " +
                                              typeList(typeNames) + " or its number)"});
      return out;
    }
    out.records.push_back(std::move(r));
  }
  if (whole != lines.size()) {
    bool trailingBreak = lines.size() == whole + 1 && lines.back().empty();
    out.problems.push_back(
        {int(whole + 1), "the list has " + std::to_string(lines.size()) +
                             " lines, not a multiple of three" +
                             (trailingBreak ? " (it ends with a line break)" : " (the last record is incomplete)")});
  }
  return out;
}

std::string describeGoalListProblem(std::string_view listName, const GoalListProblem& p) {
  return std::string(listName) + ": line " + std::to_string(p.line) + ": " + p.what;
}

GoalList loadGoalList(const std::string* text, std::string_view listName, std::span<const std::string_view> typeNames) {
  // Null is logged as a missing asset, while an empty text gives an empty list without a message.
  if (!text) {
    Log::error(std::string(listName) + ": no text asset of that name (content/text/" + std::string(listName) + ".txt)");
    return {};
  }
  GoalList list = parseGoalList(*text, typeNames);
  for (auto& p : list.problems)
    Log::error(describeGoalListProblem(listName, p) + "; using the " + std::to_string(list.records.size()) +
               " records before it");
  return list;
}

}  // namespace gm
