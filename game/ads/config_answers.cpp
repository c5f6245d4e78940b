/*
 * Parses the answers in place by narrowing string views. readInterstitialAnswer cuts the type and
 * the codes apart, readCodeList cuts the codes at "#", and parseAnswerNumber has the last word on
 * each piece.
 */
#include "game/ads/config_answers.h"

#include <limits>

namespace gm {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

bool parseAnswerNumber(std::string_view t, int& value) {
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v stays far from overflow however long the text is. One more
    // than the int maximum passes here because -2147483648 is valid; without the minus sign the
    // range check below refuses it.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  value = static_cast<int>(v);
  return true;
}

bool readCodeList(std::string_view text, std::vector<int>& list) {
  while (true) {
    size_t cut = text.find('#');
    int code = 0;
    // An empty piece fails, so "1##5" appends 1 and returns false.
    if (!parseAnswerNumber(text.substr(0, cut), code)) return false;
    list.push_back(code);
    if (cut == std::string_view::npos) return true;
    text.remove_prefix(cut + 1);
  }
}

bool readInterstitialAnswer(std::string_view text, int& type, std::vector<int>& list) {
  // "1~2~3" stores type 3 and appends code 1; the middle part is ignored.
  size_t last = text.rfind('~');
  std::string_view typeText = last == std::string_view::npos ? text : text.substr(last + 1);
  if (!parseAnswerNumber(typeText, type)) return false;
  size_t first = text.find('~');
  if (first == std::string_view::npos) return false;  // no codes to cut out
  return readCodeList(text.substr(0, first), list);
}

}  // namespace gm
