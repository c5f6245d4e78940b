// Appending numbers to a reused text buffer without temporary strings, for
// texts rebuilt every step (mission progress, scores).
#pragma once
#include <charconv>
#include <string>

namespace gm {

inline void appendInt(std::string& out, long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, size_t(end - digits));
}

}  // namespace gm
