// Counts heap allocations made on this thread while a counter is armed. The
// replacement operator new lives in alloc_counter.cpp of the binary that
// includes it.
#pragma once
#include <cstddef>

namespace gm::testing {

struct AllocationCounter {
  static void arm();
  static size_t disarm();  // allocations since arm()
};

}  // namespace gm::testing
