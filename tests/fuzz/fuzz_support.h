// Shared by the libFuzzer targets: a quiet log, and a trap for a broken
// promise so the fuzzer keeps the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace gm::fuzz {

inline void quietLog() {
  static bool quiet = (Log::setEcho(false), true);
  (void)quiet;
  Log::clear();
}

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace gm::fuzz
