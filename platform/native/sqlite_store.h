// The native store back end: one SQLite database file in the player's data
// folder. Each save is one transaction in write-ahead-log mode with full
// syncing, so a process killed at any moment keeps every earlier save and
// never shows half of one. A file that is not ours is moved aside, never
// deleted, and the game starts from its defaults.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/store/key_value_store.h"
#include "engine/store/store_backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace gm {

class SqliteBackend : public StoreBackend {
 public:
  // Marks the file as ours (PRAGMA application_id, "GMKV") and the layout of
  // its kv table (PRAGMA user_version).
  static constexpr std::int32_t kApplicationId = 0x474D4B56;
  static constexpr int kFormatVersion = 1;

  // Opens the store file, creating it when missing. A file that is not a
  // database, another program's database or a damaged one is reported,
  // renamed to "<file>.bad-<UTC time>" and replaced by a fresh file. Returns
  // null, after logging why, when no usable file can be had.
  static std::unique_ptr<SqliteBackend> open(const std::filesystem::path& file);

  ~SqliteBackend() override;
  SqliteBackend(const SqliteBackend&) = delete;
  SqliteBackend& operator=(const SqliteBackend&) = delete;

  StoreEntries load() override;
  CommitResult commit(const StoreCommit& commit) override;
  std::string description() const override;

  const std::filesystem::path& file() const { return file_; }

 private:
  struct DatabaseCloser {
    void operator()(sqlite3* db) const;
  };
  struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
  using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

  SqliteBackend(DatabaseHandle db, std::filesystem::path file);

  DatabaseHandle db_;
  std::filesystem::path file_;
  StatementHandle selectAll_, upsert_, erase_, eraseAll_;
};

// $XDG_DATA_HOME/glenmarrow, else $HOME/.local/share/glenmarrow.
std::filesystem::path defaultDataDir();

// The store over "store.sqlite3" in dataDir (the folder is created), holding
// the folder's lock ("store.lock") while it is open. When the progress saved
// there cannot be written (another running game holds the lock, the folder or
// disk is read-only, the disk is full) it is read once and played from, and
// the log says that new progress will not be kept. When the folder or file
// cannot be used at all the error is logged and the store runs over an
// in-memory back end, so the game still plays but keeps nothing.
std::unique_ptr<KeyValueStore> openSqliteStore(const std::filesystem::path& dataDir);

}  // namespace gm
