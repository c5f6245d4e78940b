// Replacement global operator new/delete that count while armed. Include in
// exactly one source file of a binary.
#pragma once
#include <cstdlib>
#include <new>

#include "tests/support/alloc_counter.h"

namespace gm::testing {
namespace {
thread_local bool gArmed = false;
thread_local size_t gCount = 0;
}  // namespace
void AllocationCounter::arm() {
  gCount = 0;
  gArmed = true;
}
size_t AllocationCounter::disarm() {
  gArmed = false;
  return gCount;
}
}  // namespace gm::testing

void* operator new(std::size_t n) {
  if (gm::testing::gArmed) ++gm::testing::gCount;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, so every allocation and release meets its own pair.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (gm::testing::gArmed) ++gm::testing::gCount;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
