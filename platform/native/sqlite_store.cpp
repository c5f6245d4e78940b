// SQLite back end of the key-value store: opening and checking the file,
// moving a bad file aside, loading every entry and committing a save as one
// transaction. Every key and value reaches SQL through bound parameters.
#include "platform/native/sqlite_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/memory_backend.h"
#include "engine/store/utc_stamp.h"

namespace gm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStoreFileName = "store.sqlite3";
constexpr const char* kLockFileName = "store.lock";
constexpr int kBusyTimeoutMs = 2000;

// Value kinds in the kv table's kind column.
constexpr int kKindInt = 1;
constexpr int kKindString = 2;

// A failed SQLite call; code is the extended result code.
struct SqliteFailure : std::runtime_error {
  SqliteFailure(int code, const std::string& what) : std::runtime_error(what), code(code) {}
  int code;
};

[[noreturn]] void fail(sqlite3* db, int code, std::string_view doing) {
  std::string message = std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  throw SqliteFailure(code, message);
}

void execute(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, sql);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    fail(db, rc, sql);
  }
  return statement;
}

// Runs every row of a one-off statement through onRow.
template <typename OnRow>
void forEachRow(sqlite3* db, const char* sql, OnRow onRow) {
  sqlite3_stmt* statement = prepare(db, sql);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) fail(db, rc, sql);
}

std::string columnText(sqlite3_stmt* statement, int column) {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// Steps a cached statement that returns no rows and readies it for reuse.
void runToCompletion(sqlite3* db, sqlite3_stmt* statement, std::string_view doing) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc != SQLITE_DONE) fail(db, rc, doing);
}

void bindText(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view text) {
  int rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(db, rc, "binding a store key or value");
}

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string hex32(std::int32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
  return buffer;
}

// What a file turned out to be when opened.
enum class Verdict { Ours, Empty, Rejected };
struct Inspection {
  Verdict verdict;
  std::string problem;  // for Rejected: what is wrong, phrased to follow the file name
};

// SQLite says "not a database" or "corrupt" only about the file's contents;
// every other failure (locked, I/O, no permission) is no reason to move it.
bool isBadContent(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string expectedKvShape() { return "(key TEXT PRIMARY KEY, kind INTEGER, ival INTEGER, sval TEXT)"; }

// Checks the kv table column by column; returns what is wrong, or "" when it is ours.
std::string kvShapeProblem(sqlite3* db) {
  struct Column {
    std::string name, type;
    int primaryKey;
  };
  std::vector<Column> columns;
  forEachRow(db, "PRAGMA table_info(kv)", [&](sqlite3_stmt* row) {
    columns.push_back({columnText(row, 1), columnText(row, 2), sqlite3_column_int(row, 5)});
  });
  if (columns.empty()) return "has no kv table";
  const std::vector<Column> expected = {
      {"key", "text", 1}, {"kind", "integer", 0}, {"ival", "integer", 0}, {"sval", "text", 0}};
  bool same = columns.size() == expected.size();
  for (size_t i = 0; same && i < columns.size(); ++i)
    same = lowercase(columns[i].name) == expected[i].name && lowercase(columns[i].type) == expected[i].type &&
           columns[i].primaryKey == expected[i].primaryKey;
  if (same) return "";
  std::string found;
  for (const auto& column : columns) {
    if (!found.empty()) found += ", ";
    found += column.name + (column.type.empty() ? "" : " " + column.type) + (column.primaryKey ? " PRIMARY KEY" : "");
  }
  return "has a kv table shaped (" + found + "), not " + expectedKvShape();
}

Inspection inspect(sqlite3* db) {
  try {
    std::int32_t applicationId = 0;
    forEachRow(db, "PRAGMA application_id",
               [&](sqlite3_stmt* row) { applicationId = static_cast<std::int32_t>(sqlite3_column_int(row, 0)); });

    std::string checkResult;
    forEachRow(db, "PRAGMA quick_check(1)", [&](sqlite3_stmt* row) { checkResult = columnText(row, 0); });
    if (checkResult != "ok") return {Verdict::Rejected, "is a damaged database (integrity check: " + checkResult + ")"};

    std::string objects;
    forEachRow(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name",
               [&](sqlite3_stmt* row) {
                 if (!objects.empty()) objects += ", ";
                 objects += columnText(row, 0) + " " + columnText(row, 1);
               });

    if (applicationId == 0 && objects.empty()) return {Verdict::Empty, ""};
    if (applicationId == 0)
      return {Verdict::Rejected, "is another program's SQLite database (no Glenmarrow application id; it holds " +
                                     objects + ")"};
    if (applicationId != SqliteBackend::kApplicationId)
      return {Verdict::Rejected, "is another program's SQLite database (application id " + hex32(applicationId) +
                                     ", ours is " + hex32(SqliteBackend::kApplicationId) + ")"};

    int formatVersion = 0;
    forEachRow(db, "PRAGMA user_version", [&](sqlite3_stmt* row) { formatVersion = sqlite3_column_int(row, 0); });
    if (formatVersion != SqliteBackend::kFormatVersion)
      return {Verdict::Rejected, "has store format " + std::to_string(formatVersion) + ", this game reads format " +
                                     std::to_string(SqliteBackend::kFormatVersion)};

    if (std::string problem = kvShapeProblem(db); !problem.empty()) return {Verdict::Rejected, problem};
    return {Verdict::Ours, ""};
  } catch (const SqliteFailure& failure) {
    if (!isBadContent(failure.code)) throw;
    if ((failure.code & 0xFF) == SQLITE_NOTADB)
      return {Verdict::Rejected, std::string("is not a SQLite database (") + failure.what() + ")"};
    return {Verdict::Rejected, std::string("is a damaged database (") + failure.what() + ")"};
  }
}

// Durability settings; they change the file, so they come only after the check.
void configure(sqlite3* db, const fs::path& file) {
  std::string journalMode;
  forEachRow(db, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* row) { journalMode = columnText(row, 0); });
  if (lowercase(journalMode) != "wal")
    Log::warning("store: " + file.string() + ": write-ahead log unavailable, using journal mode '" + journalMode +
                 "'");
  execute(db, "PRAGMA synchronous=FULL");
}

void initialise(sqlite3* db) {
  // The id and version are our own constants, not data, so they are safe in the SQL text.
  const std::string sql = "BEGIN IMMEDIATE;"
                          "PRAGMA application_id=" + std::to_string(SqliteBackend::kApplicationId) + ";"
                          "PRAGMA user_version=" + std::to_string(SqliteBackend::kFormatVersion) + ";"
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT);"
                          "COMMIT;";
  try {
    execute(db, sql.c_str());
  } catch (...) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Renames file (and the journal files SQLite keeps beside it, so they stay
// paired) to "<file>.bad-<stamp>", never over an existing file.
// Returns the new name of the file.
fs::path moveAside(const fs::path& file) {
  const std::string base = file.string() + ".bad-" + utcStamp();
  const char* companions[] = {"-wal", "-shm", "-journal"};
  auto taken = [&](const std::string& candidate) {
    if (fs::exists(fs::symlink_status(candidate))) return true;
    for (const char* suffix : companions)
      if (fs::exists(fs::symlink_status(candidate + suffix))) return true;
    return false;
  };
  std::string target = base;
  for (int n = 1; taken(target); ++n) target = base + "-" + std::to_string(n);

  fs::rename(file, target);
  for (const char* suffix : companions) {
    fs::path companion = file.string() + suffix;
    if (fs::exists(fs::symlink_status(companion))) fs::rename(companion, target + suffix);
  }
  return target;
}

}  // namespace

void SqliteBackend::DatabaseCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteBackend::StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

std::unique_ptr<SqliteBackend> SqliteBackend::open(const fs::path& file) {
  const std::string name = file.string();
  bool movedOnce = false;
  for (;;) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) {
      Log::error("store: cannot open " + name + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
      return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    try {
      if (sqlite3_db_readonly(db.get(), "main") == 1) {
        Log::error("store: " + name + " is read-only, so nothing could be saved to it");
        return nullptr;
      }
      Inspection inspection = inspect(db.get());
      if (inspection.verdict == Verdict::Rejected) {
        if (movedOnce) {
          Log::error("store: the fresh store file " + name + " " + inspection.problem);
          return nullptr;
        }
        db.reset();  // closed before it is renamed
        fs::path movedTo;
        try {
          movedTo = moveAside(file);
        } catch (const fs::filesystem_error& e) {
          Log::error("store: " + name + " " + inspection.problem + "; it could not be moved aside (" + e.what() +
                     ") and is left untouched");
          return nullptr;
        }
        Log::error("store: " + name + " " + inspection.problem + "; moved it to " + movedTo.string() +
                   " and starting from defaults with a fresh store");
        movedOnce = true;
        continue;
      }
      configure(db.get(), file);
      if (inspection.verdict == Verdict::Empty) initialise(db.get());
      return std::unique_ptr<SqliteBackend>(new SqliteBackend(std::move(db), file));
    } catch (const SqliteFailure& failure) {
      Log::error("store: cannot use " + name + ": " + failure.what());
      return nullptr;
    }
  }
}

SqliteBackend::SqliteBackend(DatabaseHandle handle, fs::path file) : db_(std::move(handle)), file_(std::move(file)) {
  sqlite3* db = db_.get();
  selectAll_.reset(prepare(db, "SELECT key, kind, ival, sval FROM kv"));
  upsert_.reset(prepare(db, "INSERT OR REPLACE INTO kv(key, kind, ival, sval) VALUES(?1, ?2, ?3, ?4)"));
  erase_.reset(prepare(db, "DELETE FROM kv WHERE key = ?1"));
  eraseAll_.reset(prepare(db, "DELETE FROM kv"));
}

SqliteBackend::~SqliteBackend() = default;

std::string SqliteBackend::description() const { return "SQLite store " + file_.string(); }

StoreEntries SqliteBackend::load() {
  StoreEntries entries;
  sqlite3_stmt* select = selectAll_.get();
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    std::string key = columnText(select, 0);
    int kind = sqlite3_column_int(select, 1);
    if (kind == kKindInt && sqlite3_column_type(select, 2) == SQLITE_INTEGER) {
      sqlite3_int64 value = sqlite3_column_int64(select, 2);
      if (value >= INT_MIN && value <= INT_MAX) {
        entries.emplace(std::move(key), static_cast<int>(value));
        continue;
      }
    } else if (kind == kKindString && sqlite3_column_type(select, 3) == SQLITE_TEXT) {
      entries.emplace(std::move(key), columnText(select, 3));
      continue;
    }
    Log::warning("store: " + file_.string() + ": ignoring key \"" + key + "\", its row holds no valid int or string");
  }
  if (rc != SQLITE_DONE)
    Log::error("store: reading " + file_.string() + " stopped early: " + sqlite3_errmsg(db_.get()) + "; " +
               std::to_string(entries.size()) + " key(s) read");
  sqlite3_reset(select);
  return entries;
}

CommitResult SqliteBackend::commit(const StoreCommit& commit) {
  sqlite3* db = db_.get();
  try {
    execute(db, "BEGIN IMMEDIATE");
    if (commit.eraseAll) runToCompletion(db, eraseAll_.get(), "erasing every key");
    for (const auto& change : commit.changes) {
      if (!change.value) {
        bindText(db, erase_.get(), 1, change.key);
        runToCompletion(db, erase_.get(), "deleting key \"" + change.key + "\"");
        continue;
      }
      sqlite3_stmt* upsert = upsert_.get();
      bindText(db, upsert, 1, change.key);
      if (const int* number = std::get_if<int>(&*change.value)) {
        sqlite3_bind_int(upsert, 2, kKindInt);
        sqlite3_bind_int(upsert, 3, *number);
        sqlite3_bind_null(upsert, 4);
      } else {
        sqlite3_bind_int(upsert, 2, kKindString);
        sqlite3_bind_null(upsert, 3);
        bindText(db, upsert, 4, std::get<std::string>(*change.value));
      }
      runToCompletion(db, upsert, "writing key \"" + change.key + "\"");
    }
    execute(db, "COMMIT");
    return CommitResult::success();
  } catch (const SqliteFailure& failure) {
    // A failed COMMIT can leave the transaction open; end it so nothing half-done lingers.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return CommitResult::failure(failure.what());
  }
}

fs::path defaultDataDir() {
  // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "glenmarrow";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* account = getpwuid(getuid());
    home = account ? account->pw_dir : nullptr;
  }
  if (home && *home) return fs::path(home) / ".local" / "share" / "glenmarrow";
  Log::warning("store: neither XDG_DATA_HOME nor HOME is set; keeping data in ./glenmarrow-data");
  return fs::current_path() / "glenmarrow-data";
}

namespace {

// The reason a folder cannot take writes, in words a player understands.
std::string whyUnwritable(const fs::path& dataDir) {
  struct statvfs disk {};
  if (statvfs(dataDir.c_str(), &disk) == 0) {
    if (disk.f_flag & ST_RDONLY) return "the disk holding " + dataDir.string() + " is read-only";
    if (disk.f_bavail == 0) return "the disk holding " + dataDir.string() + " is full";
  }
  if (access(dataDir.c_str(), W_OK) != 0) return "the folder " + dataDir.string() + " cannot be written";
  return {};
}

// Every entry of a store file, opened only for reading (nothing is created or
// changed, not even a journal), when the file is ours. A folder we cannot
// write may still hold a WAL that SQLite cannot map; the file alone is then
// read as immutable, which a cleanly closed store fully is.
std::optional<StoreEntries> readSavedProgress(const fs::path& file) {
  if (!fs::exists(file)) return StoreEntries{};
  std::string path;
  for (char c : file.string()) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      path += escaped;
    } else {
      path += c;
    }
  }
  const std::string uris[] = {"file:" + path + "?mode=ro", "file:" + path + "?immutable=1"};
  for (const std::string& uri : uris) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) continue;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    try {
      if (inspect(db.get()).verdict != Verdict::Ours) return std::nullopt;
      StoreEntries entries;
      forEachRow(db.get(), "SELECT key, kind, ival, sval FROM kv", [&](sqlite3_stmt* row) {
        std::string key = columnText(row, 0);
        int kind = sqlite3_column_int(row, 1);
        sqlite3_int64 number = sqlite3_column_int64(row, 2);
        if (kind == kKindInt && sqlite3_column_type(row, 2) == SQLITE_INTEGER && number >= INT_MIN && number <= INT_MAX)
          entries.emplace(std::move(key), static_cast<int>(number));
        else if (kind == kKindString && sqlite3_column_type(row, 3) == SQLITE_TEXT)
          entries.emplace(std::move(key), columnText(row, 3));
      });
      return entries;
    } catch (const SqliteFailure&) {
      continue;
    }
  }
  return std::nullopt;
}

// Only one running game writes a data folder: each would write back what it
// loaded and the last to save would undo the other's progress. The lock is
// held until the store closes (the kernel drops it if the process dies).
class FolderLock {
 public:
  enum class State { Held, HeldByAnother, Unavailable };
  explicit FolderLock(const fs::path& dataDir) {
    fd_ = ::open((dataDir / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) state_ = State::Held;
    else state_ = errno == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

// A store back end that holds the data folder's lock for as long as it lives.
class LockedBackend : public StoreBackend {
 public:
  LockedBackend(std::unique_ptr<FolderLock> lock, std::unique_ptr<SqliteBackend> store)
      : lock_(std::move(lock)), store_(std::move(store)) {}
  StoreEntries load() override { return store_->load(); }
  CommitResult commit(const StoreCommit& c) override { return store_->commit(c); }
  std::string description() const override { return store_->description(); }

 private:
  std::unique_ptr<FolderLock> lock_;  // released after the store closes
  std::unique_ptr<SqliteBackend> store_;
};

// The saved progress to play from when it cannot be written: read once,
// kept in memory, never written back.
class ReadOnlyProgress : public MemoryBackend {
 public:
  ReadOnlyProgress(StoreEntries saved, std::string why) : MemoryBackend(std::move(saved)), why_(std::move(why)) {}
  std::string description() const override { return "saved progress, read only (" + why_ + ")"; }

 private:
  std::string why_;
};

}  // namespace

std::unique_ptr<KeyValueStore> openSqliteStore(const fs::path& dataDir) {
  auto inMemory = [&](const std::string& why) {
    Log::error("store: " + why + "; falling back to an in-memory store, so nothing is kept after the game quits");
    return std::make_unique<KeyValueStore>(std::make_shared<MemoryBackend>());
  };
  // Plays from what is saved but keeps nothing new, and says so.
  auto readOnly = [&](const std::string& why) {
    std::optional<StoreEntries> saved = readSavedProgress(dataDir / kStoreFileName);
    if (!saved) return inMemory(why + ", and the saved progress cannot be read");
    Log::error("store: " + why + ". Playing from the progress saved there (" + std::to_string(saved->size()) +
               " entries), but new progress will not be kept");
    return std::make_unique<KeyValueStore>(std::make_shared<ReadOnlyProgress>(std::move(*saved), why));
  };
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec && fs::is_directory(dataDir)) return readOnly("cannot write the data folder " + dataDir.string());
  if (ec) return inMemory("cannot create the data folder " + dataDir.string() + ": " + ec.message());
  if (!fs::is_directory(dataDir, ec)) return inMemory("the data folder " + dataDir.string() + " is not a folder");

  auto lock = std::make_unique<FolderLock>(dataDir);
  if (lock->state() == FolderLock::State::HeldByAnother)
    return readOnly("another running copy of the game is using " + dataDir.string() +
                    " (quit it to keep this one's progress)");
  if (lock->state() == FolderLock::State::Unavailable) {
    if (std::string why = whyUnwritable(dataDir); !why.empty()) return readOnly(why);
    return inMemory("cannot lock the data folder " + dataDir.string() + ": " + std::strerror(errno));
  }

  std::unique_ptr<SqliteBackend> backend = SqliteBackend::open(dataDir / kStoreFileName);
  if (!backend) {
    if (std::string why = whyUnwritable(dataDir); !why.empty()) return readOnly(why);
    if (fs::is_regular_file(dataDir / kStoreFileName)) return readOnly("the store file in " + dataDir.string() + " cannot be written");
    return inMemory("no usable store file in " + dataDir.string());
  }
  Log::info("store: using " + backend->file().string());
  return std::make_unique<KeyValueStore>(std::make_shared<LockedBackend>(std::move(lock), std::move(backend)));
}

}  // namespace gm
