// Readers of the ad-configuration server's plain-text answers.
//   banner, rewarded: network codes in priority order, "#"-separated ("1#5")
//   interstitial:     the codes, "~", the interstitial type ("1#5~1")
// Every number is a signed decimal integer with optional white space around
// it. Reading stops at the first piece that does not parse; what was read
// before it stays (codes appended, a type stored).
#pragma once
#include <string_view>
#include <vector>

namespace gm {

// Signed decimal, white space around allowed, nothing else; false on overflow.
bool parseAnswerNumber(std::string_view text, int& value);

// Appends each code in order; true when every piece parsed.
bool readCodeList(std::string_view text, std::vector<int>& list);

// The type (text after the last "~") goes to `type` when it parses; then the
// codes before the first "~" are appended. True when all of it parsed. An
// answer without "~" stores at most a type and appends nothing.
bool readInterstitialAnswer(std::string_view text, int& type, std::vector<int>& list);

}  // namespace gm
