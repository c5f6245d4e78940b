// JSON pointer escaping for error paths, so a key with '/' or '~' still
// yields a path a content author can follow.
#pragma once
#include <string>
#include <string_view>

namespace gm {

inline std::string jsonPointerToken(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace gm
