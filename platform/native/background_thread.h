// Start-up workers (loading content, making sounds, warming the driver) are
// CPU-bound and need no quick wake-ups; the main thread, which waits on the
// display server again and again while its window opens, does. On a busy
// machine a worker that shares its core would keep it on every wake-up.
#pragma once

namespace gm {

// Marks the calling thread as batch work (Linux SCHED_BATCH): it keeps its
// share of the CPU but no longer preempts a thread that wakes up. Nothing
// happens where the system has no such policy.
void markAsBackgroundWork();

}  // namespace gm
