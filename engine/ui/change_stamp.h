// Version numbers for drawable data. Every change takes the next number from
// one process-wide counter, so a renderer that remembers (object, version)
// never mistakes a new object for an old one it already uploaded.
#pragma once
#include <cstdint>

namespace gm {

uint64_t nextChangeStamp();

}  // namespace gm
