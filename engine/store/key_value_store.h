// The game's persistent key-value store. Values live in memory and are read
// from the back end once, when it is attached; save() sends every key changed
// since the last successful save to the back end as one all-or-nothing commit,
// so a crash loses at most the changes made after the last save.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/store/store_backend.h"

namespace gm {

class KeyValueStore {
  using DirtyKeys = std::map<std::string, bool, std::less<>>;

 public:
  // A key written often, such as a counter set on every tally: looked up on
  // first use and then set in place, and looked up again only after keys were
  // deleted or reloaded. Setting through it leaves exactly what setInt(key)
  // leaves, for reads and saves alike.
  class IntSlot {
   public:
    explicit IntSlot(std::string key) : key_(std::move(key)) {}
    const std::string& key() const { return key_; }

   private:
    friend class KeyValueStore;
    std::string key_;
    uint64_t layout_ = 0;  // the store's layout when the entries below were found
    StoreEntries::iterator value_;
    DirtyKeys::iterator dirty_;
    bool hasDirtyEntry_ = false;
  };

  // Starts over a fresh in-memory back end.
  KeyValueStore();
  explicit KeyValueStore(std::shared_ptr<StoreBackend> backend);

  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Switches to another back end and reloads every value from it. Changes
  // not yet saved are dropped (with a warning).
  void attach(std::shared_ptr<StoreBackend> backend);

  bool hasKey(std::string_view key) const;
  // A key holding the other kind of value reads as the fallback.
  int getInt(std::string_view key, int fallback = 0) const;
  std::string getString(std::string_view key, std::string_view fallback = "") const;
  // Setting a key replaces whatever it held, whichever kind.
  void setInt(std::string_view key, int value);
  void setString(std::string_view key, std::string_view value);
  void setInt(IntSlot& slot, int value);
  void deleteKey(std::string_view key);
  void deleteAll();

  // Commits the changes since the last successful save. On failure the error
  // is logged, false is returned and the changes stay pending for the next save.
  bool save();
  // While saves are held, save() only notes that one was asked for (and
  // returns true); releaseSaves() makes that one save. The desktop front end
  // holds them over its first frame, whose scripts save several times, so
  // the disk's syncs come after the frame is on screen and as one commit.
  // What was saved before is untouched meanwhile; saveBeforeQuit() ignores
  // the hold.
  void holdSaves() { savesHeld_ = true; }
  // False when the save made now fails (as save()); true otherwise.
  bool releaseSaves();
  // The last save of a session: a failure that may pass (a disk briefly
  // full) is retried a few times, and when it still fails the log says
  // plainly which changes are lost; what was saved before stays intact.
  bool saveBeforeQuit();

  bool hasUnsavedChanges() const { return eraseAllPending_ || dirtyCount_ > 0; }
  const StoreBackend& backend() const { return *backend_; }

 private:
  void setValue(std::string_view key, StoreValue value);
  // The changes since the last save, built in commit_ so the keys and values
  // of one save keep their buffers for the next.
  const StoreCommit& pendingCommit();
  StoreChange& nextChange(size_t& used);

  std::shared_ptr<StoreBackend> backend_;
  StoreEntries values_;
  void markDirty(std::string_view key);
  void forgetChanges();
  // Keys set or deleted since the last save are true. A saved key keeps its
  // entry (false), so a counter that changes again after every save does
  // not allocate each time.
  DirtyKeys dirtyKeys_;
  size_t dirtyCount_ = 0;
  bool eraseAllPending_ = false;  // deleteAll() since the last save
  // Changes whenever entries may have been erased (never reused across
  // stores), so slots found before look their key up again.
  uint64_t layout_ = 0;
  void newLayout();
  bool savesHeld_ = false;
  bool saveAsked_ = false;  // save() called while held
  StoreCommit commit_;
  std::vector<StoreChange> spareChanges_;  // entries of a larger commit than the current one
};

}  // namespace gm
