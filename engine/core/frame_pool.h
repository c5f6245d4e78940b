// Reused storage for coroutine frames: a task started every few seconds
// (a notice sliding in, a patch being filled) takes a frame that an earlier
// task of about the same size gave back, so a warm game allocates nothing
// for it. Blocks are kept per size class for the thread that freed them;
// frames too large for the classes come from the heap as usual.
#pragma once
#include <cstddef>

namespace gm::framepool {

void* allocate(std::size_t size);
void release(void* block, std::size_t size) noexcept;

}  // namespace gm::framepool
