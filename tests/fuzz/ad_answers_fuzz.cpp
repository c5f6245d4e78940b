// libFuzzer target for the readers of the ad-configuration server's answers
// (banner and rewarded lists, the interstitial answer with its type). Beyond
// not crashing, a read must keep its promises: never more codes than pieces,
// every piece read when it says so, what it read reads back the same once
// written out, and no codes from an interstitial answer without a "~".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/config_answers.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

size_t pieces(std::string_view text) {
  size_t n = 1;
  for (char c : text) n += c == '#';
  return n;
}

std::string joined(const std::vector<int>& codes) {
  std::string s;
  for (size_t i = 0; i < codes.size(); ++i) s += (i ? "#" : "") + std::to_string(codes[i]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<int> codes{42};  // reading appends to what is there
  const bool all = gm::readCodeList(text, codes);
  check(codes.size() >= 1 && codes[0] == 42);
  codes.erase(codes.begin());
  check(codes.size() <= pieces(text));
  if (all) check(codes.size() == pieces(text));
  if (!codes.empty()) {
    std::vector<int> again;
    check(gm::readCodeList(joined(codes), again) && again == codes);
  }

  int type = -7;
  std::vector<int> interCodes;
  const bool interAll = gm::readInterstitialAnswer(text, type, interCodes);
  const size_t last = text.rfind('~');
  if (last == std::string_view::npos) {
    check(interCodes.empty() && !interAll);
  } else {
    int expected = -7;
    const bool typeRead = gm::parseAnswerNumber(text.substr(last + 1), expected);
    check(type == (typeRead ? expected : -7));
    if (!typeRead) check(interCodes.empty());
    std::vector<int> before;
    gm::readCodeList(text.substr(0, text.find('~')), before);
    check(!typeRead || interCodes == before);
  }
  return 0;
}
