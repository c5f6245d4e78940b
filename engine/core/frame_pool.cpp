/*
 * Keeps released blocks in linked lists, one per 64-byte size class, and hands the latest one back
 * first. allocate and release derive the class from the size, so a block must be released with the
 * size it was requested with.
 */
#include "engine/core/frame_pool.h"

#include <array>
#include <new>

namespace gm::framepool {

namespace {

constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // let the sanitizer see every frame's life
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// The link lives inside the released block itself, so the lists need no storage of their own.
struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::array<FreeBlock*, kClasses> heads{};
  ~Lists() {
    for (FreeBlock* head : heads)
      while (head) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
      }
  }
};

thread_local Lists lists;

// Sizes 1 to 64 give class 0, and 65 gives 1.
std::size_t classOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* allocate(std::size_t size) {
  const std::size_t c = classOf(size);
  if (!kPooled || size == 0 || c >= kClasses) return ::operator new(size);
  if (FreeBlock* block = lists.heads[c]) {
    lists.heads[c] = block->next;
    return block;
  }
  // Rounded up to the full class, so the block fits later requests there.
  return ::operator new((c + 1) * kGranule);
}

void release(void* block, std::size_t size) noexcept {
  const std::size_t c = classOf(size);
  if (!kPooled || size == 0 || c >= kClasses) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = lists.heads[c];
  lists.heads[c] = free;
}

}  // namespace gm::framepool
