/*
 * Counts atomically from 1, so two threads never share a stamp.
 */
#include "engine/ui/change_stamp.h"

#include <atomic>

namespace gm {

uint64_t nextChangeStamp() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

}  // namespace gm
