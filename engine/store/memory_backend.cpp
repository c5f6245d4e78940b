/*
 * Applies a commit to the map in memory, clearing first so that changes sent with an erase survive
 * it.
 */
#include "engine/store/memory_backend.h"

namespace gm {

CommitResult MemoryBackend::commit(const StoreCommit& commit) {
  if (commit.eraseAll) entries_.clear();
  for (const auto& change : commit.changes) {
    if (change.value)
      entries_.insert_or_assign(change.key, *change.value);
    else
      entries_.erase(change.key);
  }
  return CommitResult::success();
}

}  // namespace gm
