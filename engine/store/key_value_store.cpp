/*
 * Keeps every value in a map in memory and records each change by flagging its key in a second
 * map. Setters compare before they write, so storing an equal value leaves the store clean. A save
 * gathers the flagged keys into one commit, hands it to the back end and drops the flags only
 * after success. dirtyCount_ follows the number of true flags, so testing for unsaved changes
 * needs no scan, and layout_ tells slots when the iterators they remember may no longer be valid.
 */
#include "engine/store/key_value_store.h"

#include <atomic>

#include "engine/core/log.h"
#include "engine/store/memory_backend.h"

namespace gm {

KeyValueStore::KeyValueStore() : KeyValueStore(std::make_shared<MemoryBackend>()) {}

KeyValueStore::KeyValueStore(std::shared_ptr<StoreBackend> backend) { attach(std::move(backend)); }

void KeyValueStore::attach(std::shared_ptr<StoreBackend> backend) {
  if (!backend) backend = std::make_shared<MemoryBackend>();
  // backend_ is still null when a constructor calls this, so it is tested before its description
  // is used.
  if (backend_ && hasUnsavedChanges())
    Log::warning("store: switching from " + backend_->description() + " to " + backend->description() +
                 " drops the changes made since the last save");
  backend_ = std::move(backend);
  values_ = backend_->load();
  dirtyKeys_.clear();
  // Replacing values_ and clearing dirtyKeys_ invalidates the iterators that slots hold, so the
  // layout has to change as well.
  newLayout();
  dirtyCount_ = 0;
  eraseAllPending_ = false;
}

bool KeyValueStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int KeyValueStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const int* value = std::get_if<int>(&it->second);
  return value ? *value : fallback;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  const std::string* value = std::get_if<std::string>(&it->second);
  return value ? *value : std::string(fallback);
}

void KeyValueStore::setInt(std::string_view key, int value) { setValue(key, value); }

void KeyValueStore::setString(std::string_view key, std::string_view value) { setValue(key, std::string(value)); }

void KeyValueStore::newLayout() {
  // One count for every store (on any thread), so a slot never matches another store.
  static std::atomic<uint64_t> layouts{0};
  // The first number handed out is 1, so the 0 in a fresh slot matches no store and its first use
  // does the lookup.
  layout_ = ++layouts;
}

void KeyValueStore::setInt(IntSlot& slot, int value) {
  if (slot.layout_ != layout_) {
    // The plain setter goes first because it may insert the key; after it the value entry surely
    // exists. The dirty entry may still be absent, since an unchanged value flags nothing.
    setInt(slot.key_, value);
    slot.value_ = values_.find(slot.key_);
    slot.dirty_ = dirtyKeys_.find(slot.key_);
    slot.hasDirtyEntry_ = slot.dirty_ != dirtyKeys_.end();
    slot.layout_ = layout_;
    return;
  }
  const int* held = std::get_if<int>(&slot.value_->second);
  // held is null when the key was set to a string in the meantime; the write then goes ahead and
  // makes it an int again.
  if (held && *held == value) return;
  slot.value_->second = value;
  if (!slot.hasDirtyEntry_) {
    markDirty(slot.key_);
    slot.dirty_ = dirtyKeys_.find(slot.key_);
    slot.hasDirtyEntry_ = true;
    return;
  }
  // A save leaves the entry in place as false, so three changes between two saves raise the count
  // by 1, not 3.
  if (!slot.dirty_->second) ++dirtyCount_;
  slot.dirty_->second = true;
}

void KeyValueStore::setValue(std::string_view key, StoreValue value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    // Scripts write the same value every frame; that is not a change to save.
    if (it->second == value) return;
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  markDirty(key);
}

void KeyValueStore::markDirty(std::string_view key) {
  // Look first: emplace would build a node (an allocation) even for a key
  // that has one, and counters change every step.
  auto it = dirtyKeys_.find(key);
  if (it == dirtyKeys_.end()) it = dirtyKeys_.emplace(std::string(key), false).first;
  if (!it->second) ++dirtyCount_;
  it->second = true;
}

void KeyValueStore::forgetChanges() {
  // Entries are reset rather than erased, which also keeps the dirty iterators of slots valid
  // across saves.
  for (auto& [key, dirty] : dirtyKeys_) dirty = false;
  dirtyCount_ = 0;
}

void KeyValueStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;  // everything stored was loaded, so it is not stored either
  values_.erase(it);
  newLayout();
  // The flag outlives the value: pendingCommit() reads a flagged key that is absent from values_
  // as a deletion.
  markDirty(key);
}

void KeyValueStore::deleteAll() {
  values_.clear();
  newLayout();
  forgetChanges();  // the erase covers every earlier change
  eraseAllPending_ = true;
}

// Takes the next entry from commit_ itself, then from the spares, and builds a new one last. The
// reference holds only until the next call, which may grow the vector.
StoreChange& KeyValueStore::nextChange(size_t& used) {
  auto& changes = commit_.changes;
  if (used == changes.size()) {
    if (spareChanges_.empty()) {
      changes.emplace_back();
    } else {
      changes.push_back(std::move(spareChanges_.back()));
      spareChanges_.pop_back();
    }
  }
  return changes[used++];
}

const StoreCommit& KeyValueStore::pendingCommit() {
  commit_.eraseAll = eraseAllPending_;
  // Counts the entries filled so far. After a save of five keys, one of two refills the first two
  // and moves the other three to spareChanges_.
  size_t used = 0;
  for (const auto& [key, dirty] : dirtyKeys_) {
    if (!dirty) continue;
    auto it = values_.find(key);
    if (it != values_.end()) {
      StoreChange& change = nextChange(used);
      change.key.assign(key);
      if (change.value)
        *change.value = it->second;
      else
        change.value = it->second;
    } else if (!eraseAllPending_) {  // otherwise already gone with the erase
      StoreChange& change = nextChange(used);
      change.key.assign(key);
      // A reused entry may still carry the value of an earlier commit, which would turn this
      // deletion into a write.
      change.value.reset();
    }
  }
  // Entries beyond this commit wait, buffers and all, for a larger one.
  while (commit_.changes.size() > used) {
    spareChanges_.push_back(std::move(commit_.changes.back()));
    commit_.changes.pop_back();
  }
  return commit_;
}

bool KeyValueStore::save() {
  if (savesHeld_) {
    saveAsked_ = true;
    return true;
  }
  if (!hasUnsavedChanges()) return true;
  const StoreCommit& commit = pendingCommit();
  CommitResult result = backend_->commit(commit);
  if (!result.ok) {
    Log::error("store: saving " + std::to_string(commit.changes.size()) + " change(s) to " + backend_->description() +
               " failed: " + result.error + "; the changes are kept and the next save tries again");
    return false;
  }
  // Reached only on success; after a failure the flags and the pending erase stand, so the next
  // save rebuilds the whole commit.
  forgetChanges();
  eraseAllPending_ = false;
  return true;
}

bool KeyValueStore::releaseSaves() {
  // The hold must end first, or save() would only note the request again.
  savesHeld_ = false;
  if (!saveAsked_) return true;
  saveAsked_ = false;
  return save();
}

bool KeyValueStore::saveBeforeQuit() {
  constexpr int kAttempts = 3;
  // Attempts follow each other without a pause, and only the last failure is logged.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (!hasUnsavedChanges()) return true;
    const StoreCommit& commit = pendingCommit();
    CommitResult result = backend_->commit(commit);
    if (result.ok) {
      forgetChanges();
      eraseAllPending_ = false;
      return true;
    }
    if (attempt < kAttempts) continue;
    std::string keys;
    for (const auto& change : commit.changes) {
      // The length is tested before each key is added, so the list may pass 200 characters by one
      // key.
      if (keys.size() > 200) {
        keys += ", ...";
        break;
      }
      keys += (keys.empty() ? "" : ", ") + change.key;
    }
    Log::error("store: the progress of this session could not be saved to " + backend_->description() + " (" +
               result.error + "), so " + std::to_string(commit.changes.size()) + " change(s) are lost: " + keys +
               ". The progress saved before is intact");
  }
  return false;
}

}  // namespace gm
