// A back end that keeps entries in memory only: for tests and for runs that
// cannot write a file. One instance can be shared by two stores to stand in
// for a restart.
#pragma once
#include "engine/store/store_backend.h"

namespace gm {

class MemoryBackend : public StoreBackend {
 public:
  MemoryBackend() = default;
  explicit MemoryBackend(StoreEntries initial) : entries_(std::move(initial)) {}

  StoreEntries load() override { return entries_; }
  CommitResult commit(const StoreCommit& commit) override;
  std::string description() const override { return "in-memory store (kept until the game quits)"; }

  const StoreEntries& entries() const { return entries_; }

 private:
  StoreEntries entries_;
};

}  // namespace gm
